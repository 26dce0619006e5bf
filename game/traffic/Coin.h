#pragma once
// A coin: when one of the player's own cars touches it, it bursts, flies up and shrinks away.
// The car grants the 10 coins itself.

#include "platform/engine.h"

namespace game {

using namespace engine;

class Coin : public Component {
 public:
  static constexpr const char* strTagMyCar = "MyCar";
  int nLayerMyCar = 0;
  Ref<ParticleSystem> burstCoin;

  void Start() override;
  void OnTriggerEnter(Collider* other) override;

  // Called when the shrinking tween completes.
  void CloseCoin();
};

}  // namespace game
