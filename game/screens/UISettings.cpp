#include "game/screens/UISettings.h"

#include "game/camera_sound/AudioManager.h"
#include "game/screens/UIPlayMenu.h"
#include "platform/haptics.h"

namespace game {

namespace {
// The state's word, and the colour of the switch it sits on.
void Say(const Ref<Text>& text, bool on) {
  Text* t = text.Get();
  if (!t) return;
  t->text = on ? "ON" : "OFF";
  if (Transform* button = t->GetTransform().Parent())
    if (auto* face = button->GetGameObject().GetComponent<Image>()) face->color = on ? UISettings::kOnColor : UISettings::kOffColor;
}
}  // namespace

void UISettings::Start() {
  Haptics::SetEnabled(PlayerPrefs::GetInt(kVibrationOffKey) != 1);
  Refresh();
}

void UISettings::Refresh() {
  // Without an audio manager the label reads ON, as in UIPlayMenu.
  const bool muted = AudioManager::HasInstance() && AudioManager::Instance()->Mute;
  Say(soundState, !muted);
  Say(vibrationState, PlayerPrefs::GetInt(kVibrationOffKey) != 1);
  Say(colorBlindState, ColorBlind());
}

void UISettings::SoundSwitch() {
  // The play screen's sound button and this switch are one setting.
  if (UIPlayMenu* menu = playMenu.Get()) menu->Sound();
  Refresh();
}

void UISettings::VibrationSwitch() {
  // The key is stored in reverse, and this is the new state: a stored 1 gives false, so 0 is
  // written and haptics come on; any other value gives true and turns them off.
  const bool off = PlayerPrefs::GetInt(kVibrationOffKey) != 1;
  PlayerPrefs::SetInt(kVibrationOffKey, off ? 1 : 0);
  Haptics::SetEnabled(!off);
  Refresh();
}

void UISettings::ColorBlindSwitch() {
  // Writing the store is enough, because ColorBlind reads it anew at each call.
  PlayerPrefs::SetInt(kColorBlindKey, ColorBlind() ? 0 : 1);
  Refresh();
}

}  // namespace game
