#pragma once
// The engine with its subsystems, assembled in one place for the game, its tests and its
// benchmarks.
//
// The subsystems are declared before the engine, so they outlive its teardown of the scenes (whose
// components still reach them while they are destroyed). They take their turns in the frame in the
// order they are added: UI input, physics, tweens, sound, then drawing.
//
//   engine::EngineKit kit(options, {.physics = false});   // the engine, UI, tweens and sound
//   kit.GetEngine().Boot(1);

#include <optional>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "platform/tween.h"

namespace engine {

class Window;

// Which subsystems an engine gets; all but drawing by default.
struct KitParts {
  bool ui = true;
  bool physics = true;
  bool tweens = true;
  bool audio = true;
  // The sound plays on the sound card; otherwise nothing is mixed, while what plays is still tracked.
  bool audioDevice = false;
  // Opening the sound card says nothing on the console (and, either way, nothing in the trace).
  bool quietDevice = false;
  // Draws into this window.
  const Window* window = nullptr;
};

// Engines with one subsystem, for the tests and benchmarks of it (a window adds drawing).
inline constexpr KitParts kNoSubsystems{.ui = false, .physics = false, .tweens = false, .audio = false};
inline constexpr KitParts kOnlyUI{.physics = false, .tweens = false, .audio = false};
inline constexpr KitParts kOnlyPhysics{.ui = false, .tweens = false, .audio = false};
inline constexpr KitParts kOnlyTweens{.ui = false, .physics = false, .audio = false};
inline constexpr KitParts kOnlyAudio{.ui = false, .physics = false, .tweens = false};

// While a device opens, its log lines stay out of the trace, and off the console when quiet.
class QuietStartup {
 public:
  explicit QuietStartup(bool quiet) : quiet_(quiet) {
    if (quiet_) Debug::SetEcho(false);
    Debug::SetTraced(false);
  }
  ~QuietStartup() {
    if (quiet_) Debug::SetEcho(true);
    Debug::SetTraced(true);
  }
  QuietStartup(const QuietStartup&) = delete;
  QuietStartup& operator=(const QuietStartup&) = delete;

 private:
  bool quiet_;
};

class EngineKit {
 public:
  // Nothing yet: Make, then Add (a run that checks its scenes before it opens any device).
  EngineKit() = default;
  explicit EngineKit(EngineOptions options, const KitParts& parts = {}) {
    Make(std::move(options));
    Add(parts);
  }
  EngineKit(const EngineKit&) = delete;
  EngineKit& operator=(const EngineKit&) = delete;

  Engine& Make(EngineOptions options = {});
  // Makes the subsystems asked for and adds them to the engine in the frame's order.
  void Add(const KitParts& parts);

  Engine& GetEngine() { return *engine_; }
  UISystem& UI() { return *ui_; }
  PhysicsWorld& Physics() { return *physics_; }
  TweenManager& Tweens() { return *tweens_; }
  AudioSystem& Audio() { return *audio_; }
  // Null without a window.
  Renderer* GetRenderer() { return renderer_ ? &*renderer_ : nullptr; }

 private:
  std::optional<UISystem> ui_;
  std::optional<PhysicsWorld> physics_;
  std::optional<TweenManager> tweens_;
  std::optional<Renderer> renderer_;
  std::optional<AudioSystem> audio_;
  std::optional<Engine> engine_;
};

}  // namespace engine
