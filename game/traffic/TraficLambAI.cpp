/*
 * OnEnable lights green and sets the flag to match. TapToPlay draws the first interval and starts
 * RandomTime. That routine loops without an exit of its own: wait, flip the colour, draw the next
 * interval.
 */
#include "game/traffic/TraficLambAI.h"

#include "game/flow/EventManager.h"

namespace game {

void TraficLambAI::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddOnTapToPlay(this, &TraficLambAI::TapToPlay);
  ShowColour(true);
  IsEnemyTraficLightGreen = true;
}

void TraficLambAI::OnDisable() {
  if (auto* bus = EventManager::Instance()) bus->RemoveOnTapToPlay(this, &TraficLambAI::TapToPlay);
}

void TraficLambAI::TapToPlay() {
  randomLightActive = Random::Range(randomTimeDown, randomTimeUp);
  StartCoroutine(RandomTime());
}

Routine TraficLambAI::RandomTime() {
  while (true) {
    co_await WaitForSeconds(randomLightActive);
    // From the initial false the first pass gives true, so red first appears on the second pass.
    const bool green = !lambColorBool;
    ShowColour(green);
    IsLambGreen = green;
    IsEnemyTraficLightGreen = green;
    lambColorBool = green;
    randomLightActive = Random::Range(randomTimeDown, randomTimeUp);
  }
}

void TraficLambAI::ShowColour(bool green) {
  if (GameObject* lamp = greenLightEffect.Get()) lamp->SetActive(green);
  if (GameObject* lamp = redLightEffect.Get()) lamp->SetActive(!green);
}

}  // namespace game
