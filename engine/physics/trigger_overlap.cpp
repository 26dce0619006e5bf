// Overlap tests for pairs with a trigger. A trigger only needs to know whether two shapes touch,
// not the contact set Bullet builds for shapes that push each other: two boxes get a
// separating-axis test, a sphere and a box the distance to the box, and pairs with a capsule a
// plain distance query that skips the costly penetration depth. Two spheres keep Bullet's own
// test, which is already exact and cheap.

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <cmath>
#include <new>

#include "engine/physics/world_state.h"

namespace engine::physics_detail {

namespace {

// Largest separation of two boxes over the 15 separating axes, or the first positive one found:
// <= 0 while they overlap.
btScalar BoxSeparation(const btVector3& a, const btTransform& ta, const btVector3& b, const btTransform& tb) {
  const btMatrix3x3& basisA = ta.getBasis();
  const btMatrix3x3 r = basisA.transposeTimes(tb.getBasis());  // B's axes in A's frame
  const btVector3 d = tb.getOrigin() - ta.getOrigin();
  const btVector3 t(basisA.tdotx(d), basisA.tdoty(d), basisA.tdotz(d));
  btMatrix3x3 absR;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) absR[i][j] = std::abs(r[i][j]) + btScalar(1e-6);

  btScalar best = -BT_LARGE_FLOAT;
  for (int i = 0; i < 3; ++i) {
    best = std::max(best, std::abs(t[i]) - a[i] - (b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2]));
    if (best > 0) return best;
  }
  for (int j = 0; j < 3; ++j) {
    const btScalar tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    best = std::max(best, std::abs(tj) - b[j] - (a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j]));
    if (best > 0) return best;
  }
  // Edge-edge axes A_i x B_j; nearly parallel edges give no new axis.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const btScalar length = std::sqrt(std::max(btScalar(0), btScalar(1) - r[i][j] * r[i][j]));
      if (length < btScalar(1e-5)) continue;
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
      const btScalar rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
      best = std::max(best, (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) - ra - rb) / length);
      if (best > 0) return best;
    }
  }
  return best;
}

// Distance from a sphere to a box, negative when the sphere's centre is inside.
btScalar SphereBoxDistance(const btSphereShape& sphere, const btTransform& ts, const btBoxShape& box,
                           const btTransform& tb) {
  const btVector3 half = box.getHalfExtentsWithMargin();
  const btVector3 p = tb.invXform(ts.getOrigin());
  const btVector3 outside(std::max(std::abs(p.x()) - half.x(), btScalar(0)), std::max(std::abs(p.y()) - half.y(), btScalar(0)),
                          std::max(std::abs(p.z()) - half.z(), btScalar(0)));
  if (outside.isZero()) return -sphere.getRadius();
  return outside.length() - sphere.getRadius();
}

// Distance between two convex shapes, negative when they overlap (only its sign is exact then).
btScalar ConvexDistance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
  btGjkEpaSolver2::sResults result;
  const btScalar margins = a.getMargin() + b.getMargin();
  // The query works on the shapes without their margins (a capsule's is its radius).
  if (btGjkEpaSolver2::Distance(&a, ta, &b, tb, tb.getOrigin() - ta.getOrigin(), result))
    return result.distance - margins;
  return result.status == btGjkEpaSolver2::sResults::Penetrating ? -margins : 0;
}

class TriggerOverlap : public btCollisionAlgorithm {
 public:
  TriggerOverlap(const btCollisionAlgorithmConstructionInfo& info, const btCollisionObjectWrapper* a,
                 const btCollisionObjectWrapper* b)
      : btCollisionAlgorithm(info), manifold_(info.m_manifold) {
    // Inside a compound the manifold is shared with the other children; otherwise it is ours.
    if (!manifold_) {
      manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
      owned_ = true;
    }
  }
  ~TriggerOverlap() override {
    if (owned_) m_dispatcher->releaseManifold(manifold_);
  }

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo&,
                        btManifoldResult* result) override {
    result->setPersistentManifold(manifold_);
    const btCollisionShape* shapeA = a->getCollisionShape();
    const btCollisionShape* shapeB = b->getCollisionShape();
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    const int typeA = shapeA->getShapeType(), typeB = shapeB->getShapeType();
    btScalar distance;
    if (typeA == BOX_SHAPE_PROXYTYPE && typeB == BOX_SHAPE_PROXYTYPE) {
      distance = BoxSeparation(static_cast<const btBoxShape*>(shapeA)->getHalfExtentsWithMargin(), ta,
                               static_cast<const btBoxShape*>(shapeB)->getHalfExtentsWithMargin(), tb);
    } else if (typeA == SPHERE_SHAPE_PROXYTYPE && typeB == BOX_SHAPE_PROXYTYPE) {
      distance = SphereBoxDistance(*static_cast<const btSphereShape*>(shapeA), ta, *static_cast<const btBoxShape*>(shapeB), tb);
    } else if (typeA == BOX_SHAPE_PROXYTYPE && typeB == SPHERE_SHAPE_PROXYTYPE) {
      distance = SphereBoxDistance(*static_cast<const btSphereShape*>(shapeB), tb, *static_cast<const btBoxShape*>(shapeA), ta);
    } else {
      distance = ConvexDistance(*static_cast<const btConvexShape*>(shapeA), ta,
                                *static_cast<const btConvexShape*>(shapeB), tb);
    }
    if (distance > 0) return;
    // Only the touch matters to a trigger: the point and normal are rough.
    const btVector3 between = tb.getOrigin() - ta.getOrigin();
    const btVector3 normal = between.fuzzyZero() ? btVector3(0, 1, 0) : -between.normalized();
    result->addContactPoint(normal, (ta.getOrigin() + tb.getOrigin()) * btScalar(0.5), distance);
  }
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (owned_) manifolds.push_back(manifold_);
  }

 private:
  btPersistentManifold* manifold_;
  bool owned_ = false;
};

struct TriggerOverlapCreateFunc : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithmCreateFunc* solid = nullptr;  // Bullet's own, for shapes that push each other
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& info,
                                                 const btCollisionObjectWrapper* a,
                                                 const btCollisionObjectWrapper* b) override {
    if (a->getCollisionObject()->hasContactResponse() && b->getCollisionObject()->hasContactResponse())
      return solid->CreateCollisionAlgorithm(info, a, b);
    void* memory = info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerOverlap));
    return new (memory) TriggerOverlap(info, a, b);
  }
};

}  // namespace

void RegisterTriggerOverlaps(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration,
                             std::vector<std::unique_ptr<btCollisionAlgorithmCreateFunc>>& funcs) {
  const int pairs[][2] = {
      {BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},         {SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
      {BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE},      {BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
      {CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},     {SPHERE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
      {CAPSULE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE},  {CAPSULE_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE}};
  for (auto [first, second] : pairs) {
    auto func = std::make_unique<TriggerOverlapCreateFunc>();
    func->solid = configuration.getCollisionAlgorithmCreateFunc(first, second);
    dispatcher.registerCollisionCreateFunc(first, second, func.get());
    funcs.push_back(std::move(func));
  }
}

}  // namespace engine::physics_detail
