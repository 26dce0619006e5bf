#include "game/traffic/Gadget.h"

#include "platform/physics.h"
#include "game/flow/GameManager.h"
#include "platform/tween.h"

namespace game {

void Gadget::Start() { nLayerMyCar = LayerMask::NameToLayer(strTagMyCar); }

void Gadget::OnTriggerEnter(Collider* other) {
  if (!other || other->GetGameObject().Layer() != nLayerMyCar) return;
  if (ParticleSystem* burst = burstGadget.Get()) {
    burst->Play();
    // The burst outlives the pickup and is cleared with the level.
    GameManager* gm = GameManager::Instance();
    if (Transform* garbage = gm ? gm->Garbage.Get() : nullptr) burst->GetTransform().SetParent(garbage);
  }
  Transform& t = GetTransform();
  DOMoveY(t, 5.0f, 1.0f).SetEase(Ease::OutElastic);
  Ref<Gadget> self(this);
  DOScale(t, 0.0f, 1.0f).SetEase(Ease::InOutCubic).OnComplete([self] {
    if (Gadget* pickup = self.Get()) pickup->CloseCoin();
  });
}

void Gadget::CloseCoin() { GetGameObject().SetActive(false); }

}  // namespace game
