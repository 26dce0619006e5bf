/*
 * Works like the coin: a player's car sets off FlyAway, which needs the method name CloseCoin here
 * for its final step.
 */
#include "game/traffic/Gadget.h"

#include "game/traffic/Pickup.h"
#include "platform/physics.h"

namespace game {

void Gadget::Start() { nLayerMyCar = LayerMask::NameToLayer(strTagMyCar); }

void Gadget::OnTriggerEnter(Collider* other) {
  if (!other || other->GetGameObject().Layer() != nLayerMyCar) return;
  FlyAway(*this, burstGadget.Get());
}

void Gadget::CloseCoin() { GetGameObject().SetActive(false); }

}  // namespace game
