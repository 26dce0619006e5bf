#pragma once
// Haptic pulses of named types. Every pulse is recorded (the last kMaxRecordedPulses), written to the
// run trace, and, where allowed, forwarded as gamepad rumble to the sink the window code installs.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace engine {

enum class HapticTypes {
  Selection,
  Success,
  Warning,
  Failure,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  RigidImpact,
  SoftImpact,
  None
};

std::string_view HapticTypeName(HapticTypes type);

struct Haptics {
  static constexpr size_t kMaxRecordedPulses = 1000;

  // defaultToRegularVibrate: on a device without haptics, fall back to its plain vibration.
  // allowGamepadRumble: also rumble a connected gamepad. None records a pulse but moves nothing.
  static void Haptic(HapticTypes type, bool defaultToRegularVibrate = false, bool allowGamepadRumble = true);

  struct Pulse {
    HapticTypes type;
    bool defaultToRegularVibrate, allowGamepadRumble;
    uint64_t frame;
  };
  // Oldest first.
  static const std::vector<Pulse>& Pulses();
  static void ClearPulses();

  // Receives the rumble of every pulse that allows it: strength 0..1 and length in seconds.
  // Light impact 0.3 for 0.05 s, medium 0.6 for 0.1 s, heavy 1.0 for 0.15 s; null removes the sink.
  // Off: pulses are neither made nor recorded (the player's vibration setting).
  static void SetEnabled(bool enabled);
  static bool Enabled();
  static void SetRumbleSink(std::function<void(float strength, float seconds)> sink);
};

}  // namespace engine
