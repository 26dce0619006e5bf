// The physics world: keeps Bullet in step with the scene, steps it, writes dynamic bodies back
// and turns Bullet's contact manifolds into trigger and collision calls.

#include <algorithm>
#include <cmath>

#include "engine/physics/world_state.h"

namespace engine {

using namespace physics_detail;

namespace {

// Set by the constructor of the newest world and cleared by the destructor only if it still names
// that world.
PhysicsWorld* g_current = nullptr;

// Contact points at most this far apart count as touching.
constexpr float kTouchDistance = 1e-3f;
// A solid pair that touched keeps touching while its points stay this close (no flicker at rest).
constexpr float kKeepTouchingDistance = 1e-2f;
// Lower limit for half extents and radii, so a collider with zero size or zero scale still gives
// Bullet a shape with some volume.
constexpr float kMinExtent = 1e-4f;
constexpr float kPoseTolerance = 1e-5f;

// Where a point in an object's local space lies in the world, with the object's world rotation
// and scale: one walk up the hierarchy, the same result as the transform's matrices.
struct Placement {
  Vec3 point;
  Quat rotation;
  Vec3 scale;
};

// Each level scales, rotates and then shifts the point, from the object up to the root. A point at
// (1, 0, 0) on an unrotated root with scale 2 and position (3, 0, 0) lands at (5, 0, 0). Scales
// are multiplied axis by axis, without regard to the rotations between levels.
Placement PlacementOf(const Transform& t, Vec3 localPoint) {
  Placement p{localPoint, Quat(1, 0, 0, 0), Vec3(1.0f)};
  for (const Transform* x = &t; x; x = x->Parent()) {
    p.point = x->LocalPosition() + x->LocalRotation() * (x->LocalScale() * p.point);
    p.rotation = x->LocalRotation() * p.rotation;
    p.scale *= x->LocalScale();
  }
  return p;
}

// Leaves the scale out, since a Bullet transform holds only rotation and position; for colliders
// the scale goes into the shape's dimensions in FitShape.
btTransform PoseOf(const Transform& t) {
  const Placement p = PlacementOf(t, Vec3(0.0f));
  return btTransform(ToBullet(p.rotation), ToBullet(p.point));
}

// The dot product is taken without its sign because q and -q are the same rotation. It is the
// cosine of half the angle between the two, so a tolerance of 1e-5 lets through a turn of about
// half a degree.
bool Near(const btTransform& a, const btTransform& b) {
  return (a.getOrigin() - b.getOrigin()).length2() < kPoseTolerance * kPoseTolerance &&
         std::abs(a.getRotation().dot(b.getRotation())) > 1 - kPoseTolerance;
}

// Identity of the chain of ancestors, compared between steps to notice reparenting.
uint64_t ChainOf(const Transform& t) {
  // Mixes in the address of each ancestor, parent first. The object itself is left out, so a root
  // object gives the bare start value. The result is only good for comparing with an earlier one.
  uint64_t h = 1469598103934665603ull;
  for (const Transform* p = t.Parent(); p; p = p->Parent())
    h = (h ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))) * 1099511628211ull;
  return h;
}

// The raw fields, before any scaling, in a form SyncCollider can compare in one go. Unused entries
// are zero so that they never look like a change.
std::array<float, 4> ParamsOf(const Collider& c) {
  switch (c.GetShape()) {
    case Collider::Shape::Box: {
      const Vec3& s = static_cast<const BoxCollider&>(c).size;
      return {s.x, s.y, s.z, 0};
    }
    case Collider::Shape::Sphere: return {static_cast<const SphereCollider&>(c).radius, 0, 0, 0};
    case Collider::Shape::Capsule: {
      const auto& cap = static_cast<const CapsuleCollider&>(c);
      return {cap.radius, cap.height, static_cast<float>(cap.direction), 0};
    }
  }
  return {};
}

// Bullet's linear damping multiplies velocity by (1 - d)^dt; drag here slows it by exp(-drag dt).
btScalar DampingOf(float drag) { return btClamped(btScalar(1) - std::exp(-std::max(0.0f, drag)), btScalar(0), btScalar(1)); }

// Bullet keeps a box as its inner dimensions plus a margin. The margin is at most a tenth of the
// smallest half extent: half extents (0.5, 0.5, 0.1) give margin 0.01 and inner dimensions (0.49,
// 0.49, 0.09), so the outer size stays right. The margin is set first because setMargin adjusts
// the inner dimensions itself, which would spoil values written before it.
void SetBoxHalfExtents(btBoxShape& box, const btVector3& half) {
  const btScalar smallest = btMin(half.x(), btMin(half.y(), half.z()));
  const btScalar margin = btMin(btScalar(CONVEX_DISTANCE_MARGIN), smallest * btScalar(0.1));
  box.setMargin(margin);
  box.setImplicitShapeDimensions(half - btVector3(margin, margin, margin));
}

// Layer pairs that never meet, one bit per layer (the project's layer collision matrix).
uint32_t g_ignoredLayers[32] = {};

struct PairInfo {
  int layer = -1;
  // Two objects with the same group never pair: it is the rigid body's object, or the collider's
  // own object when it has no body.
  const GameObject* group = nullptr;
  const btCollisionObject* owner = nullptr;  // the Bullet body of the rigid body it belongs to
  bool trigger = false, dynamic = false, never = false, query = false;
};

PairInfo InfoOf(const btCollisionObject* o) {
  PairInfo info;
  switch (o->getUserIndex()) {
    case kColliderTag: {
      const auto* r = static_cast<const ColliderRecord*>(o->getUserPointer());
      info.layer = r->object ? r->object->Layer() : -1;
      info.group = r->Group();
      info.owner = r->body ? r->body->body.get() : nullptr;
      info.trigger = r->isTrigger;
      break;
    }
    case kBodyTag: {
      const auto* b = static_cast<const BodyRecord*>(o->getUserPointer());
      info.group = b->object;
      info.owner = o;
      info.dynamic = b->dynamic;
      info.never = !b->dynamic;  // a kinematic body's own Bullet body only anchors joints
      break;
    }
    default: info.query = true;  // the probe shape of a query
  }
  return info;
}

}  // namespace

