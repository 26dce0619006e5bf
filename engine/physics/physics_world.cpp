// The physics world: keeps Bullet in step with the scene, steps it, writes dynamic bodies back
// and turns Bullet's contact manifolds into trigger and collision calls. This file holds the world
// object and the Bullet setup; the pair rule, joining and leaving, placing colliders, the sync,
// the step and the contacts each have a file of their own.

#include "engine/physics/world_state.h"

namespace engine {

using namespace physics_detail;

namespace {

// Set by the constructor of the newest world and cleared by the destructor only if it still names
// that world.
PhysicsWorld* g_current = nullptr;

}  // namespace

// ---- PhysicsWorld -----------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : state_(std::make_unique<WorldState>()) {
  g_current = this;
  // Objects that were enabled before the world existed join it now.
  if (Engine* engine = Engine::TryCurrent()) {
    // Joining goes straight to the state, and components that already have a record are passed
    // over by the Add methods.
    state_->JoinExisting(engine->PersistentScene());
    state_->JoinExisting(engine->ActiveScene());
  }
}

// `state_` is freed after this body runs, and its destructor clears the components' records, so
// their later OnDisable finds nothing to leave.
PhysicsWorld::~PhysicsWorld() {
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
  // A world made later may already have taken over, and must then stay current.
  if (g_current == this) g_current = nullptr;
}

PhysicsWorld* PhysicsWorld::Current() { return g_current; }
void PhysicsWorld::PhysicsStep(float fixedDelta) { state_->Step(fixedDelta); }
void PhysicsWorld::SceneUnloading(Scene& scene) { state_->SceneUnloading(scene); }
size_t PhysicsWorld::ColliderCount() const { return state_->colliders.size(); }

// ---- WorldState: setup ------------------------------------------------------------------------

namespace physics_detail {

namespace {
// Bullet's pools hold 4096 contact records and pair algorithms each, some 4 MB made up front; a
// junction's busiest moments touch a few hundred, and a full pool only hands on to the heap.
btDefaultCollisionConstructionInfo ConstructionInfo() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}
}  // namespace

WorldState::WorldState()
    : configuration(std::make_unique<btDefaultCollisionConfiguration>(ConstructionInfo())),
      dispatcher(std::make_unique<Dispatcher>(configuration.get())),
      broadphase(std::make_unique<btDbvtBroadphase>()),
      solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world(std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      configuration.get())) {
  RegisterTriggerOverlaps(*dispatcher, *configuration, triggerOverlaps);
  // Moving bounds are stretched ahead by their own half size, so a car re-sorts only every few steps.
  broadphase->setVelocityPrediction(1);
  world->setGravity(gravity);
  // Static and kinematic objects sleep in Bullet; their bounds are refreshed when they move.
  world->setForceUpdateAllAabbs(false);
  world->getPairCache()->setOverlapFilterCallback(&filter);
}

// Joints go first, since DropConstraint still needs the bodies on both sides. Each component's
// `record_` is cleared because components can outlive the world and would otherwise follow a
// dangling pointer when disabled.
WorldState::~WorldState() {
  for (auto& j : joints) {
    DropConstraint(*j);
    j->joint->record_ = nullptr;
  }
  for (auto& r : colliders) {
    if (r->standaloneInWorld) world->removeCollisionObject(r->standalone.get());
    r->collider->record_ = nullptr;
  }
  for (auto& b : bodies) {
    if (b->inWorld) world->removeRigidBody(b->body.get());
    b->rigidbody->record_ = nullptr;
  }
}

// Three passes over the scene: with all bodies known first, each collider finds its own body
// straight away instead of being placed as a static one and moved at the next step.
void WorldState::JoinExisting(Scene& scene) {
  auto each = [&scene](auto&& fn) {
    for (auto& go : scene.Objects())
      for (auto& c : go->Components())
        if (c->IsActiveAndEnabled()) fn(c.get());
  };
  each([this](Component* c) {
    if (auto* body = dynamic_cast<Rigidbody*>(c)) AddBody(*body);
  });
  each([this](Component* c) {
    if (auto* collider = dynamic_cast<Collider*>(c)) AddCollider(*collider);
  });
  each([this](Component* c) {
    if (auto* joint = dynamic_cast<Joint*>(c)) AddJoint(*joint);
  });
}

}  // namespace physics_detail

}  // namespace engine
