/*
 * Runs the computer cars' light as an endless routine started by tap-to-play. Until then the light
 * stays green, so traffic flows before play. Each pass waits out one random phase, then sets lamps
 * and flags together and draws the next length.
 */
#include "game/traffic/TraficLambAI.h"

#include <algorithm>

#include "game/flow/EventManager.h"

namespace game {

void TraficLambAI::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddOnTapToPlay(this, &TraficLambAI::TapToPlay);
  ShowColour(true);
  ShowAmber(false);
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
    // The first pass yields green again, so with phases of 4 s and 5 s red first shows 9 s after
    // the tap.
    const bool green = !lambColorBool;
    // The switch comes after the whole phase either way; when it changes the colour shown, the
    // amber lamp lights for the phase's last moments.
    const bool changes = green != IsEnemyTraficLightGreen;
    // The warning is cut out of the phase, not added: 4 s with a 1 s warning waits 3 + 1, and a 6
    // s warning is clamped to 4, lighting amber throughout.
    const float warning = changes ? std::clamp(amberWarning, 0.0f, randomLightActive) : 0.0f;
    co_await WaitForSeconds(randomLightActive - warning);
    if (warning > 0) {
      ShowAmber(true);
      co_await WaitForSeconds(warning);
      ShowAmber(false);
    }
    ShowColour(green);
    IsLambGreen = green;
    IsEnemyTraficLightGreen = green;
    lambColorBool = green;
    randomLightActive = Random::Range(randomTimeDown, randomTimeUp);
  }
}

bool TraficLambAI::AmberShown() const {
  const GameObject* lamp = amberLightEffect.Get();
  return lamp && lamp->ActiveSelf();
}

void TraficLambAI::ShowAmber(bool lit) {
  if (GameObject* lamp = amberLightEffect.Get()) lamp->SetActive(lit);
}

void TraficLambAI::ShowColour(bool green) {
  if (GameObject* lamp = greenLightEffect.Get()) lamp->SetActive(green);
  if (GameObject* lamp = redLightEffect.Get()) lamp->SetActive(!green);
}

}  // namespace game
