// Placing colliders in Bullet: a standalone object, or a child of a dynamic body's compound; the
// shapes sized to the collider and its scale, a body's mass and mode, and gravity.

#include <algorithm>
#include <cmath>

#include "engine/physics/world_pose.h"

namespace engine::physics_detail {

namespace {

// Each collider gets one of two homes in Bullet: solid ones under a dynamic body become children
// of its compound, while triggers and colliders under a kinematic body or none get an object of
// their own. Reattach and ApplyBodyMode move a collider by Unplace, then Place, and any change of
// children ends in UpdateMass. The compound's children and the body's list share one index, which
// contact lookup relies on. Place needs a shape that is already built; FitShape sizes it from the
// scale that ComputePose returns.
constexpr float kMinExtent = 1e-4f;


// Bullet's linear damping multiplies velocity by (1 - d)^dt; drag here slows it by exp(-drag dt).
btScalar DampingOf(float drag) { return btClamped(btScalar(1) - std::exp(-std::max(0.0f, drag)), btScalar(0), btScalar(1)); }

// The margin lies inside the box, so the outer size stays exact: a half extent of 0.5 gives margin
// 0.04 and core 0.46, and 0.05 gives 0.005 and 0.045. The margin goes first because setMargin
// itself rewrites the stored dimensions.
void SetBoxHalfExtents(btBoxShape& box, const btVector3& half) {
  const btScalar smallest = btMin(half.x(), btMin(half.y(), half.z()));
  const btScalar margin = btMin(btScalar(CONVEX_DISTANCE_MARGIN), smallest * btScalar(0.1));
  box.setMargin(margin);
  box.setImplicitShapeDimensions(half - btVector3(margin, margin, margin));
}

}  // namespace

// ---- placing colliders in Bullet --------------------------------------------------------------

BodyRecord* WorldState::FindBody(const GameObject& object) const {
  // Without bodies the walk up the ancestors is skipped. Otherwise it starts at the object itself,
  // so the nearest body wins.
  if (bodiesByObject.empty()) return nullptr;
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent())
    if (auto it = bodiesByObject.find(&t->GetGameObject()); it != bodiesByObject.end()) return it->second;
  return nullptr;
}

void WorldState::Reattach(ColliderRecord& r, BodyRecord* body) {
  // Must run while r.body is still the old body, whose compound may hold the collider.
  Unplace(r);
  if (r.body) std::erase(r.body->attached, &r);
  r.body = body;
  if (body) body->attached.push_back(&r);
  Place(r);
}

Vec3 WorldState::ComputePose(ColliderRecord& r) {
  const Placement p = PlacementOf(r.object->GetTransform(), r.collider->center);
  r.pose = btTransform(ToBullet(p.rotation), ToBullet(p.point));
  return p.scale;
}

