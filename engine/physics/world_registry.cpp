// Colliders, bodies and joints joining and leaving the world, and a scene's leaving with them.

#include <algorithm>

#include "engine/physics/world_pose.h"

namespace engine::physics_detail {

namespace {
// Takes the record at `slot` out of a list of records that know their slot, moving the last one
// into its place; hands the record back to the caller.
template <class Record>
std::unique_ptr<Record> TakeOut(std::vector<std::unique_ptr<Record>>& records, size_t slot) {
  std::unique_ptr<Record> owned = std::move(records[slot]);
  if (slot + 1 != records.size()) {
    records[slot] = std::move(records.back());
    records[slot]->slot = slot;
  }
  records.pop_back();
  return owned;
}
}  // namespace

// ---- joining and leaving ----------------------------------------------------------------------

void WorldState::AddCollider(Collider& collider) {
  if (collider.record_) return;
  auto owned = std::make_unique<ColliderRecord>();
  ColliderRecord& r = *owned;
  r.world = this;
  r.collider = &collider;
  r.object = &collider.GetGameObject();
  r.order = collider.order_;
  r.slot = colliders.size();
  r.isTrigger = collider.isTrigger;
  collider.record_ = &r;
  colliders.push_back(std::move(owned));

  const Transform& t = r.object->GetTransform();
  r.stamp = t.ChangeStamp();
  r.chain = ChainOf(t);
  r.params = ParamsOf(collider);
  r.center = collider.center;
  r.body = FindBody(*r.object);
  if (r.body) r.body->attached.push_back(&r);
  std::unique_ptr<btConvexInternalShape> fresh;
  FitShape(r, ComputePose(r), fresh);
  r.shape = std::move(fresh);
  Place(r);
}

void WorldState::RemoveCollider(Collider& collider) {
  ColliderRecord* r = collider.record_;
  if (!r) return;
  Unplace(*r);
  if (r->body) std::erase(r->body->attached, r);
  r->body = nullptr;
  r->standalone.reset();
  r->shape.reset();
  r->gone = true;
  r->collider = nullptr;
  collider.record_ = nullptr;
  std::unique_ptr<ColliderRecord> owned = TakeOut(colliders, r->slot);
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
  b.body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, b.compound.get()));
  b.body->setUserPointer(&b);
  b.body->setUserIndex(kBodyTag);
  rigidbody.record_ = &b;
  bodies.push_back(std::move(owned));
  bodiesByObject.emplace(b.object, &b);
  ApplyBodyMode(b);
  // Colliders on and below the object find their new body at the next step.
  attachmentsDirty = true;
}

void WorldState::RemoveBody(Rigidbody& rigidbody) {
  BodyRecord* b = rigidbody.record_;
  if (!b) return;
  if (b->dynamic) {
    rigidbody.velocity_ = ToVec3(b->body->getLinearVelocity());
    rigidbody.angularVelocity_ = ToVec3(b->body->getAngularVelocity());
  }
  DropConstraintsOf(*b);
  if (b->inWorld) world->removeRigidBody(b->body.get());
  b->inWorld = false;
  // Its colliders stand on their own until the next step finds them an outer body, if any.
  std::vector<ColliderRecord*> attached;
  attached.swap(b->attached);
  for (ColliderRecord* r : attached) {
    Unplace(*r);
    r->body = nullptr;
    Place(*r);
  }
  if (auto it = bodiesByObject.find(b->object); it != bodiesByObject.end() && it->second == b) bodiesByObject.erase(it);
  for (auto& other : bodies)
    if (other.get() != b && other->object == b->object) bodiesByObject.emplace(b->object, other.get());
  rigidbody.record_ = nullptr;
  std::unique_ptr<BodyRecord> owned = TakeOut(bodies, b->slot);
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
  TakeOut(joints, j->slot);
}

void WorldState::SceneUnloading(Scene& scene) {
  for (size_t i = joints.size(); i-- > 0;)
    if (&joints[i]->joint->GetGameObject().GetScene() == &scene) RemoveJoint(*joints[i]->joint);
  for (size_t i = colliders.size(); i-- > 0;)
    if (&colliders[i]->object->GetScene() == &scene) RemoveCollider(*colliders[i]->collider);
  for (size_t i = bodies.size(); i-- > 0;)
    if (&bodies[i]->object->GetScene() == &scene) RemoveBody(*bodies[i]->rigidbody);
}

}  // namespace engine::physics_detail
