#pragma once
// What every local SDK stand-in shares: a scene object that survives scene loads and runs their
// timed work on the main thread in the frame loop, their own log output (an SDK writes to the
// device log itself, past the application's logger), and small UI builders for their screens.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/ui.h"

namespace sdk {

// Runs work that the stand-ins schedule, in Update, on real (unscaled) time.
class StandInHost : public engine::Component {
 public:
  // Runs `work` once `realSeconds` have passed, never in the frame it was scheduled.
  void Schedule(float realSeconds, std::function<void()> work);
  // Runs when the host goes away (the engine shutting down).
  void OnTeardown(std::function<void()> work) { teardown_.push_back(std::move(work)); }

  void Update() override;
  void OnDestroy() override;

  // The host of the running engine, made on first use.
  static StandInHost& Of(engine::Engine& engine);

 private:
  struct Task {
    double due;
    uint64_t frame;
    std::function<void()> work;
  };
  std::vector<Task> tasks_;
  std::vector<std::function<void()>> teardown_;
};

// A line from an SDK itself, to the engine's output whatever the application's logger filters.
void NativeLog(engine::LogType type, std::string_view text);

// Writes the trace line of an SDK call.
inline void TraceCall(std::string_view sdkName, std::string_view call, nlohmann::json args = nlohmann::json::object()) {
  engine::Trace::Sdk(sdkName, call, std::move(args));
}

// ---- UI builders ------------------------------------------------------------------------------

// A root canvas that survives scene loads, drawn over everything below `sortingOrder`.
engine::GameObject* MakeOverlayCanvas(const std::string& name, int sortingOrder);
// A rect under `parent`: anchored at `anchor` (0..1 per axis) with the pivot there too.
engine::GameObject* MakeRect(engine::GameObject& parent, const std::string& name, engine::Vec2 anchor,
                             engine::Vec2 position, engine::Vec2 size);
// A rect that covers its parent.
engine::GameObject* MakeStretched(engine::GameObject& parent, const std::string& name);
engine::Text* AddText(engine::GameObject& object, const std::string& text, float fontSize);
// A button with its image and a label child.
engine::Button* MakeButton(engine::GameObject& parent, const std::string& name, const std::string& label,
                           engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size, std::function<void()> onClick);

}  // namespace sdk
