#pragma once
// The overlay that stays on screen around the level: the coin display sliding in and out, the
// level-progress slider, the settings panel and the sound button with its on/off icon.

#include <array>
#include <memory>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UIPlayMenu : public Component {
 public:
  Ref<Transform> CoinGoTransform;
  Ref<Transform> CoinStartPos;
  Ref<GameObject> CoinObject;
  Ref<GameObject> settingPanel;
  Ref<Slider> sliderLevelProgress;
  // 0: shown while sound plays; 1: shown while it is muted.
  std::array<std::shared_ptr<Sprite>, 2> soundOnOff;
  Ref<Image> soundImage;
  bool open = false;
  bool SoundB = true;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void PrepareLevel();
  void TapToPlay();
  void FailedUI();
  void OnLevelProgressValueChanged(float fMin, float fMax, float fVal);
  void LevelCompleted() {}
  void MiniGame() {}

  void SettingButton();
  void Sound();

 private:
  // Slides the coin display to where `target` sits on the screen.
  void MoveCoin(const Ref<Transform>& target);
};

}  // namespace game
