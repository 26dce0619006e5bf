#pragma once
// The crossing counter: every own car that enters its volume during play is one crossing; the
// score bar pops, the crossing sound is asked for, and reaching the goal completes the level.

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class LevelStartCountDownManager : public Component {
 public:
  int nLayerMyCar = 0;
  static constexpr const char* strTagMyCar = "MyCar";
  Ref<GameObject> ProgressBar;
  Ref<Text> LevelCount;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnTriggerEnter(Collider* other) override;

  void ProgressBarOpen();
  void Finish();

 private:
  void WriteScore();
};

}  // namespace game
