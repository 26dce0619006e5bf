#pragma once
// What a coin and a gadget piece do when an own car touches them: the burst plays and moves
// under the level container (so it outlives the pickup), the pickup flies up and shrinks, and
// when the shrink ends the pickup's CloseCoin deactivates it.

#include "game/flow/GameManager.h"
#include "platform/engine.h"
#include "platform/tween.h"

namespace game {

template <class T>
void FlyAway(T& pickup, ParticleSystem* burst) {
  if (burst) {
    burst->Play();
    GameManager* gm = GameManager::Instance();
    if (Transform* garbage = gm ? gm->Garbage.Get() : nullptr) burst->GetTransform().SetParent(garbage);
  }
  Transform& t = pickup.GetTransform();
  DOMoveY(t, 5.0f, 1.0f).SetEase(Ease::OutElastic);
  Ref<T> self(&pickup);
  DOScale(t, 0.0f, 1.0f).SetEase(Ease::InOutCubic).OnComplete([self] {
    if (T* p = self.Get()) p->CloseCoin();
  });
}

}  // namespace game
