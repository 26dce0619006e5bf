/*
 * Hands each contact with a player's car to FlyAway, whose shrink tween ends by calling CloseCoin
 * to deactivate the coin.
 */
#include "game/traffic/Coin.h"

#include "game/traffic/Pickup.h"
#include "platform/physics.h"

namespace game {

void Coin::Start() { nLayerMyCar = LayerMask::NameToLayer(strTagMyCar); }

void Coin::OnTriggerEnter(Collider* other) {
  if (!other || other->GetGameObject().Layer() != nLayerMyCar) return;
  FlyAway(*this, burstCoin.Get());
}

void Coin::CloseCoin() { GetGameObject().SetActive(false); }

}  // namespace game
