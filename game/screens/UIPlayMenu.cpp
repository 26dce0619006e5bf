/*
 * Keeps the play overlay in step with the level events. Preparing or starting a level slides the
 * coin display in, failing slides it back, and progress events feed the slider. The settings and
 * sound buttons each flip a flag held here, and the sound button also passes its state to the
 * audio manager.
 */
#include "game/screens/UIPlayMenu.h"

#include "game/camera_sound/AudioManager.h"
#include "game/flow/EventManager.h"
#include "platform/tween.h"

namespace game {


void UIPlayMenu::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &UIPlayMenu::PrepareLevel);
    bus->AddOnTapToPlay(this, &UIPlayMenu::TapToPlay);
    bus->AddLevelFailed(this, &UIPlayMenu::FailedUI);
    bus->AddOnLevelProgressValueChanged(this, &UIPlayMenu::OnLevelProgressValueChanged);
    bus->AddLevelCompleted(this, &UIPlayMenu::LevelCompleted);
    bus->AddOnMiniGame(this, &UIPlayMenu::MiniGame);
  }
}

void UIPlayMenu::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &UIPlayMenu::PrepareLevel);
    bus->RemoveOnTapToPlay(this, &UIPlayMenu::TapToPlay);
    bus->RemoveLevelFailed(this, &UIPlayMenu::FailedUI);
    bus->RemoveOnLevelProgressValueChanged(this, &UIPlayMenu::OnLevelProgressValueChanged);
    bus->RemoveLevelCompleted(this, &UIPlayMenu::LevelCompleted);
    bus->RemoveOnMiniGame(this, &UIPlayMenu::MiniGame);
  }
}

void UIPlayMenu::Start() {
  AudioManager* audio = AudioManager::Instance();
  const bool mute = audio && audio->Mute;
  // SoundB is the reverse of Mute and must start in step with it, since Sound decides by SoundB
  // alone. A muted start gives SoundB false and icon 1; without an audio manager sound counts as
  // on.
  SoundB = !mute;
  if (Image* image = soundImage.Get()) image->sprite = soundOnOff[mute ? 1 : 0];
}

void UIPlayMenu::PrepareLevel() { MoveCoin(CoinGoTransform); }

void UIPlayMenu::TapToPlay() { MoveCoin(CoinGoTransform); }

// The way back to the start position is taken on failure only; LevelCompleted is empty, so a won
// level leaves the coins in view.
void UIPlayMenu::FailedUI() { MoveCoin(CoinStartPos); }

void UIPlayMenu::OnLevelProgressValueChanged(float fMin, float fMax, float fVal) {
  Slider* slider = sliderLevelProgress.Get();
  if (!slider) return;
  // The bounds go in before the value, so that it is set against the new range: going from 0–10 to
  // 0–50 with value 30, the old maximum would be too small for it.
  slider->minValue = fMin;
  slider->maxValue = fMax;
  slider->SetValue(fVal);
}

void UIPlayMenu::MoveCoin(const Ref<Transform>& target) {
  GameObject* coin = CoinObject.Get();
  Transform* goal = target.Get();
  if (!coin || !goal) return;
  // The goal's position is read once, when the slide begins; a target that moves afterwards is not
  // followed.
  DOCanvasMove(*coin, CanvasPoint(goal->GetGameObject()), 1.0f).SetEase(Ease::InFlash);
}

void UIPlayMenu::SettingButton() {
  // The panel is opened and closed by scale alone and is never deactivated here. The flag records
  // the last direction asked for, not the size reached, and flips even without a panel.
  if (GameObject* panel = settingPanel.Get()) DOScale(panel->GetTransform(), open ? 0.0f : 1.0f, 0.5f);
  open = !open;
}

void UIPlayMenu::Sound() {
  AudioManager* audio = AudioManager::Instance();
  Image* image = soundImage.Get();
  if (SoundB) {
    if (image) image->sprite = soundOnOff[1];
    if (audio) audio->Mute = true;
  } else {
    if (image) image->sprite = soundOnOff[0];
    if (audio) audio->Mute = false;
  }
  // Called after Mute has changed, so the audio manager applies the new setting and not the old
  // one.
  if (audio) audio->ChangeSoundSetting();
  SoundB = !SoundB;
}

}  // namespace game
