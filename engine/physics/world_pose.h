#pragma once
// Where an object and its colliders stand, read from the transforms: shared by placing colliders
// in Bullet, joining the world and keeping it in step with the scene.

#include <array>
#include <cstdint>

#include "engine/physics/world_state.h"

namespace engine::physics_detail {

inline constexpr float kPoseTolerance = 1e-5f;

// Where a point in an object's local space lies in the world, with the object's world rotation
// and scale: one walk up the hierarchy, the same result as the transform's matrices.
struct Placement {
  Vec3 point;
  Quat rotation;
  Vec3 scale;
};

inline Placement PlacementOf(const Transform& t, Vec3 localPoint) {
  Placement p{localPoint, Quat(1, 0, 0, 0), Vec3(1.0f)};
  for (const Transform* x = &t; x; x = x->Parent()) {
    p.point = x->LocalPosition() + x->LocalRotation() * (x->LocalScale() * p.point);
    p.rotation = x->LocalRotation() * p.rotation;
    p.scale *= x->LocalScale();
  }
  return p;
}

inline btTransform PoseOf(const Transform& t) {
  const Placement p = PlacementOf(t, Vec3(0.0f));
  return btTransform(ToBullet(p.rotation), ToBullet(p.point));
}

inline bool Near(const btTransform& a, const btTransform& b) {
  return (a.getOrigin() - b.getOrigin()).length2() < kPoseTolerance * kPoseTolerance &&
         std::abs(a.getRotation().dot(b.getRotation())) > 1 - kPoseTolerance;
}

// Identity of the chain of ancestors, compared between steps to notice reparenting.
inline uint64_t ChainOf(const Transform& t) {
  uint64_t h = 1469598103934665603ull;
  for (const Transform* p = t.Parent(); p; p = p->Parent())
    h = (h ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))) * 1099511628211ull;
  return h;
}

inline std::array<float, 4> ParamsOf(const Collider& c) {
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

}  // namespace engine::physics_detail
