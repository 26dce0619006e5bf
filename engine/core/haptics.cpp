/*
 * Records haptic pulses in a bounded history, traces them, and plays them as gamepad rumble
 * through an installed sink and, in a browser build, as phone vibration. Haptics::Haptic drives
 * all of this and looks up strength and length once for both outputs. History, sink and the
 * enabled flag live in one shared state; while the flag is off, a pulse is neither recorded,
 * traced nor played.
 */
#include "platform/haptics.h"

#include "engine/core/engine.h"
#include "engine/core/trace.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {

namespace {

struct Rumble {
  float strength;
  float seconds;
};

struct HapticsState {
  std::vector<Haptics::Pulse> pulses;
  std::function<void(float, float)> sink;
  bool enabled = true;
};

HapticsState& State() {
  static HapticsState state;
  return state;
}

// How hard and how long a gamepad rumbles for each pulse type.
Rumble RumbleOf(HapticTypes type) {
  switch (type) {
    case HapticTypes::Selection: return {0.2f, 0.03f};
    case HapticTypes::Success: return {0.5f, 0.12f};
    case HapticTypes::Warning: return {0.7f, 0.15f};
    case HapticTypes::Failure: return {1.0f, 0.25f};
    case HapticTypes::LightImpact: return {0.3f, 0.05f};
    case HapticTypes::MediumImpact: return {0.6f, 0.1f};
    case HapticTypes::HeavyImpact: return {1.0f, 0.15f};
    case HapticTypes::RigidImpact: return {0.8f, 0.04f};
    case HapticTypes::SoftImpact: return {0.4f, 0.12f};
    case HapticTypes::None: break;
  }
  // Zero strength means silence: Haptic() then skips both the sink and the phone.
  return {0.0f, 0.0f};
}

#ifdef __EMSCRIPTEN__
// A phone's browser moves the phone itself, where it can.
EM_JS(void, VibratePhone, (int milliseconds), {
  if (navigator.vibrate) navigator.vibrate(milliseconds);
});
#endif

}  // namespace

std::string_view HapticTypeName(HapticTypes type) {
  switch (type) {
    case HapticTypes::Selection: return "Selection";
    case HapticTypes::Success: return "Success";
    case HapticTypes::Warning: return "Warning";
    case HapticTypes::Failure: return "Failure";
    case HapticTypes::LightImpact: return "LightImpact";
    case HapticTypes::MediumImpact: return "MediumImpact";
    case HapticTypes::HeavyImpact: return "HeavyImpact";
    case HapticTypes::RigidImpact: return "RigidImpact";
    case HapticTypes::SoftImpact: return "SoftImpact";
    case HapticTypes::None: break;
  }
  return "None";
}

void Haptics::Haptic(HapticTypes type, bool defaultToRegularVibrate, bool allowGamepadRumble) {
  HapticsState& state = State();
  if (!state.enabled) return;  // the player turned vibration off
  const Engine* engine = Engine::TryCurrent();
  // Drops the oldest pulses until one place is free, so the push below brings the list back to its
  // limit. With a limit of 100, a full list would lose one entry.
  if (state.pulses.size() >= kMaxRecordedPulses)
    state.pulses.erase(state.pulses.begin(), state.pulses.end() - (kMaxRecordedPulses - 1));
  // Pulses made with no current engine are recorded under frame 0.
  state.pulses.push_back({type, defaultToRegularVibrate, allowGamepadRumble, engine ? engine->FrameCount() : 0});
  Trace::Sdk("haptics", "Haptic",
             nlohmann::json::array({HapticTypeName(type), defaultToRegularVibrate, allowGamepadRumble}));

  // Selection, for example, rumbles at 0.2 for 0.03 s and asks the phone for about 30 ms. The
  // allowGamepadRumble flag holds back only the sink, not the phone.
  const Rumble rumble = RumbleOf(type);
  if (allowGamepadRumble && state.sink && rumble.strength > 0) state.sink(rumble.strength, rumble.seconds);
#ifdef __EMSCRIPTEN__
  // A phone vibrates on or off, for as long as the pulse lasts.
  if (rumble.strength > 0) VibratePhone(static_cast<int>(rumble.seconds * 1000));
#endif
}

// Refers to the live list, so a later Haptic() or ClearPulses() can invalidate its elements.
const std::vector<Haptics::Pulse>& Haptics::Pulses() { return State().pulses; }

void Haptics::ClearPulses() { State().pulses.clear(); }

void Haptics::SetEnabled(bool enabled) { State().enabled = enabled; }

bool Haptics::Enabled() { return State().enabled; }

// An empty function turns rumble off; pulses are still recorded and traced.
void Haptics::SetRumbleSink(std::function<void(float strength, float seconds)> sink) {
  State().sink = std::move(sink);
}

}  // namespace engine
