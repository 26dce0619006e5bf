#include "game/traffic/Coin.h"

#include "platform/physics.h"
#include "game/flow/GameManager.h"
#include "platform/tween.h"

namespace game {

void Coin::Start() { nLayerMyCar = LayerMask::NameToLayer(strTagMyCar); }

void Coin::OnTriggerEnter(Collider* other) {
  if (!other || other->GetGameObject().Layer() != nLayerMyCar) return;
  if (ParticleSystem* burst = burstCoin.Get()) {
    burst->Play();
    // The burst outlives the pickup and is cleared with the level.
    GameManager* gm = GameManager::Instance();
    if (Transform* garbage = gm ? gm->Garbage.Get() : nullptr) burst->GetTransform().SetParent(garbage);
  }
  Transform& t = GetTransform();
  DOMoveY(t, 5.0f, 1.0f).SetEase(Ease::OutElastic);
  Ref<Coin> self(this);
  DOScale(t, 0.0f, 1.0f).SetEase(Ease::InOutCubic).OnComplete([self] {
    if (Coin* pickup = self.Get()) pickup->CloseCoin();
  });
}

void Coin::CloseCoin() { GetGameObject().SetActive(false); }

}  // namespace game
