// Ray and overlap queries against the world as of its last step.

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/world_state.h"

namespace engine {

using namespace physics_detail;

namespace {

constexpr float kTouchDistance = 1e-3f;
constexpr float kMaxRayLength = 1e6f;
const btVector3 kDefaultGravity(0, -9.81f, 0);

bool OnLayer(const ColliderRecord& r, int layerMask) {
  const int layer = r.object->Layer();
  return layer >= 0 && layer < 32 && ((static_cast<unsigned>(layerMask) >> layer) & 1u);
}

// Whether a query may look at this Bullet object at all (its colliders are tested one by one).
bool MayHold(const btBroadphaseProxy* proxy, int layerMask) {
  const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  switch (o->getUserIndex()) {
    case kColliderTag: return OnLayer(*static_cast<const ColliderRecord*>(o->getUserPointer()), layerMask);
    case kBodyTag: return !static_cast<const BodyRecord*>(o->getUserPointer())->children.empty();
    default: return false;
  }
}

// Bullet's convex cast finds no hit on a shape that holds the ray's origin, as the game expects.
struct NearestRay : btCollisionWorld::RayResultCallback {
  int layerMask;
  bool hitTriggers;
  const ColliderRecord* nearest = nullptr;
  btVector3 normal{0, 0, 0};

  bool Accepts(const ColliderRecord& r) const { return (hitTriggers || !r.isTrigger) && OnLayer(r, layerMask); }
  bool needsCollision(btBroadphaseProxy* proxy) const override { return MayHold(proxy, layerMask); }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
    const ColliderRecord* r = ResolveCollider(result.m_collisionObject, child);
    // A rejected hit leaves the search distance as it was, so farther colliders still count.
    if (!r || !Accepts(*r)) return m_closestHitFraction;
    m_closestHitFraction = result.m_hitFraction;
    m_collisionObject = result.m_collisionObject;
    nearest = r;
    normal = normalInWorldSpace ? result.m_hitNormalLocal
                                : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    return result.m_hitFraction;
  }
};

struct Touching : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe = nullptr;
  int layerMask = kAllLayers;
  std::vector<const ColliderRecord*> found;

  bool needsCollision(btBroadphaseProxy* proxy) const override { return MayHold(proxy, layerMask); }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    if (point.getDistance() > kTouchDistance) return 0;
    const bool probeFirst = w0->getCollisionObject() == probe;
    const ColliderRecord* r = ResolveCollider(probeFirst ? w1->getCollisionObject() : w0->getCollisionObject(),
                                              probeFirst ? index1 : index0);
    if (r && OnLayer(*r, layerMask) && std::find(found.begin(), found.end(), r) == found.end()) found.push_back(r);
    return 0;
  }
};

}  // namespace

namespace physics_detail {

bool WorldState::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, int layerMask,
                         bool hitTriggers) {
  const float length = glm::length(direction);
  if (!(length > 0) || !(maxDistance > 0)) return false;
  const float distance = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = ToBullet(origin);
  const btVector3 to = ToBullet(origin + direction / length * distance);
  NearestRay ray;
  ray.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  ray.layerMask = layerMask;
  ray.hitTriggers = hitTriggers;
  world->rayTest(from, to, ray);
  if (!ray.nearest) return false;
  if (hit) {
    const ColliderRecord& r = *ray.nearest;
    hit->collider = r.collider;
    hit->distance = ray.m_closestHitFraction * distance;
    hit->point = ToVec3(from.lerp(to, ray.m_closestHitFraction));
    hit->normal = ray.normal.fuzzyZero() ? Vec3(0.0f) : ToVec3(ray.normal.normalized());
    hit->transform = &(r.body ? r.body->object : r.object)->GetTransform();
  }
  return true;
}

std::vector<Collider*> WorldState::OverlapSphere(Vec3 center, float radius, int layerMask) {
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBullet(center)));
  Touching touching;
  touching.probe = &probe;
  touching.layerMask = layerMask;
  world->contactTest(&probe, touching);
  std::sort(touching.found.begin(), touching.found.end(),
            [](const ColliderRecord* x, const ColliderRecord* y) { return x->order < y->order; });
  std::vector<Collider*> colliders;
  colliders.reserve(touching.found.size());
  for (const ColliderRecord* r : touching.found) colliders.push_back(r->collider);
  return colliders;
}

}  // namespace physics_detail

// ---- Physics ----------------------------------------------------------------------------------

bool Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, int layerMask, bool hitTriggers) {
  PhysicsWorld* world = PhysicsWorld::Current();
  return world && world->state_->Raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers);
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, int layerMask) {
  PhysicsWorld* world = PhysicsWorld::Current();
  return world ? world->state_->OverlapSphere(center, radius, layerMask) : std::vector<Collider*>{};
}

Vec3 Physics::Gravity() {
  PhysicsWorld* world = PhysicsWorld::Current();
  return ToVec3(world ? world->state_->gravity : kDefaultGravity);
}

void Physics::SetGravity(Vec3 gravity) {
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->state_->SetGravity(ToBullet(gravity));
}

}  // namespace engine
