#pragma once
// The traffic light of the computer cars. Nobody operates it: from tap-to-play on it switches
// by itself between green and red after random intervals; the computer cars read its flag.

#include "platform/engine.h"

namespace game {

using namespace engine;

class TraficLambAI : public Component {
 public:
  bool IsLambGreen = false;
  bool IsEnemyTraficLightGreen = false;
  Ref<GameObject> greenLightEffect;
  Ref<GameObject> redLightEffect;
  float randomLightActive = 0;  // length of the current phase, seconds
  float randomTimeDown = 0;
  float randomTimeUp = 0;

  void OnEnable() override;
  void OnDisable() override;

  void TapToPlay();

 private:
  Routine RandomTime();
  void ShowColour(bool green);

  // Starts false while the lamp shows green, so the first switch re-asserts green.
  bool lambColorBool = false;
};

}  // namespace game