// Returns true if the dimensions changed. An existing shape is resized in place; fresh is filled
// only when a new one is needed, and the caller must then install it, since scaledDims already
// describes it.
bool WorldState::FitShape(ColliderRecord& r, Vec3 scale, std::unique_ptr<btConvexInternalShape>& fresh) {
  scale = glm::abs(scale);
  const Collider& c = *r.collider;
  switch (c.GetShape()) {
    case Collider::Shape::Box: {
      const Vec3 half = glm::max(glm::abs(static_cast<const BoxCollider&>(c).size * scale) * 0.5f, Vec3(kMinExtent));
      if (r.shape && half == r.scaledDims) return false;
      btBoxShape* box = r.shape ? static_cast<btBoxShape*>(r.shape.get()) : nullptr;
      if (!box) {
        fresh = std::make_unique<btBoxShape>(ToBullet(half));
        box = static_cast<btBoxShape*>(fresh.get());
      }
      SetBoxHalfExtents(*box, ToBullet(half));
      r.scaledDims = half;
      return true;
    }
    case Collider::Shape::Sphere: {
      // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 2, 3) gives
      // 1.5.
      const float largest = std::max(scale.x, std::max(scale.y, scale.z));
      const float radius = std::max(std::abs(static_cast<const SphereCollider&>(c).radius) * largest, kMinExtent);
      const Vec3 dims(radius, 0, 0);
      if (r.shape && dims == r.scaledDims) return false;
      if (r.shape) {
        static_cast<btSphereShape*>(r.shape.get())->setUnscaledRadius(radius);
      } else {
        fresh = std::make_unique<btSphereShape>(radius);
      }
      r.scaledDims = dims;
      return true;
    }
    case Collider::Shape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      const int axis = std::clamp(cap.direction, 0, 2);
      // Radius 0.5 and height 2 along Y at scale (1, 2, 3): across is 3, the radius 1.5 and
      // halfHeight 2 - 1.5 = 0.5. A height shorter than the two caps leaves halfHeight 0, which is
      // a sphere.
      const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float radius = std::max(std::abs(cap.radius) * across, kMinExtent);
      const float halfHeight = std::max(0.0f, std::abs(cap.height) * scale[axis] * 0.5f - radius);
      const Vec3 dims(radius, halfHeight, static_cast<float>(axis));
      if (r.shape && dims == r.scaledDims) return false;
      // Each axis is its own Bullet class, so a change of axis needs a new shape. The axis is kept
      // in scaledDims.z for this test.
      if (!r.shape || static_cast<int>(r.scaledDims.z) != axis) {
        switch (axis) {
          case 0: fresh = std::make_unique<btCapsuleShapeX>(radius, 2 * halfHeight); break;
          case 1: fresh = std::make_unique<btCapsuleShape>(radius, 2 * halfHeight); break;
          default: fresh = std::make_unique<btCapsuleShapeZ>(radius, 2 * halfHeight); break;
        }
      } else {
        btVector3 implicit(radius, radius, radius);
        implicit[axis] = halfHeight;
        r.shape->setImplicitShapeDimensions(implicit);
        r.shape->setLocalScaling(btVector3(1, 1, 1));  // makes the capsule take its new radius as margin
      }
      r.scaledDims = dims;
      return true;
    }
  }
  return false;
}

