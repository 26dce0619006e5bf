#pragma once
// The traffic light of the computer cars. Nobody operates it: from tap-to-play on it switches
// by itself between green and red after random intervals; the computer cars read its flag. In the
// last moments before a switch that changes its colour, its amber lamp warns the player (only a
// lamp: the colour the cars obey changes at the switch itself).

#include "platform/engine.h"

namespace game {

using namespace engine;

class TraficLambAI : public Component {
 public:
  bool IsLambGreen = false;
  bool IsEnemyTraficLightGreen = false;
  Ref<GameObject> greenLightEffect;
  Ref<GameObject> redLightEffect;
  Ref<GameObject> amberLightEffect;  // may be unassigned: no warning is shown
  float amberWarning = 0;            // seconds before a colour change that the amber lamp lights
  float randomLightActive = 0;  // length of the current phase, seconds
  float randomTimeDown = 0;
  float randomTimeUp = 0;

  void OnEnable() override;
  void OnDisable() override;

  void TapToPlay();
  // Whether the amber lamp is lit: a colour change is coming.
  bool AmberShown() const;

 private:
  Routine RandomTime();
  void ShowColour(bool green);
  void ShowAmber(bool lit);

  // Starts false while the lamp shows green, so the first switch re-asserts green.
  bool lambColorBool = false;
};

}  // namespace game
