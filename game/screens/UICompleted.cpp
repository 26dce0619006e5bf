/*
 * Ties the result screen to the level events and turns its shine. The four handlers have empty
 * bodies in the header, so the visible work is all in Update, which runs on its own.
 */
#include "game/screens/UICompleted.h"

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"

namespace game {

void UICompleted::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddLevelCompleted(this, &UICompleted::LevelCompleted);
    bus->AddLevelFailed(this, &UICompleted::LevelFailed);
    bus->AddOnPrepareLevel(this, &UICompleted::PrepareLevel);
    bus->AddOnTapToPlay(this, &UICompleted::TapToPlay);
  }
}

void UICompleted::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveLevelCompleted(this, &UICompleted::LevelCompleted);
    bus->RemoveLevelFailed(this, &UICompleted::LevelFailed);
    bus->RemoveOnPrepareLevel(this, &UICompleted::PrepareLevel);
    bus->RemoveOnTapToPlay(this, &UICompleted::TapToPlay);
  }
}

void UICompleted::Update() {
  auto* gm = GameManager::HasInstance() ? GameManager::Instance() : nullptr;
  // Without a game manager the code falls through and the shine keeps turning.
  if (gm && gm->IsPlayGame) return;
  GameObject* shine = shineEffect.Get();
  if (!shine) return;
  Transform& t = shine->GetTransform();
  // Scaling by the frame time keeps the speed independent of the frame rate: at 60 frames a second
  // a step is 25 / 60, about 0.42 degrees, and a full turn takes 14.4 seconds.
  t.SetLocalRotation(t.LocalRotation() * math::AngleAxis(kShineSpeed * Time::DeltaTime(), {0, 0, 1}));
}

}  // namespace game
