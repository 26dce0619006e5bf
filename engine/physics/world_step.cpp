// The physics step: the sync, Bullet's simulation (or only its contact search), then dynamic
// bodies written back to their transforms and the contacts handed on.

#include <algorithm>

#include "engine/physics/world_state.h"

namespace engine::physics_detail {

// ---- the step ---------------------------------------------------------------------------------

void WorldState::Step(float dt) {
  if (!(dt > 0)) return;
  freeing.swap(graveyard);
  dynamicCount = 0;
  for (size_t i = 0; i < bodies.size(); ++i) {
    SyncBody(*bodies[i], dt);
    dynamicCount += bodies[i]->dynamic;
  }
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
    world->stepSimulation(dt, 0, dt);
  } else {
    world->performDiscreteCollisionDetection();
  }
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
    b->pose = pose;
    b->object->GetTransform().SetPositionAndRotation(ToVec3(pose.getOrigin()), ToQuat(pose.getRotation()));
  }
  for (auto& [depth, b] : writeOrder) b->stamp = b->object->GetTransform().ChangeStamp();
}

}  // namespace engine::physics_detail
