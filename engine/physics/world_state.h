#pragma once
// The Bullet side of the physics world: one record per collider, body and joint that is in it,
// the pair sets kept between steps, and the operations the components and queries call.

#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/physics.h"

namespace engine::physics_detail {

struct WorldState;
struct BodyRecord;

inline btVector3 ToBullet(const Vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion ToBullet(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 ToVec3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat ToQuat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Tags in btCollisionObject::getUserIndex(), telling which record the user pointer names.
constexpr int kColliderTag = 1;
constexpr int kBodyTag = 2;

struct ColliderRecord {
  WorldState* world = nullptr;
  Collider* collider = nullptr;
  GameObject* object = nullptr;
  uint64_t order = 0;
  size_t slot = 0;  // index in WorldState::colliders
  bool gone = false;  // left the world; kept until no pair set can name it

  BodyRecord* body = nullptr;  // the body it belongs to, if any
  int childIndex = -1;         // its place in the body's compound while the body is dynamic
  bool standaloneInWorld = false;
  bool isTrigger = false;  // as placed in Bullet
  bool moving = false;     // solid on a kinematic body: carries a velocity for the solver
  bool hasVelocity = false;
  uint64_t changedFor = 0;  // the contact pass that must look at it again

  std::unique_ptr<btConvexInternalShape> shape;
  std::unique_ptr<btRigidBody> standalone;  // its own Bullet object while not part of a dynamic body

  // Inputs seen at the last sync.
  uint64_t stamp = 0;
  uint64_t chain = 0;  // identity of the ancestor chain, to notice reparenting
  Vec3 center{0.0f};
  std::array<float, 4> params{};  // box size; sphere radius; capsule radius, height, direction
  Vec3 scaledDims{-1.0f};
  btTransform pose = btTransform::getIdentity();  // world pose of the shape (standalone)
  btTransform local = btTransform::getIdentity();  // pose in its body's frame (compound child)

  GameObject* Group() const;
  bool InCompound() const { return childIndex >= 0; }
};

struct BodyRecord {
  WorldState* world = nullptr;
  Rigidbody* rigidbody = nullptr;
  GameObject* object = nullptr;
  size_t slot = 0;

  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderRecord*> children;  // in compound order
  std::vector<ColliderRecord*> attached;  // every collider that belongs to it
  bool configured = false;  // its mode has been applied once
  bool dynamic = false;
  bool inWorld = false;
  int jointRefs = 0;  // a kinematic body joins Bullet only while a joint needs it

  float mass = -1, drag = -1, angularDrag = -1;
  bool useGravity = true;
  uint64_t stamp = 0;
  btTransform pose = btTransform::getIdentity();
  // A kinematic body's velocity is its motion over the last step, worked out when asked.
  btTransform previous = btTransform::getIdentity();
  float stepDelta = 0;
  bool movedLastStep = false;
  btVector3 stepVelocity{0, 0, 0};  // of a dynamic body, just before the step

  void KinematicVelocity(btVector3& linear, btVector3& angular) const;
};

struct JointRecord {
  WorldState* world = nullptr;
  Joint* joint = nullptr;
  size_t slot = 0;
  std::unique_ptr<btTypedConstraint> constraint;
  BodyRecord* a = nullptr;
  BodyRecord* b = nullptr;
  Rigidbody* connected = nullptr;
  Vec3 anchor{0.0f};
  float swing = 0, twist = 0;
};

// A touching pair, the collider of lower creation order first; small, as it is sorted every step.
struct ContactPair {
  uint64_t orderA;
  uint64_t orderB;  // doubled, plus one for a trigger pair, so the kind sorts last
  ColliderRecord* a;
  ColliderRecord* b;
  float distance;
  int detail;  // solid pairs: index of their CollisionDetail for this step

  bool Trigger() const { return orderB & 1; }
};

// Where a solid pair touches and how fast each side moved, for the collision call.
struct CollisionDetail {
  btVector3 point, velocityA, velocityB;
};

class Dispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  // Static and sleeping objects pair too (triggers must see static colliders): the rule is ours.
  // A pair of which nothing changed since the last pass keeps its contacts as they were.
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
  uint64_t pass = 1;  // number of the coming contact pass
};

// Whether the object moved or changed since the last contact pass (dynamic bodies always do).
bool ChangedSinceLastPass(const btCollisionObject* object, uint64_t pass);

struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Whether two Bullet objects of the world should be tested against each other.
bool PairWanted(const btCollisionObject* a, const btCollisionObject* b);
// The collider a contact or ray names: the object's own, or a child of a body's compound.
ColliderRecord* ResolveCollider(const btCollisionObject* object, int childIndex);

// Gives pairs with a trigger (box and box, sphere and box, anything and a capsule) a plain
// overlap test instead of Bullet's contact generation; `funcs` keeps the registrations alive.
void RegisterTriggerOverlaps(btCollisionDispatcher& dispatcher, btCollisionConfiguration& configuration,
                             std::vector<std::unique_ptr<btCollisionAlgorithmCreateFunc>>& funcs);

struct WorldState {
  WorldState();
  ~WorldState();

  // Joining and leaving, called by the components.
  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  void AddBody(Rigidbody& rigidbody);
  void RemoveBody(Rigidbody& rigidbody);
  void AddJoint(Joint& joint);
  void RemoveJoint(Joint& joint);
  void JoinExisting(Scene& scene);
  void ApplyBodyMode(BodyRecord& body);

  void Step(float dt);
  void SceneUnloading(Scene& scene);

  // Sync.
  BodyRecord* FindBody(const GameObject& object) const;
  void Reattach(ColliderRecord& record, BodyRecord* body);
  void Place(ColliderRecord& record);
  void Unplace(ColliderRecord& record);
  void AddChild(BodyRecord& body, ColliderRecord& record);
  void RemoveChild(BodyRecord& body, ColliderRecord& record);
  void UpdateMass(BodyRecord& body);
  void UpdateBodyInWorld(BodyRecord& body);
  // Sets the record's world pose from its transform; returns the object's world scale.
  Vec3 ComputePose(ColliderRecord& record);
  // Sizes the shape to the collider and its world scale; true if it changed. A shape of
  // another kind (a capsule turned to another axis) comes back in `fresh`.
  bool FitShape(ColliderRecord& record, Vec3 scale, std::unique_ptr<btConvexInternalShape>& fresh);
  void ApplyParams(BodyRecord& body);
  void SyncCollider(ColliderRecord& record, float dt);
  void SyncBody(BodyRecord& body, float dt);
  void SyncJoint(JointRecord& joint);
  void DropConstraint(JointRecord& joint);
  void DropConstraintsOf(BodyRecord& body);
  void SetGravity(const btVector3& gravity);

  // After the step.
  void WriteBack();
  void GatherContacts();
  void DeliverContacts();

  // Queries.
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit* hit, int layerMask, bool hitTriggers);
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask);

  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<Dispatcher> dispatcher;
  std::vector<std::unique_ptr<btCollisionAlgorithmCreateFunc>> triggerOverlaps;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  PairFilter filter;
  btVector3 gravity{0, -9.81f, 0};

  std::vector<std::unique_ptr<ColliderRecord>> colliders;
  std::vector<std::unique_ptr<BodyRecord>> bodies;
  std::vector<std::unique_ptr<JointRecord>> joints;
  std::unordered_map<const GameObject*, BodyRecord*> bodiesByObject;
  // Records that left the world; freed once the pair set that may name them is gone.
  std::vector<std::unique_ptr<ColliderRecord>> graveyard, freeing;
  bool attachmentsDirty = false;
  int dynamicCount = 0;  // kinematic colliders carry a velocity only when something can feel it

  std::vector<ContactPair> pairs, previousPairs;
  std::vector<CollisionDetail> details;
  std::vector<std::pair<int, BodyRecord*>> writeOrder;  // dynamic bodies by depth
};

}  // namespace engine::physics_detail
