// Ray and overlap queries against the world as of its last step. Bullet's broadphase finds the
// candidates; boxes, spheres and capsules are then tested exactly here, which is much cheaper
// than Bullet's general convex casts.

#include <algorithm>
#include <cmath>

#include "engine/physics/world_state.h"

namespace engine {

using namespace physics_detail;

namespace {

// Slack added to the radius in the sphere overlap test, so a collider that just touches the sphere
// isn't lost to rounding.
constexpr float kTouchDistance = 1e-3f;
// Upper bound for a ray's length. An infinite maxDistance is cut to this, which keeps the end
// point and the hit fractions finite.
constexpr float kMaxRayLength = 1e6f;
const btVector3 kDefaultGravity(0, -9.81f, 0);

// The range check has to come before the shift, because shifting by a negative count or by 32 or
// more is undefined. The unsigned cast keeps bit 31 usable. A mask of 5 accepts layers 0 and 2,
// and -1 accepts 0 to 31.
bool OnLayer(const ColliderRecord& r, int layerMask) {
  const int layer = r.object->Layer();
  return layer >= 0 && layer < 32 && ((static_cast<unsigned>(layerMask) >> layer) & 1u);
}

btTransform WorldPoseOf(const ColliderRecord& r) {
  // A compound child has no world transform of its own here, so its pose is the body's pose
  // followed by the child's offset within the body.
  if (r.InCompound()) return r.body->body->getWorldTransform() * r.local;
  return r.standalone->getWorldTransform();
}

// Calls `fn` for each collider a broadphase proxy holds: its own, or the children of a body.
template <class F>
void ForEachCollider(const btBroadphaseProxy* proxy, F&& fn) {
  const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
  // The user index says which type the user pointer holds, so it must be checked before the cast.
  // Objects with any other tag are skipped.
  if (o->getUserIndex() == kColliderTag) {
    fn(*static_cast<const ColliderRecord*>(o->getUserPointer()));
  } else if (o->getUserIndex() == kBodyTag) {
    for (const ColliderRecord* child : static_cast<const BodyRecord*>(o->getUserPointer())->children) fn(*child);
  }
}

// Entry of the segment p + t d, t in [0, 1], into a sphere at the local origin.
bool RaySphere(const btVector3& p, const btVector3& d, btScalar radius, btScalar& t) {
  // Solves a t² + 2 b t + c = 0 and takes the smaller root, the entry. With p = (-3,0,0), d =
  // (4,0,0) and radius 1: b = -12, c = 8, a = 16, disc = 16, so t = (12 - 4) / 16 = 0.5, at x =
  // -1.
  const btScalar b = p.dot(d);
  const btScalar c = p.length2() - radius * radius;
  const btScalar a = d.length2();
  const btScalar disc = b * b - a * c;
  // c < 0 means the start is inside the sphere, disc < 0 that the line misses it, and a <= 0 that
  // the segment has no length, which would otherwise divide by zero.
  if (c < 0 || disc < 0 || a <= 0) return false;
  t = (-b - std::sqrt(disc)) / a;
  return t >= 0 && t <= 1;
}

// Where the segment from + t delta (t in [0, 1]) enters the collider, with the surface normal;
// false when it misses or starts inside.
bool RayCollider(const ColliderRecord& r, const btVector3& from, const btVector3& delta, btScalar& t, btVector3& normal) {
  const btTransform pose = WorldPoseOf(r);
  const btMatrix3x3& basis = pose.getBasis();
  const btVector3 p = pose.invXform(from);
  // Rotates the delta into local space without translating it. Its length is kept, so a t found
  // locally is valid along the world segment too.
  const btVector3 d(basis.tdotx(delta), basis.tdoty(delta), basis.tdotz(delta));
  const Vec3& dims = r.scaledDims;
  btVector3 n(0, 0, 0);
  switch (r.collider->GetShape()) {
    case Collider::Shape::Box: {
      // Slab test: the segment is inside the box between the latest entry and the earliest exit
      // over the three axes. With half extents of 1, p = (-3,0.5,0) and d = (4,0,0), x gives enter
      // 0.5 and exit 1, while y and z add no limit.
      btScalar enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
      for (int i = 0; i < 3; ++i) {
        const btScalar half = dims[i];
        // A segment parallel to this pair of faces never crosses them, so it either misses
        // outright or leaves the interval alone. This also avoids dividing by almost zero.
        if (std::abs(d[i]) < btScalar(1e-12)) {
          if (std::abs(p[i]) > half) return false;
          continue;
        }
        btScalar near = (-half - p[i]) / d[i], far = (half - p[i]) / d[i];
        if (near > far) std::swap(near, far);
        if (near > enter) {
          enter = near;
          n.setZero();
          // The axis entered last is the face that is hit, and its normal points against the
          // direction of travel.
          n[i] = d[i] > 0 ? -1 : 1;
        }
        exit = std::min(exit, far);
      }
      // Rejects a miss, a box that is behind or around the start, and one beyond the segment's
      // end.
      if (enter > exit || enter < 0 || enter > 1) return false;
      t = enter;
      break;
    }
    case Collider::Shape::Sphere:
      if (!RaySphere(p, d, dims.x, t)) return false;
      n = (p + d * t).normalized();
      break;
    case Collider::Shape::Capsule: {
      // For a capsule, dims holds the radius in x, half the distance between the end sphere
      // centres in y, and the index of the long axis in z.
      const int axis = static_cast<int>(dims.z);
      const btScalar radius = dims.x, halfHeight = dims.y;
      btVector3 onAxis(0, 0, 0);
      onAxis[axis] = btClamped(p[axis], -halfHeight, halfHeight);
      if ((p - onAxis).length2() < radius * radius) return false;  // starts inside
      bool found = false;
      // Above the valid range of 0 to 1, so the first accepted entry replaces it.
      btScalar best = 2;
      // The side, then the two end spheres; the first entry into any of them enters the capsule.
      btVector3 p2 = p, d2 = d;
      // Dropping the axis component turns the infinite cylinder into a circle test. A segment
      // along the axis leaves d2 at zero, which RaySphere rejects, so only the ends can then be
      // hit.
      p2[axis] = 0;
      d2[axis] = 0;
      btScalar side;
      if (RaySphere(p2, d2, radius, side) && std::abs(p[axis] + d[axis] * side) <= halfHeight) {
        best = side;
        n = p2 + d2 * side;
        found = true;
      }
      for (btScalar end : {-halfHeight, halfHeight}) {
        btVector3 center(0, 0, 0);
        center[axis] = end;
        btScalar cap;
        if (RaySphere(p - center, d, radius, cap) && cap < best) {
          best = cap;
          n = p - center + d * cap;
          found = true;
        }
      }
      if (!found) return false;
      t = best;
      n.normalize();
      break;
    }
  }
  normal = basis * n;
  return true;
}

// Distance from a point to the collider's surface, negative inside.
btScalar PointDistance(const ColliderRecord& r, const btVector3& point) {
  const btVector3 p = WorldPoseOf(r).invXform(point);
  const Vec3& dims = r.scaledDims;
  switch (r.collider->GetShape()) {
    case Collider::Shape::Box: {
      const btVector3 q(std::abs(p.x()) - dims.x, std::abs(p.y()) - dims.y, std::abs(p.z()) - dims.z);
      const btVector3 outside(std::max(q.x(), btScalar(0)), std::max(q.y(), btScalar(0)), std::max(q.z(), btScalar(0)));
      // Outside, the first term is the distance to the nearest face, edge or corner and the second
      // is zero. Inside, the first is zero and the second is minus the depth to the closest face:
      // with half extents of 1, (2,0,0) gives 1 and (0.75,0,0) gives -0.25.
      return outside.length() + std::min(std::max(q.x(), std::max(q.y(), q.z())), btScalar(0));
    }
    case Collider::Shape::Sphere: return p.length() - dims.x;
    case Collider::Shape::Capsule: {
      const int axis = static_cast<int>(dims.z);
      btVector3 onAxis(0, 0, 0);
      onAxis[axis] = btClamped(p[axis], btScalar(-dims.y), btScalar(dims.y));
      return (p - onAxis).length() - dims.x;
    }
  }
  return BT_LARGE_FLOAT;
}

// Collects the closest hit while the broadphase reports candidates. `fraction` is the best t so
// far along `delta`, and `nearest` stays null until something is hit.
struct NearestRay : btBroadphaseRayCallback {
  btVector3 from, delta;
  int layerMask;
  bool hitTriggers;
  const ColliderRecord* nearest = nullptr;
  btScalar fraction = 1;
  btVector3 normal{0, 0, 0};

