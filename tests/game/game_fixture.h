#pragma once
// The real game, headless, for scenario tests: the engine with its subsystems, the game scene,
// taps on named UI objects and keys, and what the run wrote to its trace.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/scenes/scenes.h"
#include "engine/physics/physics.h"
#include "engine/app/engine_kit.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

class GameFixture : public ::testing::Test {
 protected:
  explicit GameFixture(uint64_t seed = 1) : kit_(Options(seed)) {}
  void SetUp() override {
    engine::Debug::SetEcho(false);
    engine::Trace::SetListener([this](const nlohmann::json& line) { trace_.push_back(line); });
    BeforeBoot();
    content::RegisterScenes(engine_);
    engine_.Boot(1);
  }
  // Saved progress to start from, written before the game scene loads.
  virtual void BeforeBoot() {}
  ~GameFixture() override {
    engine::Trace::SetListener(nullptr);
    engine::Debug::SetEcho(true);
  }

  static engine::EngineOptions Options(uint64_t seed) {
    engine::EngineOptions o;
    o.seed = seed;
    return o;
  }

  void RunSeconds(double seconds) {
    const uint64_t frames = static_cast<uint64_t>(seconds * 60 + 0.5);
    for (uint64_t i = 0; i < frames; ++i) engine_.Frame();
  }
  // A tap in the middle of the named UI object, as a finger would give it once the button has
  // settled where it shows (one that has just appeared, or still moves, takes no taps yet).
  void Tap(const std::string& name) {
    engine::GameObject* go = engine_.Find(name);
    ASSERT_NE(go, nullptr) << name << " is not on screen";
    const engine::Ref<engine::Selectable> button(go->GetComponent<engine::Selectable>());
    for (int i = 0; i < 60 * 5 && button && button->IsActiveAndEnabled() && !button->IsSettled(); ++i) engine_.Frame();
    go = engine_.Find(name);
    ASSERT_NE(go, nullptr) << name << " went away";
    auto centre = ui_.CenterOf(*go);
    ASSERT_TRUE(centre.has_value()) << name;
    engine_.GetInput().PushTap(*centre);
    engine_.Frame();
  }
  void Press(engine::Key key) {
    engine_.GetInput().Push({engine::InputEvent::Type::KeyDown, key, {}, 0});
    engine_.Frame();
    engine_.GetInput().Push({engine::InputEvent::Type::KeyUp, key, {}, 0});
    engine_.Frame();
  }
  // Bus events in the order they were raised, "OnLightChanged(true)" style for those with a flag.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (auto& l : trace_) {
      if (l["kind"] != "event") continue;
      std::string e = l["name"];
      if (l["args"].size() == 1 && l["args"][0].is_boolean()) e += l["args"][0].get<bool>() ? "(true)" : "(false)";
      out.push_back(e);
    }
    return out;
  }
  std::vector<std::string> StoreWrites() const {
    std::vector<std::string> out;
    for (auto& l : trace_)
      if (l["kind"] == "store") out.push_back(l["key"].get<std::string>() + "=" + l["value"].dump());
    return out;
  }
  size_t Count(const std::string& event) const {
    auto e = Events();
    return static_cast<size_t>(std::count(e.begin(), e.end(), event));
  }
  // Runs until the event has been raised `times` times or the time is up; true when it was.
  bool RunUntil(const std::string& event, double maxSeconds, size_t times = 1) {
    for (int i = 0; i < static_cast<int>(maxSeconds * 60); ++i) {
      if (Count(event) >= times) return true;
      engine_.Frame();
    }
    return Count(event) >= times;
  }

  // The engine and its subsystems as the game assembles them.
  engine::EngineKit kit_;
  engine::Engine& engine_ = kit_.GetEngine();
  engine::UISystem& ui_ = kit_.UI();
  engine::PhysicsWorld& physics_ = kit_.Physics();
  engine::TweenManager& tweens_ = kit_.Tweens();
  engine::AudioSystem& audio_ = kit_.Audio();
  std::vector<nlohmann::json> trace_;
};
