// Keeping Bullet in step with the scene before each step: bodies, colliders and joints whose
// transforms or settings changed since the last one.

#include "engine/physics/world_pose.h"

namespace engine::physics_detail {

// ---- sync -------------------------------------------------------------------------------------

void WorldState::SyncBody(BodyRecord& b, float dt) {
  const Rigidbody& rb = *b.rigidbody;
  // The two flags are opposites, so equal values mean isKinematic was switched since the body was
  // last set up.
  if (rb.isKinematic == b.dynamic) {
    ApplyBodyMode(b);
  } else if (rb.mass != b.mass || rb.drag != b.drag || rb.angularDrag != b.angularDrag || rb.useGravity != b.useGravity) {
    ApplyParams(b);
  }
  btRigidBody& body = *b.body;
  const Transform& t = b.object->GetTransform();
  const uint64_t stamp = t.ChangeStamp();
  if (b.dynamic) {
    // Game code moved a dynamic body (or its parent): it jumps there, keeping its velocity.
    if (stamp != b.stamp) {
      b.pose = PoseOf(t);
      b.stamp = stamp;
      body.setWorldTransform(b.pose);
      body.setInterpolationWorldTransform(b.pose);
      world->updateSingleAabb(&body);
    }
    // Taken before Step runs the simulation, so it holds the velocity from before the solver
    // changes it.
    b.stepVelocity = body.getLinearVelocity();
    return;
  }
  const bool moved = stamp != b.stamp;
  // A body that has just stopped goes through once more: previous then equals pose, which brings
  // its velocity to zero. The step after that returns here.
  if (!moved && !b.movedLastStep) return;
  b.previous = b.pose;
  b.stepDelta = dt;
  b.movedLastStep = moved;
  if (moved) {
    b.pose = PoseOf(t);
    b.stamp = stamp;
    body.setWorldTransform(b.pose);
  }
  // In Bullet only for a joint, whose solver needs the body's motion.
  if (b.inWorld) {
    btVector3 linear, angular;
    b.KinematicVelocity(linear, angular);
    body.setLinearVelocity(linear);
    body.setAngularVelocity(angular);
    if (moved) world->updateSingleAabb(&body);
  }
}

// Velocity that carries the body from previous to pose in stepDelta seconds: 0.1 units in 0.02 s
// gives 5 units per second. With no step recorded yet it is zero, which also avoids dividing by
// zero.
void BodyRecord::KinematicVelocity(btVector3& linear, btVector3& angular) const {
  if (stepDelta > 0) {
    btTransformUtil::calculateVelocity(previous, pose, stepDelta, linear, angular);
  } else {
    linear.setZero();
    angular.setZero();
  }
}

void WorldState::SyncCollider(ColliderRecord& r, float dt) {
  const Collider& c = *r.collider;
  const Transform& t = r.object->GetTransform();
  const uint64_t stamp = t.ChangeStamp();
  const std::array<float, 4> params = ParamsOf(c);
  if (stamp == r.stamp && params == r.params && c.center == r.center && c.isTrigger == r.isTrigger &&
      !attachmentsDirty) {
    // The collider stayed put this step, so the velocity left from its last move must go, or
    // contacts would still treat it as moving.
    if (r.hasVelocity) {
      r.standalone->setLinearVelocity(btVector3(0, 0, 0));
      r.standalone->setAngularVelocity(btVector3(0, 0, 0));
      r.hasVelocity = false;
    }
    return;
  }
  if (stamp != r.stamp || attachmentsDirty) {
    const uint64_t chain = ChainOf(t);
    if (chain != r.chain || attachmentsDirty) {
      r.chain = chain;
      if (BodyRecord* body = FindBody(*r.object); body != r.body) Reattach(r, body);
    }
  }
  r.stamp = stamp;
  r.params = params;
  r.center = c.center;
  r.changedFor = dispatcher->pass;

  // Copied before the calls below, because r.pose is read further down as the new pose.
  const btTransform previous = r.pose;
  std::unique_ptr<btConvexInternalShape> fresh;
  const bool resized = FitShape(r, ComputePose(r), fresh);
  if (fresh || c.isTrigger != r.isTrigger) {
    Unplace(r);
    if (fresh) {
      // The object is pointed at the new shape first, since the assignment to r.shape frees the
      // old one.
      if (r.standalone) r.standalone->setCollisionShape(fresh.get());
      r.shape = std::move(fresh);
    }
    r.isTrigger = c.isTrigger;
    Place(r);
    return;
  }

  if (r.InCompound()) {
    BodyRecord& b = *r.body;
    const btTransform local = PoseOf(b.object->GetTransform()).inverse() * r.pose;
    // A collider that moved along with its body has a new stamp but the same local pose, so the
    // compound is left alone.
    if (!resized && Near(local, r.local)) return;
    r.local = local;
    b.compound->updateChildTransform(r.childIndex, local, true);
    if (resized) UpdateMass(b);
    return;
  }
  btRigidBody& o = *r.standalone;
  o.setWorldTransform(r.pose);
  // Velocity matters only to the solver, which runs only when there are dynamic bodies. Step syncs
  // all bodies before colliders, so the count is complete here.
  if (r.moving && dynamicCount > 0) {
    btVector3 linear, angular;
    btTransformUtil::calculateVelocity(previous, r.pose, dt, linear, angular);
    o.setLinearVelocity(linear);
    o.setAngularVelocity(angular);
    r.hasVelocity = true;
  }
  world->updateSingleAabb(&o);
  // Solid contacts remember points on the old shape; triggers start afresh every step anyway.
  if (resized && !r.isTrigger)
    broadphase->getOverlappingPairCache()->cleanProxyFromPairs(o.getBroadphaseHandle(), dispatcher.get());
}

// Keeps the constraint while its bodies, anchor and limits are unchanged, otherwise drops it and
// builds a new one from the bodies' current poses.
void WorldState::SyncJoint(JointRecord& j) {
  const Joint& joint = *j.joint;
  BodyRecord* a = FindBody(joint.GetGameObject());
  Rigidbody* connected = joint.connectedBody.Get();
  BodyRecord* b = connected ? connected->record_ : nullptr;
  float swing = 0, twist = 0;
  if (joint.GetKind() == Joint::Kind::Character) {
    const auto& character = static_cast<const CharacterJoint&>(joint);
    swing = character.swingLimit;
    twist = character.twistLimit;
  }
  if (j.constraint && a == j.a && b == j.b && connected == j.connected && joint.anchor == j.anchor &&
      swing == j.swing && twist == j.twist)
    return;
  DropConstraint(j);
  // A joint without a connected body is tied to the world, but one whose connected body has no
  // record must wait. With no constraint stored, the next step tries again.
  if (!a || a == b || (connected && !b)) return;

  const Transform& t = joint.GetTransform();
  const btTransform frame(ToBullet(glm::normalize(t.Rotation())), ToBullet(t.TransformPoint(joint.anchor)));
  btRigidBody& bodyA = *a->body;
  btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
  // The same world frame is expressed in each body's space, so the pose at this moment becomes the
  // joint's rest pose.
  const btTransform inA = bodyA.getWorldTransform().inverse() * frame;
  const btTransform inB = b ? bodyB.getWorldTransform().inverse() * frame : frame;
  if (joint.GetKind() == Joint::Kind::Character) {
    auto cone = std::make_unique<btConeTwistConstraint>(bodyA, bodyB, inA, inB);
    // Both swing axes share one limit, making a round cone; limits are in degrees, so 90 becomes
    // about 1.571 radians.
    cone->setLimit(btRadians(swing), btRadians(swing), btRadians(twist));
    j.constraint = std::move(cone);
  } else {
    j.constraint = std::make_unique<btFixedConstraint>(bodyA, bodyB, inA, inB);
  }
  j.a = a;
  j.b = b;
  j.connected = connected;
  j.anchor = joint.anchor;
  j.swing = swing;
  j.twist = twist;
  ++a->jointRefs;
  // The raised count comes first, and the body's place in the world is settled before the
  // constraint that uses it is added.
  UpdateBodyInWorld(*a);
  if (b) {
    ++b->jointRefs;
    UpdateBodyInWorld(*b);
  }
  // The second argument turns off collisions between the two linked bodies; a joint to the world
  // leaves them on.
  world->addConstraint(j.constraint.get(), b != nullptr);
}

// Takes the constraint out of the world before freeing it, then gives back the references
// SyncJoint counted. Clearing both ends keeps them from being released twice.
void WorldState::DropConstraint(JointRecord& j) {
  if (!j.constraint) return;
  world->removeConstraint(j.constraint.get());
  j.constraint.reset();
  for (BodyRecord* b : {j.a, j.b})
    if (b) {
      --b->jointRefs;
      UpdateBodyInWorld(*b);
    }
  j.a = j.b = nullptr;
}

// The joint records stay in the list, so SyncJoint can rebuild their constraints on a later step.
void WorldState::DropConstraintsOf(BodyRecord& b) {
  for (auto& j : joints)
    if (j->a == &b || j->b == &b) DropConstraint(*j);
}

}  // namespace engine::physics_detail
