// Colliders, rigid bodies and joints: they join the current world when enabled and leave it
// when disabled; a body's velocity and forces go straight to its Bullet body.

#include "engine/physics/world_state.h"

namespace engine {

using physics_detail::BodyRecord;

namespace {
// The counter is shared by all colliders for the life of the process: the first gets 1, and no
// number comes back when a collider is destroyed. Contact pairs can therefore use it as an
// identity as well as a sort key.
uint64_t NextColliderOrder() {
  static uint64_t order = 0;
  return ++order;
}
}  // namespace

// ---- Collider ---------------------------------------------------------------------------------

Collider::Collider(Shape shape) : shape_(shape), order_(NextColliderOrder()) {}

// A collider may die while still in a world. Removal clears `record_`, so after OnDisable this
// does nothing.
Collider::~Collider() {
  if (record_) record_->world->RemoveCollider(*this);
}

void Collider::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->state_->AddCollider(*this);
}

void Collider::OnDisable() {
  if (record_) record_->world->RemoveCollider(*this);
}

// Reads the live hierarchy instead of the record, so it works without a world and sees a new
// parent at once, while the record follows at the next step.
Rigidbody* Collider::AttachedRigidbody() const {
  for (const Transform* t = &GetTransform(); t; t = t->Parent())
    for (auto& c : t->GetGameObject().Components())
      if (auto* body = dynamic_cast<Rigidbody*>(c.get()); body && body->Enabled()) return body;
  return nullptr;
}

// ---- Rigidbody --------------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
  if (record_) record_->world->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->state_->AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (record_) record_->world->RemoveBody(*this);
}

// Three sources: the stored value outside a world, Bullet for a dynamic body, and the last pose
// change for a kinematic one.
Vec3 Rigidbody::Velocity() const {
  if (!record_) return velocity_;
  if (record_->dynamic) return physics_detail::ToVec3(record_->body->getLinearVelocity());
  btVector3 linear, angular;
  record_->KinematicVelocity(linear, angular);
  return physics_detail::ToVec3(linear);
}

void Rigidbody::SetVelocity(Vec3 velocity) {
  // Stored in every case, since a body that joins as dynamic starts with this value.
  velocity_ = velocity;
  if (record_ && record_->dynamic) {
    record_->body->setLinearVelocity(physics_detail::ToBullet(velocity));
    record_->body->activate(true);
  }
}

Vec3 Rigidbody::AngularVelocity() const {
  if (!record_) return angularVelocity_;
  if (record_->dynamic) return physics_detail::ToVec3(record_->body->getAngularVelocity());
  btVector3 linear, angular;
  record_->KinematicVelocity(linear, angular);
  return physics_detail::ToVec3(angular);
}

void Rigidbody::SetAngularVelocity(Vec3 velocity) {
  angularVelocity_ = velocity;
  if (record_ && record_->dynamic) {
    record_->body->setAngularVelocity(physics_detail::ToBullet(velocity));
    record_->body->activate(true);
  }
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (!record_ || !record_->dynamic) return;
  btRigidBody& body = *record_->body;
  const btVector3 f = physics_detail::ToBullet(force);
  switch (mode) {
    case ForceMode::Force: body.applyCentralForce(f); break;
    // Multiplying by mass cancels Bullet's division: mass 4 and acceleration 2 give force 8, and 8
    // / 4 is 2 again.
    case ForceMode::Acceleration: body.applyCentralForce(f * mass); break;
    case ForceMode::Impulse: body.applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: body.setLinearVelocity(body.getLinearVelocity() + f); break;
  }
  body.activate(true);
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 position, ForceMode mode) {
  if (!record_ || !record_->dynamic) return;
  btRigidBody& body = *record_->body;
  const btVector3 f = physics_detail::ToBullet(force);
  // Bullet wants the offset from the centre of mass, not a world position; a force off the centre
  // also turns the body.
  const btVector3 arm = physics_detail::ToBullet(position) - body.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: body.applyForce(f, arm); break;
    case ForceMode::Acceleration: body.applyForce(f * mass, arm); break;
    case ForceMode::Impulse: body.applyImpulse(f, arm); break;
    case ForceMode::VelocityChange: body.applyImpulse(f * mass, arm); break;
  }
  body.activate(true);
}

void Rigidbody::SetKinematic(bool kinematic) {
  // The field is written first because ApplyBodyMode reads the wanted mode from it.
  isKinematic = kinematic;
  if (record_) record_->world->ApplyBodyMode(*record_);
}

// ---- Joint ------------------------------------------------------------------------------------

Joint::~Joint() {
  if (record_) record_->world->RemoveJoint(*this);
}

void Joint::OnEnable() {
  // Only a record is made here, so `connectedBody` and `anchor` may still be set until the next
  // step.
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->state_->AddJoint(*this);
}

void Joint::OnDisable() {
  if (record_) record_->world->RemoveJoint(*this);
}

}  // namespace engine
