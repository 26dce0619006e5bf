#pragma once
// What a coin and a gadget piece do when an own car touches them: the burst plays and moves
// under the level container (so it outlives the pickup), the pickup pops (a short hop up while it
// shrinks to nothing), and when the pop ends the pickup's CloseCoin deactivates it. The pop is
// quick: the car drives on under the spot, and a pickup hanging there would sit on its roof.

#include "game/flow/GameManager.h"
#include "platform/engine.h"
#include "platform/tween.h"

namespace game {

inline constexpr float kPopSeconds = 0.15f;

template <class T>
void FlyAway(T& pickup, ParticleSystem* burst) {
  if (burst) {
    burst->Play();
    GameManager* gm = GameManager::Instance();
    if (Transform* garbage = gm ? gm->Garbage.Get() : nullptr) burst->GetTransform().SetParent(garbage);
  }
  Transform& t = pickup.GetTransform();
  DOMoveY(t, t.Position().y + 1.0f, kPopSeconds).SetEase(Ease::OutCubic);
  Ref<T> self(&pickup);
  DOScale(t, 0.0f, kPopSeconds).SetEase(Ease::InBack).OnComplete([self] {
    if (T* p = self.Get()) p->CloseCoin();
  });
}

}  // namespace game