  NearestRay(const btVector3& origin, const btVector3& to, int mask, bool triggers)
      : from(origin), delta(to - origin), layerMask(mask), hitTriggers(triggers) {
    const btVector3 direction = delta.normalized();
    for (int i = 0; i < 3; ++i) {
      // Bullet's ray test reads these base fields, so they must be filled in before rayTest. A
      // zero component gets a huge inverse instead of a division by zero.
      m_rayDirectionInverse[i] = direction[i] == 0 ? BT_LARGE_FLOAT : 1 / direction[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    // The ray's length in world units, since the inverse direction above comes from a unit vector.
    m_lambda_max = direction.dot(delta);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    ForEachCollider(proxy, [this](const ColliderRecord& r) {
      if ((!hitTriggers && r.isTrigger) || !OnLayer(r, layerMask)) return;
      btScalar t;
      btVector3 n;
      // Equal distances go to the collider made first, whatever order the broadphase visits in.
      if (RayCollider(r, from, delta, t, n) && (t < fraction || (t == fraction && nearest && r.order < nearest->order))) {
        fraction = t;
        normal = n;
        nearest = &r;
      }
    });
    return true;
  }
};

// Gathers colliders in whatever order the broadphase visits them; OverlapSphere sorts them
// afterwards.
struct TouchingSphere : btBroadphaseAabbCallback {
  btVector3 center;
  btScalar radius;
  int layerMask;
  std::vector<const ColliderRecord*> found;

  bool process(const btBroadphaseProxy* proxy) override {
    ForEachCollider(proxy, [this](const ColliderRecord& r) {
      if (OnLayer(r, layerMask) && PointDistance(r, center) <= radius + kTouchDistance) found.push_back(&r);
    });
    return true;
  }
};

}  // namespace

namespace physics_detail {

bool WorldState::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, int layerMask,
                         bool hitTriggers) {
  const float length = glm::length(direction);
  // Written as negated comparisons so that NaN is rejected along with zero and negative values.
  if (!(length > 0) || !(maxDistance > 0)) return false;
  const float distance = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = ToBullet(origin);
  // Dividing by the length makes the distance independent of how long `direction` is: (0,0,2) with
  // a distance of 10 ends 10 units away.
  const btVector3 to = ToBullet(origin + direction / length * distance);
  NearestRay ray(from, to, layerMask, hitTriggers);
  broadphase->rayTest(from, to, ray);
  if (!ray.nearest) return false;
  // `hit` may be null when only a yes or no is wanted, and it is left untouched on a miss.
  if (hit) {
    const ColliderRecord& r = *ray.nearest;
    hit->collider = r.collider;
    hit->distance = ray.fraction * distance;
    hit->point = ToVec3(from.lerp(to, ray.fraction));
    hit->normal = ToVec3(ray.normal);
    // A collider that belongs to a body reports the transform of the body's object, not that of
    // its own object.
    hit->transform = &(r.body ? r.body->object : r.object)->GetTransform();
  }
  return true;
}

std::vector<Collider*> WorldState::OverlapSphere(Vec3 center, float radius, int layerMask) {
  TouchingSphere touching;
  touching.center = ToBullet(center);
  // A negative radius is treated as zero, which makes this a point query.
  touching.radius = std::max(radius, 0.0f);
  touching.layerMask = layerMask;
  const btVector3 reach(touching.radius, touching.radius, touching.radius);
  broadphase->aabbTest(touching.center - reach, touching.center + reach, touching);
  // Sorting by creation order makes the result independent of the broadphase's traversal.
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
  // Without a current world the ray simply misses.
  return world && world->state_->Raycast(origin, direction, maxDistance, hit, layerMask, hitTriggers);
}

std::vector<Collider*> Physics::OverlapSphere(Vec3 center, float radius, int layerMask) {
  PhysicsWorld* world = PhysicsWorld::Current();
  return world ? world->state_->OverlapSphere(center, radius, layerMask) : std::vector<Collider*>{};
}

Vec3 Physics::Gravity() {
  PhysicsWorld* world = PhysicsWorld::Current();
  // Falls back to the default when there is no current world, so callers still get a usable value.
  return ToVec3(world ? world->state_->gravity : kDefaultGravity);
}

void Physics::SetGravity(Vec3 gravity) {
  // Without a current world the value is dropped, not kept for a later one.
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->state_->SetGravity(ToBullet(gravity));
}

}  // namespace engine
