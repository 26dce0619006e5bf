#pragma once
// The settings panel of the main menu: sound (the same setting as the play screen's button),
// vibration, and a colour-blind-safe mode under which both lights also show a symbol on their
// lit lamp. Each setting is saved under a key of its own and applied when the scene starts. A
// switch shows its state twice, in word and colour: ON on green, OFF on grey.

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UIPlayMenu;

class UISettings : public Component {
 public:
  Ref<UIPlayMenu> playMenu;  // its sound button is the same setting as this panel's
  Ref<Text> soundState, vibrationState, colorBlindState;

  // Store keys: 1 turns vibration off, 1 turns the light symbols on.
  static constexpr const char* kVibrationOffKey = "VibrationOff";
  static constexpr const char* kColorBlindKey = "ColorBlind";
  static bool ColorBlind() { return PlayerPrefs::GetInt(kColorBlindKey) == 1; }
  static constexpr Color kOnColor{0.25f, 0.8f, 0.35f, 1};
  static constexpr Color kOffColor{0.55f, 0.58f, 0.63f, 1};

  void Start() override;
  void OnEnable() override { Refresh(); }

  void SoundSwitch();
  void VibrationSwitch();
  void ColorBlindSwitch();

 private:
  void Refresh();
};

}  // namespace game