// ---- pair rule --------------------------------------------------------------------------------

namespace physics_detail {

// Gives all colliders of one body the same group, wherever they sit below it.
GameObject* ColliderRecord::Group() const { return body ? body->object : object; }

// Asked twice for a pair: by PairFilter when the bounds begin to overlap, and by Dispatcher before
// each contact test. The second check catches rules that changed while the pair was held, such as
// a joint made since.
bool PairWanted(const btCollisionObject* a, const btCollisionObject* b) {
  const PairInfo ia = InfoOf(a), ib = InfoOf(b);
  // A query's probe comes ahead of the other rules, as it has no group, layer or body to judge by.
  if (ia.query || ib.query) return true;
  if (ia.never || ib.never || ia.group == ib.group) return false;
  if (ia.layer >= 0 && ib.layer >= 0 && ia.layer < 32 && ib.layer < 32 && (g_ignoredLayers[ia.layer] >> ib.layer & 1u))
    return false;
  // Two solids with no dynamic body between them, such as a kinematic car and a wall, have nothing
  // to report or to solve. A trigger on either side lets the pair through whatever the body kinds
  // are.
  if (!ia.trigger && !ib.trigger && !ia.dynamic && !ib.dynamic) return false;
  // Jointed bodies leave each other alone, whichever of their colliders meet.
  if (ia.owner && ib.owner && (!ia.owner->checkCollideWith(ib.owner) || !ib.owner->checkCollideWith(ia.owner)))
    return false;
  return true;
}

// A collider counts as changed only while its `changedFor` equals the current pass; Step raises
// the pass after detection, so the mark runs out by itself. A dynamic body always counts, since
// the simulation may move it at any step.
bool ChangedSinceLastPass(const btCollisionObject* o, uint64_t pass) {
  switch (o->getUserIndex()) {
    case kColliderTag: return static_cast<const ColliderRecord*>(o->getUserPointer())->changedFor == pass;
    case kBodyTag: return static_cast<const BodyRecord*>(o->getUserPointer())->dynamic;
    default: return true;
  }
}

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  // When neither side changed, the test is skipped and the manifold keeps the points of its last
  // test. GatherContacts reads those again, so a resting pair still lasts.
  return (ChangedSinceLastPass(a, pass) || ChangedSinceLastPass(b, pass)) && PairWanted(a, b);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  // As the pair cache's callback this replaces Bullet's group and mask test, so the DefaultFilter
  // and AllFilter given when objects are added do not decide pairs.
  return PairWanted(static_cast<const btCollisionObject*>(a->m_clientObject),
                    static_cast<const btCollisionObject*>(b->m_clientObject));
}

// Turns one side of a contact into a collider. For a compound the contact's child index picks it;
// an index out of range still works with a single child, and otherwise gives null, which AddPair
// drops.
ColliderRecord* ResolveCollider(const btCollisionObject* object, int childIndex) {
  switch (object->getUserIndex()) {
    case kColliderTag: return static_cast<ColliderRecord*>(object->getUserPointer());
    case kBodyTag: {
      const auto* b = static_cast<const BodyRecord*>(object->getUserPointer());
      if (childIndex >= 0 && childIndex < static_cast<int>(b->children.size()))
        return b->children[static_cast<size_t>(childIndex)];
      return b->children.size() == 1 ? b->children.front() : nullptr;
    }
    default: return nullptr;
  }
}

}  // namespace physics_detail

// ---- PhysicsWorld -----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : state_(std::make_unique<WorldState>()) {
  g_current = this;
  // Objects that were enabled before the world existed join it now.
  if (Engine* engine = Engine::TryCurrent()) {
    // Joining goes straight to the state, and components that already have a record are passed
    // over by the Add methods.
    state_->JoinExisting(engine->PersistentScene());
    state_->JoinExisting(engine->ActiveScene());
  }
}

