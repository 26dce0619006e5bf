/*
 * Plays the game's sounds when bus events arrive and applies the mute flag to all six sources. The
 * handlers are on the bus only between OnEnable and OnDisable, which must name the same five
 * pairs. Start loads the stored flag into Mute and hands it to ChangeSoundSetting; code that flips
 * Mute later has to call that method too, or the sources and the saved value stay as they were.
 */
#include "game/camera_sound/AudioManager.h"

#include "game/flow/EventManager.h"

namespace game {

namespace {
// An unset source is a scene error; it is skipped rather than crashing the handler.
void PlaySource(const Ref<AudioSource>& source) {
  if (AudioSource* s = source.Get()) s->Play();
}
}  // namespace

void AudioManager::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnLightChanged(this, &AudioManager::LightChanged);
    bus->AddOnLightDetected(this, &AudioManager::LightDetected);
    bus->AddLevelFailed(this, &AudioManager::FailLevel);
    bus->AddOnPrepareLevel(this, &AudioManager::PrepareLevel);
    bus->AddLevelCompleted(this, &AudioManager::Completed);
  }
}

void AudioManager::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnLightChanged(this, &AudioManager::LightChanged);
    bus->RemoveOnLightDetected(this, &AudioManager::LightDetected);
    bus->RemoveLevelFailed(this, &AudioManager::FailLevel);
    bus->RemoveOnPrepareLevel(this, &AudioManager::PrepareLevel);
    bus->RemoveLevelCompleted(this, &AudioManager::Completed);
  }
}

void AudioManager::Start() {
  soundNum = PlayerPrefs::GetInt("Sound");
  // Any nonzero stored value counts as muted, and the call below writes it back as 0 or 1.
  Mute = soundNum != 0;
  ChangeSoundSetting();
}

void AudioManager::ChangeSoundSetting() {
  soundNum = Mute ? 1 : 0;
  PlayerPrefs::SetInt("Sound", soundNum);
  for (const Ref<AudioSource>* source : {&mainMusic, &transitionLight, &lightDetected, &crash, &fail, &win})
    if (AudioSource* s = source->Get()) s->mute = Mute;
}

void AudioManager::LightChanged(bool /*light*/) {
  if (!Mute) PlaySource(transitionLight);
}

void AudioManager::LightDetected() {
  if (!Mute) PlaySource(lightDetected);
}

void AudioManager::FailLevel() {
  // Returning before the pause leaves the music's play state untouched while muted.
  if (Mute) return;
  if (AudioSource* music = mainMusic.Get()) music->Pause();
  PlaySource(crash);
  PlaySource(fail);
}

void AudioManager::PrepareLevel() {
  if (!Mute) PlaySource(mainMusic);
}

void AudioManager::Completed() {
  if (!Mute) PlaySource(win);
}

}  // namespace game
