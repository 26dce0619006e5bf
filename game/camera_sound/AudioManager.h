#pragma once
// The game's sounds in answer to the bus, and the one sound setting: a mute switch saved under
// "Sound" (1 = muted) and toggled from the play screen.

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/singleton.h"

namespace game {

using namespace engine;

class AudioManager : public Singleton<AudioManager> {
 public:
  bool Mute = false;
  Ref<AudioSource> mainMusic;
  Ref<AudioSource> transitionLight;
  Ref<AudioSource> lightDetected;
  Ref<AudioSource> crash;
  Ref<AudioSource> fail;
  Ref<AudioSource> win;
  int soundNum = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  // Saves Mute under "Sound" and mutes or unmutes every source.
  void ChangeSoundSetting();

  void LightChanged(bool light);
  void LightDetected();
  void FailLevel();
  void PrepareLevel();
  void Completed();
};

}  // namespace game
