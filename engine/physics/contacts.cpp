// Contacts after the step: Bullet's manifolds gathered into touching pairs, compared with the last
// step's, and the trigger and collision calls made on both sides.

#include <algorithm>

#include "engine/physics/world_state.h"

namespace engine::physics_detail {

namespace {

// Contact points at most this far apart count as touching.
constexpr float kTouchDistance = 1e-3f;
// A solid pair that touched keeps touching while its points stay this close (no flicker at rest).
constexpr float kKeepTouchingDistance = 1e-2f;

}  // namespace

namespace {

btVector3 VelocityOf(const ColliderRecord& r) {
  if (r.InCompound()) return r.body->stepVelocity;
  if (r.moving) return r.standalone->getLinearVelocity();
  return btVector3(0, 0, 0);
}

void AddPair(std::vector<ContactPair>& pairs, std::vector<CollisionDetail>& details, ColliderRecord* a,
             ColliderRecord* b, const btManifoldPoint& point) {
  if (!a || !b || a == b) return;
  const bool trigger = a->isTrigger || b->isTrigger;
  if (trigger ? point.getDistance() > kTouchDistance
              : (point.getDistance() > kKeepTouchingDistance || (!a->InCompound() && !b->InCompound())))
    return;
  if (b->order < a->order) std::swap(a, b);
  int detail = -1;
  if (!trigger) {
    detail = static_cast<int>(details.size());
    details.push_back({point.getPositionWorldOnB(), VelocityOf(*a), VelocityOf(*b)});
  }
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
    const bool ended = i == n || (j < m && Before(previousPairs[j], pairs[i]));
    if (ended) {
      const ContactPair& gone = previousPairs[j++];
      if (gone.Trigger() && !gone.a->gone && !gone.b->gone) Notify(gone, nullptr, Call::TriggerExit);
      continue;
    }
    const ContactPair pair = pairs[i++];
    const bool same = j < m && Same(previousPairs[j], pair);
    // Same colliders, same records: a collider that left and came back begins anew.
    const bool lasting = same && previousPairs[j].a == pair.a && previousPairs[j].b == pair.b;
    if (same) ++j;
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
  previousPairs.swap(pairs);
}


}  // namespace engine::physics_detail
