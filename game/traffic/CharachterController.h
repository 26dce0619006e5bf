#pragma once
// A pedestrian: when one of the player's own cars hits it, it collapses as a ragdoll, is thrown
// by an impulse, and the level fails (once per pedestrian).

#include <vector>

#include "platform/physics.h"
#include "platform/engine.h"

namespace game {

using namespace engine;

class CharachterController : public Component {
 public:
  static constexpr const char* strTagMyCar = "MyCar";
  int nLayerMyCar = 0;
  Ref<Rigidbody> rbSpine;  // kinematic until the hit
  Ref<Animator> charAnim;
  std::vector<Ref<GameObject>> charSkins;
  bool triggered = false;  // armed at start, cleared by the first hit

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void OnTriggerEnter(Collider* other) override;

  // Subscribed, with nothing to do: a walker goes on walking when the level fails.
  void FailLevel();
};

}  // namespace game