void WorldState::Place(ColliderRecord& r) {
  ComputePose(r);
  // Marks the collider as changed for this pass, so needsCollision looks at its pairs even if the
  // other side is unchanged.
  r.changedFor = dispatcher->pass;
  if (r.body && r.body->dynamic && !r.isTrigger) {
    AddChild(*r.body, r);
    return;
  }
  if (!r.standalone) {
    r.standalone = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, r.shape.get()));
    r.standalone->setUserPointer(&r);
    r.standalone->setUserIndex(kColliderTag);
  } else {
    r.standalone->setCollisionShape(r.shape.get());
  }
  btRigidBody& o = *r.standalone;
  r.moving = r.body && !r.isTrigger;
  // The object is reused across placements, so flags from its former role are cleared first.
  int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
  flags |= r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (r.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  // The pose must be set before the object is added, as Bullet computes its broadphase bounds on
  // adding.
  o.setWorldTransform(r.pose);
  o.setInterpolationWorldTransform(r.pose);
  o.setLinearVelocity(btVector3(0, 0, 0));
  o.setAngularVelocity(btVector3(0, 0, 0));
  r.hasVelocity = false;
  world->addCollisionObject(&o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  o.forceActivationState(ISLAND_SLEEPING);
  r.standaloneInWorld = true;
}

// Does nothing for a collider that is in neither place. The standalone object is kept for the next
// Place.
void WorldState::Unplace(ColliderRecord& r) {
  if (r.InCompound()) {
    RemoveChild(*r.body, r);
  } else if (r.standaloneInWorld) {
    world->removeCollisionObject(r.standalone.get());
    r.standaloneInWorld = false;
  }
}

void WorldState::AddChild(BodyRecord& b, ColliderRecord& r) {
  // The child pose is relative to the body's object: body at x = 10 and collider at x = 12, both
  // unrotated, give a local x of 2.
  r.local = PoseOf(b.object->GetTransform()).inverse() * r.pose;
  b.compound->addChildShape(r.local, r.shape.get());
  r.childIndex = static_cast<int>(b.children.size());
  b.children.push_back(&r);
  UpdateMass(b);
}

void WorldState::RemoveChild(BodyRecord& b, ColliderRecord& r) {
  const auto index = static_cast<size_t>(r.childIndex);
  // Bullet moves the last child into the freed place; the list follows it.
  b.compound->removeChildShapeByIndex(r.childIndex);
  b.children[index] = b.children.back();
  b.children[index]->childIndex = static_cast<int>(index);
  b.children.pop_back();
  // Comes after the move above, which writes an index into r itself when r was the last child.
  r.childIndex = -1;
  UpdateMass(b);
}

void WorldState::UpdateMass(BodyRecord& b) {
  btRigidBody& body = *b.body;
  // Comes before the inertia, which Bullet derives from the compound's local bounds.
  b.compound->recalculateLocalAabb();
  if (b.dynamic) {
    // Bullet treats zero mass as static, so a dynamic body keeps a small positive mass.
    const btScalar mass = std::max(b.rigidbody->mass, 1e-4f);
    // Stands in while there are no children to measure; zero inertia would stop the body from
    // turning.
    btVector3 inertia(mass * 0.1f, mass * 0.1f, mass * 0.1f);
    if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
    body.setMassProps(mass, inertia);
    body.updateInertiaTensor();
  }
  if (b.inWorld) {
    world->updateSingleAabb(&body);
    // Cached contacts name children by index, which may have moved.
    broadphase->getOverlappingPairCache()->cleanProxyFromPairs(body.getBroadphaseHandle(), dispatcher.get());
  }
}

void WorldState::ApplyParams(BodyRecord& b) {
  const Rigidbody& rb = *b.rigidbody;
  btRigidBody& body = *b.body;
  b.mass = rb.mass;
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  b.useGravity = rb.useGravity;
  body.setDamping(DampingOf(rb.drag), DampingOf(rb.angularDrag));
  if (rb.useGravity) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(gravity);
  } else {
    // Without this flag, addRigidBody would give the body the world's gravity again.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  // Follows the gravity calls because setMassProps rescales the stored gravity force to the new
  // mass.
  UpdateMass(b);
}

void WorldState::ApplyBodyMode(BodyRecord& b) {
  const bool dynamic = !b.rigidbody->isKinematic;
  const bool first = !b.configured;
  if (!first && dynamic == b.dynamic) return;
  b.configured = true;
  // Bullet sorts bodies into static and non-static when they are added, so the body leaves before
  // its mode changes and UpdateBodyInWorld adds it again.
  if (b.inWorld) {
    world->removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  btRigidBody& body = *b.body;
  // A kinematic body turning dynamic keeps the velocity of its last motion.
  btVector3 linear = ToBullet(b.rigidbody->velocity_), angular = ToBullet(b.rigidbody->angularVelocity_);
  if (!first && !b.dynamic) b.KinematicVelocity(linear, angular);
  const Transform& t = b.object->GetTransform();
  b.pose = b.previous = PoseOf(t);
  b.stamp = t.ChangeStamp();
  b.movedLastStep = false;
  body.setWorldTransform(b.pose);
  body.setInterpolationWorldTransform(b.pose);
  // Set before ApplyParams, since UpdateMass gives mass only to a body marked dynamic.
  b.dynamic = dynamic;
  const int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (dynamic) {
    body.setCollisionFlags(flags);
    ApplyParams(b);
    body.setLinearVelocity(linear);
    body.setAngularVelocity(angular);
  } else {
    // Zero mass makes Bullet set the static flag; the flags written next, taken beforehand,
    // replace it with kinematic.
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    ApplyParams(b);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  }
  // Solid colliders join the compound of a dynamic body, and stand alone beside a kinematic one.
  for (ColliderRecord* r : b.attached)
    if (r->InCompound() != (dynamic && !r->isTrigger)) {
      // Unplace and Place leave b.attached alone; Reattach would edit the list during this loop.
      Unplace(*r);
      Place(*r);
    }
  UpdateBodyInWorld(b);
}

void WorldState::UpdateBodyInWorld(BodyRecord& b) {
  // A kinematic body's colliders stand alone, so its own Bullet body is needed only while joints
  // hold it.
  const bool wanted = b.dynamic || b.jointRefs > 0;
  if (wanted == b.inWorld) return;
  btRigidBody& body = *b.body;
  if (wanted) {
    world->addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // A dynamic body never falls asleep.
    body.forceActivationState(b.dynamic ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (b.dynamic && b.useGravity) body.setGravity(gravity);
  } else {
    world->removeRigidBody(&body);
  }
  b.inWorld = wanted;
}

void WorldState::SetGravity(const btVector3& g) {
  gravity = g;
  world->setGravity(g);
  // Reaches bodies outside the world too. Kinematic ones pick up the stored gravity in ApplyParams
  // when they turn dynamic.
  for (auto& b : bodies)
    if (b->dynamic && b->useGravity) b->body->setGravity(g);
}

}  // namespace engine::physics_detail
