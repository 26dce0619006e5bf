#pragma once
// Physics as the game sees it: named layers, colliders, rigid bodies, joints, ray and overlap
// queries, and the world that steps them on Bullet once per fixed step.
//
// Contacts are delivered after each step, sorted by the creation order of the two colliders:
// - A trigger collider overlapping another active collider (trigger or solid, any body kind,
//   static ones included) gives OnTriggerEnter on the first step, OnTriggerStay on every later
//   step and OnTriggerExit on the first step without overlap.
// - Two solid colliders, at least one on a dynamic body, that start touching give OnCollisionEnter.
// - Both sides are told (each receives the other collider), on their own object and on the
//   object of their rigid body if that is another one; every object once per pair.
// - Colliders of the same rigid body, or of the same object when there is no body, never pair.
// - A pair ends without OnTriggerExit when one of its colliders leaves the world (disabled,
//   deactivated or destroyed); it begins again with OnTriggerEnter if the collider comes back.
//
// Queries (Raycast, OverlapSphere) see the world as of its last step, plus the colliders that
// joined since (at the pose they had when joining).

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

constexpr int kAllLayers = ~0;

// The fixed table of layer names; a layer mask has bit (1 << layer) set for every layer it takes.
struct LayerMask {
  static int NameToLayer(std::string_view name);  // -1 if unknown
  static std::string_view LayerToName(int layer);  // empty if unnamed
  static int GetMask(std::initializer_list<std::string_view> names);
};

class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct ColliderRecord;
struct BodyRecord;
struct JointRecord;
struct WorldState;
}  // namespace physics_detail

// ---------------------------------------------------------------------------------------------
// Collider: a shape on a scene object. It scales with the object's world scale, and belongs to
// the nearest rigid body on its object or an ancestor (static when there is none). Fields may
// change at any time; the world picks them up at its next step.
class Collider : public Component {
 public:
  enum class Shape : uint8_t { Box, Sphere, Capsule };

  bool isTrigger = false;
  Vec3 center{0.0f};

  ~Collider() override;
  Shape GetShape() const { return shape_; }
  // The enabled rigid body on this object or its nearest ancestor that has one.
  Rigidbody* AttachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  explicit Collider(Shape shape);

 private:
  friend struct physics_detail::WorldState;
  Shape shape_;
  uint64_t order_;  // creation order, which sorts pairs and contact calls
  physics_detail::ColliderRecord* record_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  BoxCollider() : Collider(Shape::Box) {}
  Vec3 size{1.0f, 1.0f, 1.0f};
};

class SphereCollider : public Collider {
 public:
  SphereCollider() : Collider(Shape::Sphere) {}
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  CapsuleCollider() : Collider(Shape::Capsule) {}
  float radius = 0.5f;
  float height = 2;   // end to end, caps included
  int direction = 1;  // axis of the height: 0 X, 1 Y, 2 Z
};

// ---------------------------------------------------------------------------------------------
// Rigidbody: makes its object and the colliders below it (down to the next body) one body.
// Dynamic bodies are moved by the simulation and write their pose back into the transform;
// kinematic ones follow their transform, as game code moves it.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

class Rigidbody : public Component {
 public:
  float mass = 1;
  bool isKinematic = false;
  bool useGravity = true;
  float drag = 0, angularDrag = 0.05f;

  ~Rigidbody() override;
  Vec3 Velocity() const;
  void SetVelocity(Vec3 velocity);
  Vec3 AngularVelocity() const;  // radians per second
  void SetAngularVelocity(Vec3 velocity);
  // Takes effect on dynamic bodies only; a Force or Acceleration acts over the next step.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 position, ForceMode mode = ForceMode::Force);
  // Applies at once, so a force added right after a switch to dynamic moves the body.
  void SetKinematic(bool kinematic);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend struct physics_detail::WorldState;
  Vec3 velocity_{0.0f}, angularVelocity_{0.0f};  // kept while the body is outside a world
  physics_detail::BodyRecord* record_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Joints tie the rigid body of their object to `connectedBody` (or to the world when it is
// unset) at `anchor`, a point in the joint object's local space. The bodies' relative pose when
// the joint is made is the rest pose; jointed bodies do not collide with each other.
class Joint : public Component {
 public:
  enum class Kind : uint8_t { Character, Fixed };

  Ref<Rigidbody> connectedBody;
  Vec3 anchor{0.0f};

  ~Joint() override;
  Kind GetKind() const { return kind_; }
  void OnEnable() override;
  void OnDisable() override;

 protected:
  explicit Joint(Kind kind) : kind_(kind) {}

 private:
  friend struct physics_detail::WorldState;
  Kind kind_;
  physics_detail::JointRecord* record_ = nullptr;
};

// A ball joint with limits: twist about the joint object's local X axis, swing away from it.
class CharacterJoint : public Joint {
 public:
  CharacterJoint() : Joint(Kind::Character) {}
  float swingLimit = 45, twistLimit = 30;  // degrees
};

class FixedJoint : public Joint {
 public:
  FixedJoint() : Joint(Kind::Fixed) {}
};

// ---------------------------------------------------------------------------------------------
// Queries.
struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0.0f}, normal{0.0f};
  float distance = 0;
  Transform* transform = nullptr;  // of the collider's rigid body if it has one, else of the collider
};

struct Collision {
  Collider* collider = nullptr;  // the other collider
  GameObject* gameObject = nullptr;  // the other collider's object
  Vec3 relativeVelocity{0.0f};  // the other side's velocity minus the receiver's, just before the step
  Vec3 point{0.0f};
};

struct Physics {
  // Nearest hit along the ray; colliders that contain the origin are not hit.
  static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit = nullptr,
                      int layerMask = kAllLayers, bool hitTriggers = true);
  // Colliders (triggers included) touching the sphere, in creation order.
  static std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = kAllLayers);
  // Without a world, gravity reads as the default and cannot be set.
  static Vec3 Gravity();
  static void SetGravity(Vec3 gravity);
  // The layer collision matrix: colliders on two ignored layers never pair (set it before the
  // colliders meet; pairs already touching keep going until they part).
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
};

// ---------------------------------------------------------------------------------------------
// The physics world of the running engine. Colliders, bodies and joints join it when they are
// enabled and leave it when they are disabled; without a world they do nothing.
class PhysicsWorld : public Subsystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static PhysicsWorld* Current();

  // Sync moved objects, step, write dynamic bodies back, deliver contacts.
  void PhysicsStep(float fixedDelta) override;
  void SceneUnloading(Scene& scene) override;
  size_t ColliderCount() const;

 private:
  friend struct Physics;
  friend class Collider;
  friend class Rigidbody;
  friend class Joint;
  std::unique_ptr<physics_detail::WorldState> state_;
};

}  // namespace engine
