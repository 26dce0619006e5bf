/*
 * Picks a random skin at start, then waits for a contact on the player's car layer, which turns
 * the animated figure into a physics body and reports the failed level.
 */
#include "game/traffic/CharachterController.h"

#include <cmath>

#include "platform/physics.h"
#include "game/flow/EventManager.h"

namespace game {

namespace {
constexpr float kHitImpulse = 1200;
constexpr float kHitPitch = 60;  // degrees down from the world forward axis
}  // namespace

void CharachterController::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddLevelFailed(this, &CharachterController::FailLevel);
}

void CharachterController::OnDisable() {
  if (auto* bus = EventManager::Instance()) bus->RemoveLevelFailed(this, &CharachterController::FailLevel);
}

void CharachterController::FailLevel() {}

void CharachterController::Start() {
  nLayerMyCar = LayerMask::NameToLayer(strTagMyCar);
  charAnim = GetComponent<Animator>();
  if (!charSkins.empty())
    if (GameObject* skin = charSkins[static_cast<size_t>(Random::Range(0, static_cast<int>(charSkins.size())))].Get())
      skin->SetActive(true);
  triggered = true;
}

void CharachterController::OnTriggerEnter(Collider* other) {
  if (!other || other->GetGameObject().Layer() != nLayerMyCar || !triggered) return;
  // The animator goes off first so it stops posing the bones, and the body must leave kinematic
  // mode before the impulse, because kinematic bodies ignore forces.
  if (Animator* anim = charAnim.Get()) anim->SetEnabled(false);
  if (Rigidbody* body = rbSpine.Get()) {
    body->SetKinematic(false);
    // Tilted 60 degrees down, the impulse of 1200 splits into 600 forward and about 1039 downward.
    body->AddForce(math::AngleAxis(kHitPitch, math::Right()) * math::Forward() * kHitImpulse, ForceMode::Impulse);
  }
  if (auto* bus = EventManager::Instance()) bus->Level_Failed();
  triggered = false;
}

}  // namespace game
