// Which pairs of Bullet objects meet: the layer collision matrix, the groups of one body, triggers
// and jointed bodies; and which pairs must be looked at again in a contact pass.

#include "engine/physics/world_state.h"

namespace engine {

using namespace physics_detail;

namespace {

// Layer pairs that never meet, one bit per layer (the project's layer collision matrix).
uint32_t g_ignoredLayers[32] = {};

struct PairInfo {
  int layer = -1;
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

GameObject* ColliderRecord::Group() const { return body ? body->object : object; }

bool PairWanted(const btCollisionObject* a, const btCollisionObject* b) {
  const PairInfo ia = InfoOf(a), ib = InfoOf(b);
  if (ia.query || ib.query) return true;
  if (ia.never || ib.never || ia.group == ib.group) return false;
  if (ia.layer >= 0 && ib.layer >= 0 && ia.layer < 32 && ib.layer < 32 && (g_ignoredLayers[ia.layer] >> ib.layer & 1u))
    return false;
  if (!ia.trigger && !ib.trigger && !ia.dynamic && !ib.dynamic) return false;
  // Jointed bodies leave each other alone, whichever of their colliders meet.
  if (ia.owner && ib.owner && (!ia.owner->checkCollideWith(ib.owner) || !ib.owner->checkCollideWith(ia.owner)))
    return false;
  return true;
}

bool ChangedSinceLastPass(const btCollisionObject* o, uint64_t pass) {
  switch (o->getUserIndex()) {
    case kColliderTag: return static_cast<const ColliderRecord*>(o->getUserPointer())->changedFor == pass;
    case kBodyTag: return static_cast<const BodyRecord*>(o->getUserPointer())->dynamic;
    default: return true;
  }
}

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
  return (ChangedSinceLastPass(a, pass) || ChangedSinceLastPass(b, pass)) && PairWanted(a, b);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  return PairWanted(static_cast<const btCollisionObject*>(a->m_clientObject),
                    static_cast<const btCollisionObject*>(b->m_clientObject));
}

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

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (layerA < 0 || layerB < 0 || layerA >= 32 || layerB >= 32) return;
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