// `state_` is freed after this body runs, and its destructor clears the components' records, so
// their later OnDisable finds nothing to leave.
PhysicsWorld::~PhysicsWorld() {
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
  // A world made later may already have taken over, and must then stay current.
  if (g_current == this) g_current = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() { return g_current; }
void PhysicsWorld::PhysicsStep(float fixedDelta) { state_->Step(fixedDelta); }
void PhysicsWorld::SceneUnloading(Scene& scene) { state_->SceneUnloading(scene); }
size_t PhysicsWorld::ColliderCount() const { return state_->colliders.size(); }

// ---- WorldState: setup ------------------------------------------------------------------------

namespace physics_detail {

WorldState::WorldState()
    : configuration(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher(std::make_unique<Dispatcher>(configuration.get())),
      broadphase(std::make_unique<btDbvtBroadphase>()),
      solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world(std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      configuration.get())) {
  RegisterTriggerOverlaps(*dispatcher, *configuration, triggerOverlaps);
  // Moving bounds are stretched ahead by their own half size, so a car re-sorts only every few steps.
  broadphase->setVelocityPrediction(1);
  world->setGravity(gravity);
  // Static and kinematic objects sleep in Bullet; their bounds are refreshed when they move.
  world->setForceUpdateAllAabbs(false);
  // Set before anything joins, because a pair is filtered when it is formed: one found earlier
  // would have passed Bullet's default test instead.
  world->getPairCache()->setOverlapFilterCallback(&filter);
}

// Joints go first, since DropConstraint still needs the bodies on both sides. Each component's
// `record_` is cleared because components can outlive the world and would otherwise follow a
// dangling pointer when disabled.
WorldState::~WorldState() {
  for (auto& j : joints) {
    DropConstraint(*j);
    j->joint->record_ = nullptr;
  }
  for (auto& r : colliders) {
    if (r->standaloneInWorld) world->removeCollisionObject(r->standalone.get());
    r->collider->record_ = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) world->removeRigidBody(b->body.get());
    b->rigidbody->record_ = nullptr;
  }
}

// Three passes over the scene: with all bodies known first, each collider finds its own body
// straight away instead of being placed as a static one and moved at the next step.
void WorldState::JoinExisting(Scene& scene) {
  auto each = [&scene](auto&& fn) {
    for (auto& go : scene.Objects())
      for (auto& c : go->Components())
        if (c->IsActiveAndEnabled()) fn(c.get());
  };
  each([this](Component* c) {
    if (auto* body = dynamic_cast<Rigidbody*>(c)) AddBody(*body);
  });
  each([this](Component* c) {
    if (auto* collider = dynamic_cast<Collider*>(c)) AddCollider(*collider);
  });
  each([this](Component* c) {
    if (auto* joint = dynamic_cast<Joint*>(c)) AddJoint(*joint);
  });
}

// ---- joining and leaving ----------------------------------------------------------------------

void WorldState::AddCollider(Collider& collider) {
  if (collider.record_) return;
  auto owned = std::make_unique<ColliderRecord>();
  ColliderRecord& r = *owned;
  r.world = this;
  r.collider = &collider;
  r.object = &collider.GetGameObject();
  r.order = collider.order_;
  // The record's own index in `colliders`, kept up to date so that removal needs no search.
  r.slot = colliders.size();
  r.isTrigger = collider.isTrigger;
  collider.record_ = &r;
  colliders.push_back(std::move(owned));

  const Transform& t = r.object->GetTransform();
  // These copies are what SyncCollider compares with; a collider that differs from them in nothing
  // is skipped there.
  r.stamp = t.ChangeStamp();
  r.chain = ChainOf(t);
  r.params = ParamsOf(collider);
  r.center = collider.center;
  r.body = FindBody(*r.object);
  if (r.body) r.body->attached.push_back(&r);
  std::unique_ptr<btConvexInternalShape> fresh;
  // ComputePose stores the pose and returns the scale FitShape needs. With no shape yet, FitShape
  // always builds one in `fresh`, and it must be in the record before Place hands it to Bullet.
  FitShape(r, ComputePose(r), fresh);
  r.shape = std::move(fresh);
  Place(r);
}

void WorldState::RemoveCollider(Collider& collider) {
  ColliderRecord* r = collider.record_;
  if (!r) return;
  // Taken out of Bullet first, while the shape and the link to the body, which Unplace needs, are
  // still there.
  Unplace(*r);
  if (r->body) std::erase(r->body->attached, r);
  r->body = nullptr;
  r->standalone.reset();
  r->shape.reset();
  // Contact pairs may still point at this record. Notify and DeliverContacts test this flag before
  // they use `collider`, which is null from here on.
  r->gone = true;
  r->collider = nullptr;
  collider.record_ = nullptr;
  const size_t slot = r->slot;
  std::unique_ptr<ColliderRecord> owned = std::move(colliders[slot]);
  // The last record fills the gap: with five colliders, removing slot 1 moves the one from slot 4
  // there and renumbers it. The order of `colliders` therefore says nothing about age; `order`
  // does.
  if (slot + 1 != colliders.size()) {
    colliders[slot] = std::move(colliders.back());
    colliders[slot]->slot = slot;
  }
  colliders.pop_back();
  // The pair sets may still name it: it is freed after the next step.
  graveyard.push_back(std::move(owned));
}

void WorldState::AddBody(Rigidbody& rigidbody) {
  if (rigidbody.record_) return;
  auto owned = std::make_unique<BodyRecord>();
  BodyRecord& b = *owned;
  b.world = this;
  b.rigidbody = &rigidbody;
  b.object = &rigidbody.GetGameObject();
  b.slot = bodies.size();
  b.compound = std::make_unique<btCompoundShape>(false);
  // Starts with mass 0 and an empty compound; ApplyBodyMode below gives it its mode, mass and
  // pose.
  b.body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, b.compound.get()));
  b.body->setUserPointer(&b);
  b.body->setUserIndex(kBodyTag);
  rigidbody.record_ = &b;
  bodies.push_back(std::move(owned));
  // An object with two rigid bodies keeps the first one in the map, as emplace does not overwrite;
  // RemoveBody lets the other take over.
  bodiesByObject.emplace(b.object, &b);
  ApplyBodyMode(b);
  // Colliders on and below the object find their new body at the next step.
  attachmentsDirty = true;
}

void WorldState::RemoveBody(Rigidbody& rigidbody) {
  BodyRecord* b = rigidbody.record_;
  if (!b) return;
  // The simulation's velocity is saved before the Bullet body goes, so a body that is disabled and
  // enabled again moves on as before. A kinematic body keeps the values last set.
  if (b->dynamic) {
    rigidbody.velocity_ = ToVec3(b->body->getLinearVelocity());
    rigidbody.angularVelocity_ = ToVec3(b->body->getAngularVelocity());
  }
  // Constraints point at the Bullet body and must go before it. A kinematic body leaves Bullet
  // inside this call with its last joint, so the check below then finds it already out.
  DropConstraintsOf(*b);
  if (b->inWorld) world->removeRigidBody(b->body.get());
  b->inWorld = false;
  // Its colliders stand on their own until the next step finds them an outer body, if any.
  std::vector<ColliderRecord*> attached;
  attached.swap(b->attached);
  for (ColliderRecord* r : attached) {
    // Unplace still needs the old body to take the shape out of its compound; with the link
    // cleared, Place then puts the collider in as a static object.
    Unplace(*r);
    r->body = nullptr;
    Place(*r);
  }
  // The map may name another body of the same object, whose entry must stay. If this one was
  // named, the loop below enters the first other body on that object.
  if (auto it = bodiesByObject.find(b->object); it != bodiesByObject.end() && it->second == b) bodiesByObject.erase(it);
  for (auto& other : bodies)
    if (other.get() != b && other->object == b->object) bodiesByObject.emplace(b->object, other.get());
  rigidbody.record_ = nullptr;
  const size_t slot = b->slot;
  std::unique_ptr<BodyRecord> owned = std::move(bodies[slot]);
  if (slot + 1 != bodies.size()) {
    bodies[slot] = std::move(bodies.back());
    bodies[slot]->slot = slot;
  }
  bodies.pop_back();
  attachmentsDirty = true;
}

void WorldState::AddJoint(Joint& joint) {
  if (joint.record_) return;
  auto owned = std::make_unique<JointRecord>();
  owned->world = this;
  owned->joint = &joint;
  owned->slot = joints.size();
  joint.record_ = owned.get();
  // The constraint is made at the next step, once both bodies are in the world.
  joints.push_back(std::move(owned));
}

void WorldState::RemoveJoint(Joint& joint) {
  JointRecord* j = joint.record_;
  if (!j) return;
  DropConstraint(*j);
  joint.record_ = nullptr;
  // Copied out because refilling the slot frees the record at once. Unlike a collider's, it needs
  // no graveyard: contact pairs do not name joints.
  const size_t slot = j->slot;
  if (slot + 1 != joints.size()) {
    joints[slot] = std::move(joints.back());
    joints[slot]->slot = slot;
  }
  joints.pop_back();
}

void WorldState::SceneUnloading(Scene& scene) {
  // Walking backwards suits the swap in the Remove methods: the record moved into the freed slot
  // comes from the end and has been looked at already. Bodies go last, so that RemoveBody does not
  // place colliders anew that are about to leave as well.
  for (size_t i = joints.size(); i-- > 0;)
    if (&joints[i]->joint->GetGameObject().GetScene() == &scene) RemoveJoint(*joints[i]->joint);
  for (size_t i = colliders.size(); i-- > 0;)
    if (&colliders[i]->object->GetScene() == &scene) RemoveCollider(*colliders[i]->collider);
  for (size_t i = bodies.size(); i-- > 0;)
    if (&bodies[i]->object->GetScene() == &scene) RemoveBody(*bodies[i]->rigidbody);
}

// ---- placing colliders in Bullet --------------------------------------------------------------

BodyRecord* WorldState::FindBody(const GameObject& object) const {
  if (bodiesByObject.empty()) return nullptr;
  for (const Transform* t = &object.GetTransform(); t; t = t->Parent())
    if (auto it = bodiesByObject.find(&t->GetGameObject()); it != bodiesByObject.end()) return it->second;
  return nullptr;
}

void WorldState::Reattach(ColliderRecord& r, BodyRecord* body) {
  // The link changes between the two calls because Unplace works on the old body's compound, while
  // Place chooses by the new body's mode.
  Unplace(r);
  if (r.body) std::erase(r.body->attached, &r);
  r.body = body;
  if (body) body->attached.push_back(&r);
  Place(r);
}

// The centre is scaled with the object: (0, 1, 0) under scale 2 lies two units from the origin.
// Returning the scale lets one walk up the hierarchy serve both pose and size.
Vec3 WorldState::ComputePose(ColliderRecord& r) {
  const Placement p = PlacementOf(r.object->GetTransform(), r.collider->center);
  r.pose = btTransform(ToBullet(p.rotation), ToBullet(p.point));
  return p.scale;
}

// Returns whether the size changed. An existing shape is edited in place where possible; `fresh`
// is filled only when a new Bullet shape is needed, and the caller then has to swap it in while
// the collider is out of Bullet.
bool WorldState::FitShape(ColliderRecord& r, Vec3 scale, std::unique_ptr<btConvexInternalShape>& fresh) {
  // Negative scale mirrors an object but must not give a negative size.
  scale = glm::abs(scale);
  const Collider& c = *r.collider;
  switch (c.GetShape()) {
    case Collider::Shape::Box: {
      // Size (2, 1, 1) under scale (1, 3, 1) gives half extents (1, 1.5, 0.5).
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
      // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 under (1,
      // 3, 2) becomes 1.5.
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
      // The radius follows the larger scale of the two axes across the height; for axis 1 these
      // are 2 and 0.
      const float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      const float radius = std::max(std::abs(cap.radius) * across, kMinExtent);
      // Half the straight part without the caps: height 2 and radius 0.5 at scale 1 leave 0.5. A
      // height shorter than the caps gives 0, which is a plain sphere.
      const float halfHeight = std::max(0.0f, std::abs(cap.height) * scale[axis] * 0.5f - radius);
      // The axis is packed in as well, so that a new direction counts as a change even when both
      // lengths stay the same.
      const Vec3 dims(radius, halfHeight, static_cast<float>(axis));
      if (r.shape && dims == r.scaledDims) return false;
      // Bullet has a separate capsule class per axis, so a changed direction needs a new shape,
      // while new lengths alone can be edited in. The constructors take the full straight length,
      // hence twice the half.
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

// Puts a collider into Bullet in the form its body asks for: a child of the compound if it is
// solid on a dynamic body, otherwise an object of its own. It must be out of Bullet and have its
// shape when this is called.
void WorldState::Place(ColliderRecord& r) {
  ComputePose(r);
  // Marks it for the coming pass, so its pairs are tested even if nothing else moves.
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
    // The object is kept from an earlier placement, and the shape may have been replaced since.
    r.standalone->setCollisionShape(r.shape.get());
  }
  btRigidBody& o = *r.standalone;
  // True only for solids on a kinematic body, since those on a dynamic one have returned above.
  // SyncCollider gives these a velocity, so that they push what they hit.
  r.moving = r.body && !r.isTrigger;
  int flags = o.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
  flags |= r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (r.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  o.setWorldTransform(r.pose);
  o.setInterpolationWorldTransform(r.pose);
  // A reused object may still carry the velocity of its last motion.
  o.setLinearVelocity(btVector3(0, 0, 0));
  o.setAngularVelocity(btVector3(0, 0, 0));
  r.hasVelocity = false;
  world->addCollisionObject(&o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  o.forceActivationState(ISLAND_SLEEPING);
  r.standaloneInWorld = true;
}

// Does nothing for a collider that is not placed. The standalone object is only taken out, not
// freed, so Place can use it again.
void WorldState::Unplace(ColliderRecord& r) {
  if (r.InCompound()) {
    RemoveChild(*r.body, r);
  } else if (r.standaloneInWorld) {
    world->removeCollisionObject(r.standalone.get());
    r.standaloneInWorld = false;
  }
}

void WorldState::AddChild(BodyRecord& b, ColliderRecord& r) {
  // The collider's pose as seen from the body: a body at x = 5 and a collider at x = 7, both
  // unrotated, give 2.
  r.local = PoseOf(b.object->GetTransform()).inverse() * r.pose;
  b.compound->addChildShape(r.local, r.shape.get());
  // Bullet appends too, so the index in `children` equals the index in the compound. Contacts are
  // resolved by this number, so both lists must change together.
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
  // Comes after the renumbering above: when the removed child is the last one, that line writes to
  // this same record.
  r.childIndex = -1;
  UpdateMass(b);
}

// Called whenever the children, their sizes or the mass change, as the bounds and the inertia
// depend on all of them.
void WorldState::UpdateMass(BodyRecord& b) {
  btRigidBody& body = *b.body;
  b.compound->recalculateLocalAabb();
  if (b.dynamic) {
    // Bullet takes mass 0 as immovable, so a dynamic body gets at least a tiny one.
    const btScalar mass = std::max(b.rigidbody->mass, 1e-4f);
    // Stand-by inertia for a body without solid children, as zero would lock its rotation; mass 2
    // gives 0.2 per axis.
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
  // The copies SyncBody compares with to notice that game code changed a field.
  b.mass = rb.mass;
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  b.useGravity = rb.useGravity;
  body.setDamping(DampingOf(rb.drag), DampingOf(rb.angularDrag));
  if (rb.useGravity) {
    // The flag decides whether Bullet hands the world's gravity to the body; without it, adding a
    // body to the world would bring back gravity that was switched off.
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(gravity);
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  // Comes after the gravity calls: setMassProps works out the gravity force from the acceleration
  // set there and the new mass.
  UpdateMass(b);
}

void WorldState::ApplyBodyMode(BodyRecord& b) {
  const bool dynamic = !b.rigidbody->isKinematic;
  const bool first = !b.configured;
  // The first call always goes through, since the record's initial mode was never applied to
  // Bullet.
  if (!first && dynamic == b.dynamic) return;
  b.configured = true;
  // Taken out before its flags change, because Bullet sorts bodies by them on adding;
  // UpdateBodyInWorld at the end puts it back if it is wanted.
  if (b.inWorld) {
    world->removeRigidBody(b.body.get());
    b.inWorld = false;
  }
  btRigidBody& body = *b.body;
  // A kinematic body turning dynamic keeps the velocity of its last motion.
  btVector3 linear = ToBullet(b.rigidbody->velocity_), angular = ToBullet(b.rigidbody->angularVelocity_);
  if (!first && !b.dynamic) b.KinematicVelocity(linear, angular);
  const Transform& t = b.object->GetTransform();
  // Making both poses equal drops any leftover motion, so the velocity has to be read from them
  // before this line.
  b.pose = b.previous = PoseOf(t);
  b.stamp = t.ChangeStamp();
  b.movedLastStep = false;
  body.setWorldTransform(b.pose);
  body.setInterpolationWorldTransform(b.pose);
  // Set before ApplyParams, whose UpdateMass gives real mass only to a dynamic body.
  b.dynamic = dynamic;
  const int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (dynamic) {
    body.setCollisionFlags(flags);
    ApplyParams(b);
    body.setLinearVelocity(linear);
    body.setAngularVelocity(angular);
  } else {
    // Mass 0 makes Bullet flag the body as static; the flags written next replace that with
    // kinematic, so the order matters.
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    ApplyParams(b);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  }
  // Solid colliders join the compound of a dynamic body, and stand alone beside a kinematic one.
  for (ColliderRecord* r : b.attached)
    if (r->InCompound() != (dynamic && !r->isTrigger)) {
      // Only colliders whose place changes are moved. Triggers always stand alone and stay where
      // they are.
      Unplace(*r);
      Place(*r);
    }
  UpdateBodyInWorld(b);
}

void WorldState::UpdateBodyInWorld(BodyRecord& b) {
  // A kinematic body's colliders are objects of their own, so its Bullet body is needed only while
  // a constraint holds on to it.
  const bool wanted = b.dynamic || b.jointRefs > 0;
  if (wanted == b.inWorld) return;
  btRigidBody& body = *b.body;
  if (wanted) {
    world->addRigidBody(&body, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // A dynamic body never falls asleep here, so each step simulates it.
    body.forceActivationState(b.dynamic ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (b.dynamic && b.useGravity) body.setGravity(gravity);
  } else {
    world->removeRigidBody(&body);
  }
  b.inWorld = wanted;
}

void WorldState::SetGravity(const btVector3& g) {
  // Kept in the member too, as bodies that join or change later take their gravity from it.
  gravity = g;
  world->setGravity(g);
  for (auto& b : bodies)
    if (b->dynamic && b->useGravity) b->body->setGravity(g);
}

// ---- sync -------------------------------------------------------------------------------------

void WorldState::SyncBody(BodyRecord& b, float dt) {
  const Rigidbody& rb = *b.rigidbody;
  // The two flags are opposites, so being equal means that game code wrote the field without
  // SetKinematic. ApplyBodyMode also applies the parameters, hence the else.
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
    // The solver changes the velocity during the step; collision calls report the one from before
    // it.
    b.stepVelocity = body.getLinearVelocity();
    return;
  }
  const bool moved = stamp != b.stamp;
  // A body that stops gets one more round: moved in step 5 and still in step 6, it has equal poses
  // and zero velocity after step 6, and from step 7 on it is skipped here.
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

void BodyRecord::KinematicVelocity(btVector3& linear, btVector3& angular) const {
  // Moving from x = 0 to 0.1 over 0.02 seconds gives 5 per second; a step length of zero gives no
  // motion instead of a division by zero.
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
    // The velocity is cleared once, on the first step without motion; otherwise a stopped collider
    // would go on pushing dynamic bodies.
    if (r.hasVelocity) {
      r.standalone->setLinearVelocity(btVector3(0, 0, 0));
      r.standalone->setAngularVelocity(btVector3(0, 0, 0));
      r.hasVelocity = false;
    }
    return;
  }
  if (stamp != r.stamp || attachmentsDirty) {
    // The walk up the hierarchy is made only when the transform changed or a body joined or left,
    // and a new body is looked up only when the ancestors differ.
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

  // Copied before ComputePose overwrites it; the velocity further down is the difference between
  // the two.
  const btTransform previous = r.pose;
  std::unique_ptr<btConvexInternalShape> fresh;
  const bool resized = FitShape(r, ComputePose(r), fresh);
  // A new shape or a switched trigger flag changes what the collider is in Bullet, so it has to
  // leave and join again; mere size and pose changes are written in place below.
  if (fresh || c.isTrigger != r.isTrigger) {
    Unplace(r);
    if (fresh) {
      // The object must point at the new shape before the assignment below frees the old one.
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
    // A collider carried along by its dynamic body changes its world pose at every step but not
    // its place in the compound, so it ends here without touching Bullet.
    if (!resized && Near(local, r.local)) return;
    r.local = local;
    b.compound->updateChildTransform(r.childIndex, local, true);
    if (resized) UpdateMass(b);
    return;
  }
  btRigidBody& o = *r.standalone;
  o.setWorldTransform(r.pose);
  // Only dynamic bodies can be pushed, so the velocity is left out when there are none. Step has
  // counted them before it syncs colliders.
  if (r.moving && dynamicCount > 0) {
    btVector3 linear, angular;
    btTransformUtil::calculateVelocity(previous, r.pose, dt, linear, angular);
    o.setLinearVelocity(linear);
    o.setAngularVelocity(angular);
    r.hasVelocity = true;
  }
  // Bullet does not refresh the bounds of sleeping objects by itself here, so without this call
  // the overlaps would be those of the old place.
  world->updateSingleAabb(&o);
  // Solid contacts remember points on the old shape; triggers start afresh every step anyway.
  if (resized && !r.isTrigger)
    broadphase->getOverlappingPairCache()->cleanProxyFromPairs(o.getBroadphaseHandle(), dispatcher.get());
}

void WorldState::SyncJoint(JointRecord& j) {
  const Joint& joint = *j.joint;
  BodyRecord* a = FindBody(joint.GetGameObject());
  Rigidbody* connected = joint.connectedBody.Get();
  // A connected body outside the world has no record, which differs from no connected body at all:
  // the first waits, the second ties the joint to the world.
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
  // No constraint without an own body, between a body and itself, or while the connected body is
  // out of the world. As `constraint` stays empty, each later step tries again.
  if (!a || a == b || (connected && !b)) return;

  const Transform& t = joint.GetTransform();
  const btTransform frame(ToBullet(glm::normalize(t.Rotation())), ToBullet(t.TransformPoint(joint.anchor)));
  btRigidBody& bodyA = *a->body;
  btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
  // Both bodies get the same world frame in their own coordinates, which makes their present
  // relative pose the rest pose. The fixed body stands for the world, so its side takes the frame
  // as it is.
  const btTransform inA = bodyA.getWorldTransform().inverse() * frame;
  const btTransform inB = b ? bodyB.getWorldTransform().inverse() * frame : frame;
  if (joint.GetKind() == Joint::Kind::Character) {
    auto cone = std::make_unique<btConeTwistConstraint>(bodyA, bodyB, inA, inB);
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
  // Counted before UpdateBodyInWorld, so that a kinematic body is in Bullet by the time the
  // constraint is added.
  ++a->jointRefs;
  UpdateBodyInWorld(*a);
  if (b) {
    ++b->jointRefs;
    UpdateBodyInWorld(*b);
  }
  // The second argument turns off collisions between the two bodies, which PairWanted reads back
  // through checkCollideWith.
  world->addConstraint(j.constraint.get(), b != nullptr);
}

void WorldState::DropConstraint(JointRecord& j) {
  if (!j.constraint) return;
  // Removed from Bullet before it is freed, and before the lower counts below may take its bodies
  // out of the world.
  world->removeConstraint(j.constraint.get());
  j.constraint.reset();
  for (BodyRecord* b : {j.a, j.b})
    if (b) {
      --b->jointRefs;
      UpdateBodyInWorld(*b);
    }
  j.a = j.b = nullptr;
}

void WorldState::DropConstraintsOf(BodyRecord& b) {
  for (auto& j : joints)
    if (j->a == &b || j->b == &b) DropConstraint(*j);
}

// ---- the step ---------------------------------------------------------------------------------

void WorldState::Step(float dt) {
  // Written this way round so that NaN is refused along with zero and negative steps.
  if (!(dt > 0)) return;
  // Records removed before this step are freed at its end, once the pair lists have been renewed.
  // Those removed by this step's calls gather in `graveyard` and wait for the end of the next one,
  // because `previousPairs` may still name them.
  freeing.swap(graveyard);
  dynamicCount = 0;
  for (size_t i = 0; i < bodies.size(); ++i) {
    SyncBody(*bodies[i], dt);
    dynamicCount += bodies[i]->dynamic;
  }
  // Bodies come before colliders, whose placement depends on the body's mode, and joints last, as
  // they read the synced poses.
  for (size_t i = 0; i < colliders.size(); ++i) SyncCollider(*colliders[i], dt);
  attachmentsDirty = false;
  for (size_t i = 0; i < joints.size(); ++i) SyncJoint(*joints[i]);

  // Trigger contacts that will be looked at again start from scratch, so no stale point outlives
  // an overlap.
  const uint64_t pass = dispatcher->pass;
  for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    if (m->getNumContacts() > 0 && (!a->hasContactResponse() || !b->hasContactResponse()) &&
        (ChangedSinceLastPass(a, pass) || ChangedSinceLastPass(b, pass)))
      m->clearManifold();
  }
  // Without dynamic bodies there is nothing to simulate: finding the contacts is the whole step.
  if (dynamicCount > 0) {
    // With no substeps allowed Bullet makes exactly one step of length dt and keeps no rest for
    // later.
    world->stepSimulation(dt, 0, dt);
  } else {
    world->performDiscreteCollisionDetection();
  }
  // Raised between detection and delivery: marks set before it run out, while a collider that
  // joins during the calls is marked for the next step.
  ++dispatcher->pass;
  WriteBack();
  GatherContacts();
  DeliverContacts();
  freeing.clear();
}

void WorldState::WriteBack() {
  // Parents first, so a child body's world pose is not moved again by its parent's.
  writeOrder.clear();
  for (auto& b : bodies)
    if (b->dynamic) {
      int depth = 0;
      for (const Transform* t = b->object->GetTransform().Parent(); t; t = t->Parent()) ++depth;
      writeOrder.push_back({depth, b.get()});
    }
  std::sort(writeOrder.begin(), writeOrder.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : x.second->slot < y.second->slot;
  });
  for (auto& [depth, b] : writeOrder) {
    const btTransform& pose = b->body->getWorldTransform();
    // Poses are written before contacts are delivered, so the calls see objects where the step
    // left them.
    b->pose = pose;
    b->object->GetTransform().SetPositionAndRotation(ToVec3(pose.getOrigin()), ToQuat(pose.getRotation()));
  }
  // A second loop because writing one body can also change the stamp of another below it. Taken
  // after all writes, the stamps differ at the next sync only if something else moved the body.
  for (auto& [depth, b] : writeOrder) b->stamp = b->object->GetTransform().ChangeStamp();
}

namespace {

// Velocities from before the step: a dynamic body's saved one, or the one SyncCollider gave a
// solid on a kinematic body. All others count as still.
btVector3 VelocityOf(const ColliderRecord& r) {
  if (r.InCompound()) return r.body->stepVelocity;
  if (r.moving) return r.standalone->getLinearVelocity();
  return btVector3(0, 0, 0);
}

void AddPair(std::vector<ContactPair>& pairs, std::vector<CollisionDetail>& details, ColliderRecord* a,
             ColliderRecord* b, const btManifoldPoint& point) {
  if (!a || !b || a == b) return;
  const bool trigger = a->isTrigger || b->isTrigger;
  // Solids are let in up to the wider distance; DeliverContacts then lets such a pair last but not
  // begin. At least one solid must be in a compound, which means on a dynamic body.
  if (trigger ? point.getDistance() > kTouchDistance
              : (point.getDistance() > kKeepTouchingDistance || (!a->InCompound() && !b->InCompound())))
    return;
  // One fixed order gives a pair the same key whichever way Bullet lists it. The velocities below
  // are read after the swap, so they match their sides.
  if (b->order < a->order) std::swap(a, b);
  int detail = -1;
  if (!trigger) {
    detail = static_cast<int>(details.size());
    details.push_back({point.getPositionWorldOnB(), VelocityOf(*a), VelocityOf(*b)});
  }
  // The trigger flag is part of the key: order 7 becomes 14 for a solid pair and 15 for a trigger
  // pair, so a switched flag ends one pair and begins another. Sorting moves pairs but not
  // details, hence the index.
  pairs.push_back({a->order, b->order * 2 + trigger, a, b, point.getDistance(), detail});
}

bool Before(const ContactPair& x, const ContactPair& y) {
  return x.orderA != y.orderA ? x.orderA < y.orderA : x.orderB < y.orderB;
}
bool Same(const ContactPair& x, const ContactPair& y) { return x.orderA == y.orderA && x.orderB == y.orderB; }

}  // namespace

void WorldState::GatherContacts() {
  pairs.clear();
  details.clear();
  for (int i = 0, n = dispatcher->getNumManifolds(); i < n; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const int count = m->getNumContacts();
    if (count == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (o0->getUserIndex() == kColliderTag && o1->getUserIndex() == kColliderTag) {
      // Two plain colliders: one pair, named by its deepest point.
      int deepest = 0;
      for (int p = 1; p < count; ++p)
        if (m->getContactPoint(p).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = p;
      AddPair(pairs, details, ResolveCollider(o0, -1), ResolveCollider(o1, -1), m->getContactPoint(deepest));
      continue;
    }
    // Each point may belong to another child of a compound, so each one is resolved for itself.
    for (int p = 0; p < count; ++p) {
      const btManifoldPoint& point = m->getContactPoint(p);
      AddPair(pairs, details, ResolveCollider(o0, point.m_index0), ResolveCollider(o1, point.m_index1), point);
    }
  }
  std::sort(pairs.begin(), pairs.end(), Before);
  // Children of a compound may name the same pair more than once: keep its deepest point.
  size_t kept = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (kept > 0 && Same(pairs[kept - 1], pairs[i])) {
      // A smaller distance is deeper, and negative means overlap: of -0.01 and 0.002 the first is
      // kept. Sorting has put equal pairs side by side.
      if (pairs[i].distance < pairs[kept - 1].distance) pairs[kept - 1] = pairs[i];
    } else {
      pairs[kept++] = pairs[i];
    }
  }
  pairs.resize(kept);
}

namespace {

enum class Call { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter };

// Tells both sides of a pair, on their objects and their bodies' objects, each object once.
void Notify(const ContactPair& pair, const CollisionDetail* detail, Call call) {
  struct Target {
    GameObject* object;
    const ColliderRecord* self;
    const ColliderRecord* other;
    btVector3 selfVelocity, otherVelocity;
  };
  // Four is the most there can be: each collider's object and each body's object. When a body sits
  // on the collider's own object, `add` drops the repeat.
  Target targets[4];
  int count = 0;
  auto add = [&](GameObject* object, const ColliderRecord* self, const ColliderRecord* other, const btVector3& v,
                 const btVector3& ov) {
    if (!object) return;
    for (int i = 0; i < count; ++i)
      if (targets[i].object == object) return;
    targets[count++] = {object, self, other, v, ov};
  };
  const ColliderRecord* a = pair.a;
  const ColliderRecord* b = pair.b;
  const btVector3 still(0, 0, 0);
  const btVector3& va = detail ? detail->velocityA : still;
  const btVector3& vb = detail ? detail->velocityB : still;
  add(a->object, a, b, va, vb);
  add(a->body ? a->body->object : nullptr, a, b, va, vb);
  add(b->object, b, a, vb, va);
  add(b->body ? b->body->object : nullptr, b, a, vb, va);

  for (int i = 0; i < count; ++i) {
    const Target& target = targets[i];
    const auto& components = target.object->Components();
    // A call may add components; those wait for the next contact.
    const size_t n = components.size();
    // Checked against the current size as well, since a call may also remove components.
    for (size_t k = 0; k < n && k < components.size(); ++k) {
      // A call may take either collider out of the world: the pair is then over.
      if (pair.a->gone || pair.b->gone) return;
      Component& component = *components[k];
      if (!component.IsActiveAndEnabled()) continue;
      Collider* other = target.other->collider;
      switch (call) {
        case Call::TriggerEnter: component.OnTriggerEnter(other); break;
        case Call::TriggerStay: component.OnTriggerStay(other); break;
        case Call::TriggerExit: component.OnTriggerExit(other); break;
        case Call::CollisionEnter: {
          Collision collision;
          collision.collider = other;
          collision.gameObject = target.other->object;
          collision.relativeVelocity = ToVec3(target.otherVelocity - target.selfVelocity);
          collision.point = ToVec3(detail->point);
          component.OnCollisionEnter(collision);
          break;
        }
      }
    }
  }
}

}  // namespace

void WorldState::DeliverContacts() {
  // Both lists are sorted by collider order: one merge walk finds what began, lasts and ended.
  const size_t n = pairs.size(), m = previousPairs.size();
  size_t i = 0, j = 0, kept = 0;
  while (i < n || j < m) {
    // A previous pair that sorts before the next current one has no match. With 1-2 and 1-5 before
    // and only 1-5 now, 1-2 has ended and 1-5 lasts.
    const bool ended = i == n || (j < m && Before(previousPairs[j], pairs[i]));
    if (ended) {
      const ContactPair& gone = previousPairs[j++];
      // Solid pairs end silently, and so does a trigger pair when one of its colliders has left
      // the world.
      if (gone.Trigger() && !gone.a->gone && !gone.b->gone) Notify(gone, nullptr, Call::TriggerExit);
      continue;
    }
    const ContactPair pair = pairs[i++];
    const bool same = j < m && Same(previousPairs[j], pair);
    // Same colliders, same records: a collider that left and came back begins anew.
    const bool lasting = same && previousPairs[j].a == pair.a && previousPairs[j].b == pair.b;
    if (same) ++j;
    // At 0.005 apart a known solid pair goes on, but a new one is dropped. It is not kept either,
    // so it can still begin once it comes within the touch distance.
    if (!lasting && pair.distance > kTouchDistance) continue;
    pairs[kept++] = pair;
    if (lasting) {
      if (pair.Trigger()) Notify(pair, nullptr, Call::TriggerStay);
    } else if (pair.Trigger()) {
      Notify(pair, nullptr, Call::TriggerEnter);
    } else {
      Notify(pair, &details[static_cast<size_t>(pair.detail)], Call::CollisionEnter);
    }
  }
  pairs.resize(kept);
  // The kept pairs become the next step's comparison; the old list is cleared by GatherContacts.
  previousPairs.swap(pairs);
}

}  // namespace physics_detail
void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  // Layers outside 0 to 31 are ignored, as they have no row or bit in the table.
  if (layerA < 0 || layerB < 0 || layerA >= 32 || layerB >= 32) return;
  // Written in both directions, so PairWanted needs to look at one side only.
  auto set = [ignore](int a, int b) {
    if (ignore) {
      g_ignoredLayers[a] |= 1u << b;
    } else {
      g_ignoredLayers[a] &= ~(1u << b);
    }
  };
  set(layerA, layerB);
  set(layerB, layerA);
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
  if (layerA < 0 || layerB < 0 || layerA >= 32 || layerB >= 32) return false;
  return g_ignoredLayers[layerA] >> layerB & 1u;
}

}  // namespace engine
