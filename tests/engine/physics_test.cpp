// The physics world's contract: the layer table, trigger and collision calls and whom they
// reach, leaving the world, ray and overlap queries, dynamic bodies and a jointed ragdoll.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/app/engine_kit.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

// Builds small scenes of colliders and bodies, advances the physics world by this fixed time step,
// and checks which objects were told of which contacts, where rays and overlap queries hit, and
// where bodies end up. Most tests share a fixture whose objects each carry a Recorder. Recorders
// write to one global list, which a step clears before it simulates and returns afterwards.
// Objects are destroyed at the end of an engine frame, so tests that repeat a setup destroy it and
// run a frame before the next round. The last tests run whole engine frames and keep their own
// records.
constexpr float kStep = 0.02f;

// Shared by the recorders of a test, so its order is the order of delivery across objects, not
// just within one.
std::vector<std::string> contacts;

// Writes every contact call it receives as "Receiver: call Other".
class Recorder : public Component {
 public:
  std::function<void(const std::string& call, Collider* other)> onCall;  // acts during delivery
  // Copies of the collisions received, kept because the text lines hold only names and tests also
  // check velocities and contact points.
  std::vector<Collision> collisions;

  void OnTriggerEnter(Collider* other) override { Write("enter", other); }
  void OnTriggerStay(Collider* other) override { Write("stay", other); }
  void OnTriggerExit(Collider* other) override { Write("exit", other); }
  void OnCollisionEnter(const Collision& collision) override {
    collisions.push_back(collision);
    Write("collision", collision.collider);
  }

 private:
  // The line is written before the callback acts, so whatever the callback triggers appears after
  // its cause.
  void Write(const std::string& call, Collider* other) {
    contacts.push_back(GetGameObject().Name() + ": " + call + " " + other->GetGameObject().Name());
    if (onCall) onCall(call, other);
  }
};

// The two references are bound from the kit, and members are initialised in the order of their
// declaration, so the kit has to stay first.
struct PhysicsTest : ::testing::Test {
  EngineKit kit{{}, kOnlyPhysics};
  Engine& engine = kit.GetEngine();
  PhysicsWorld& physics = kit.Physics();

  PhysicsTest() {
    contacts.clear();
  }

  // The position is local to the parent, or a world position when there is none. The Recorder goes
  // on every object made here, so a body's object also reports contacts of colliders on its
  // children.
  GameObject* Object(const char* name, Vec3 position, Transform* parent = nullptr) {
    GameObject* go = engine.CreateObject(name, parent);
    go->GetTransform().SetLocalPosition(position);
    go->AddComponent<Recorder>();
    return go;
  }
  // Size and trigger flag are plain fields set after the component has been added, so the tests
  // rely on the world taking up such changes by the next step.
  BoxCollider* Box(GameObject* go, Vec3 size = Vec3(1.0f), bool trigger = false) {
    auto* box = go->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return box;
  }
  // Sets the field directly after adding. The ragdoll test switches a running body through
  // SetKinematic instead.
  Rigidbody* Body(GameObject* go, bool kinematic) {
    auto* body = go->AddComponent<Rigidbody>();
    body->isKinematic = kinematic;
    return body;
  }
  // One physics step; returns the contact calls it made.
  std::vector<std::string> Step() {
    contacts.clear();
    // Steps the world directly, without an engine frame. No Update runs and no pending destruction
    // is carried out here.
    physics.PhysicsStep(kStep);
    // Returned by value, so a caller can keep one step's calls while the next step clears the
    // list.
    return contacts;
  }
};

// Builds expected lines in the order of the pairs given: "enter" with {"Gate", "Car"} becomes
// "Gate: enter Car".
std::vector<std::string> Calls(std::string call, std::vector<std::pair<std::string, std::string>> receivers) {
  std::vector<std::string> out;
  for (auto& [receiver, other] : receivers) out.push_back(receiver + ": " + call + " " + other);
  return out;
}

}  // namespace

TEST(LayerMaskTest, EveryGameLayerHasItsOwnNumberAndProbesIgnoreLayerEight) {
  const char* gameLayers[] = {"MyCar", "EnemyCar", "Light", "Stars",  "Clear",       "Coin", "Gadget", "SpeedUp",
                              "Ambulance", "Obstacle", "Player", "Collectible", "Win", "Fail", "Enemy"};
  std::set<int> numbers;
  for (const char* name : gameLayers) {
    const int layer = LayerMask::NameToLayer(name);
    EXPECT_GE(layer, 0) << name;
    EXPECT_LT(layer, 32) << name << " fits a 32-bit mask";
    EXPECT_NE(layer, 8) << name << " is not the layer the probes skip";
    EXPECT_NE(layer, 0) << name << " is not where new objects start";
    // The insertion reports false when the number is already in the set, which is how two names
    // for one layer are caught.
    EXPECT_TRUE(numbers.insert(layer).second) << name << " shares its number";
    EXPECT_EQ(LayerMask::LayerToName(layer), name);
  }
  // Checks the opposite direction across the 32 layers a mask can hold: a number with a name must
  // come back from that name.
  for (int layer = 0; layer < 32; ++layer) {
    const std::string name(LayerMask::LayerToName(layer));
    if (!name.empty()) {
      EXPECT_EQ(LayerMask::NameToLayer(name), layer) << name << " names one layer only";
    }
  }
  EXPECT_EQ(LayerMask::NameToLayer("ProbeIgnore"), 8);
  // The temporary engine lives until the end of the full expression, so the object is still there
  // when its layer is read.
  EXPECT_EQ(Engine().CreateObject("Fresh")->Layer(), LayerMask::NameToLayer("Default"));
  EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
  EXPECT_EQ(LayerMask::NameToLayer(""), -1);
  // A number outside the table gives an empty name, just as an unknown name gives -1.
  EXPECT_EQ(LayerMask::LayerToName(40), "");
  // The unknown name adds no bit, although its lookup yields -1, which could not be used as a
  // shift.
  EXPECT_EQ(LayerMask::GetMask({"MyCar", "EnemyCar", "Nope"}),
            (1 << LayerMask::NameToLayer("MyCar")) | (1 << LayerMask::NameToLayer("EnemyCar")));
}

TEST_F(PhysicsTest, KinematicBoxThroughStaticTriggerEntersStaysAndExitsStepByStep) {
  // The car's collider on its body's object, or on a child: each object hears each pair once.
  for (bool colliderOnChild : {false, true}) {
    SCOPED_TRACE(colliderOnChild ? "collider on a child" : "collider on the body's object");
    GameObject* gate = Object("Gate", Vec3(0.0f));
    Box(gate, Vec3(1.0f), true);
    GameObject* car = Object("Car", Vec3(-2.05f, 0, 0));
    Rigidbody* carBody = Body(car, true);
    GameObject* sensor = colliderOnChild ? Object("Sensor", Vec3(0.0f), &car->GetTransform()) : car;
    Box(sensor);
    const std::string sensorName = sensor->Name();

    bool wasInside = false;
    int insideSteps = 0;
    for (int k = 1; k <= 15; ++k) {
      // Two unit boxes overlap while |x| < 1. Step 3 stands at -1.15, steps 4 to 10 run from -0.85
      // to 0.95, and step 11 is at 1.25, which gives one enter, six stays and one exit. The odd
      // start keeps every position off the exact limit.
      const float x = -2.05f + 0.3f * static_cast<float>(k);
      car->GetTransform().SetPosition({x, 0, 0});
      const std::vector<std::string> calls = Step();
      const bool inside = std::abs(x) < 1;
      insideSteps += inside;
      const char* call = inside ? (wasInside ? "stay" : "enter") : (wasInside ? "exit" : nullptr);
      // Expected order: the gate, whose collider was made first, then the sensor. With the
      // collider on a child, the car hears the gate as well because it holds the body.
      std::vector<std::pair<std::string, std::string>> receivers = {{"Gate", sensorName}, {sensorName, "Gate"}};
      if (colliderOnChild) receivers.push_back({"Car", "Gate"});
      EXPECT_EQ(calls, call ? Calls(call, receivers) : std::vector<std::string>{}) << "step " << k << " at x " << x;
      // Made kinematic after it was added, the body takes up its motion from the second step.
      if (k > 1) {
        // 0.3 units in 0.02 s is 15 units per second, derived from the change of pose, as nobody
        // sets a velocity.
        EXPECT_NEAR(carBody->Velocity().x, 0.3f / kStep, 0.01f) << "a kinematic body's velocity is its motion";
      }
      wasInside = inside;
    }
    EXPECT_GE(insideSteps, 5);
    engine.Destroy(gate);
    engine.Destroy(car);
    // Carries out the destruction, so the next round starts from an empty world and can use the
    // same names again.
    engine.Frame();
    EXPECT_EQ(physics.ColliderCount(), 0u);
  }
}

TEST_F(PhysicsTest, ColliderLeavingTheWorldEndsItsPairsWithoutExit) {
  GameObject* zone = Object("Zone", Vec3(0.0f));
  Box(zone, Vec3(4.0f), true);
  GameObject* a = Object("A", Vec3(-1, 0, 0));
  Box(a);
  GameObject* b = Object("B", Vec3(1, 0, 0));
  Box(b);
  // Calls may take colliders out of the world and bring them back: B leaves while the zone hears
  // of A, and returns while the zone hears A stay.
  zone->GetComponent<Recorder>()->onCall = [a, b](const std::string& call, Collider* other) {
    // Reacts to A only: "enter" switches B off and "stay" switches it on again, both while the
    // step's calls are still being delivered.
    if (&other->GetGameObject() == a) b->SetActive(call == "stay");
  };
  // B overlapped the zone too, but it had left before its turn, so neither side hears of that
  // pair.
  EXPECT_EQ(Step(), (std::vector<std::string>{"Zone: enter A", "A: enter Zone"}));
  EXPECT_EQ(physics.ColliderCount(), 2u);
  // Triggers are excluded because the zone covers this spot and would be hit otherwise. With B out
  // of the world the ray finds nothing.
  EXPECT_FALSE(Physics::Raycast({1, 5, 0}, {0, -1, 0}, 10, nullptr, kAllLayers, false));
  EXPECT_EQ(Step(), (std::vector<std::string>{"Zone: stay A", "A: stay Zone"}));
  // B returned during the previous delivery, too late for that step. It now begins with a fresh
  // enter, not a stay, since its old pair was forgotten.
  EXPECT_EQ(Step(), (std::vector<std::string>{"Zone: stay A", "A: stay Zone", "Zone: enter B", "B: enter Zone"}));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({1, 5, 0}, {0, -1, 0}, 10, &hit, kAllLayers, false));
  EXPECT_EQ(&hit.collider->GetGameObject(), b);

  zone->GetComponent<Recorder>()->onCall = nullptr;
  engine.Destroy(a);
  engine.Frame();
  // The zone gets no exit for A: a collider that is destroyed takes its pairs along silently.
  EXPECT_EQ(Step(), (std::vector<std::string>{"Zone: stay B", "B: stay Zone"}));
  EXPECT_EQ(physics.ColliderCount(), 2u);
  EXPECT_FALSE(Physics::Raycast({-1, 5, 0}, {0, -1, 0}, 10, nullptr, kAllLayers, false));
}

TEST_F(PhysicsTest, ContactCallsFollowColliderCreationOrder) {
  // The boxes are created from right to left, so an order by position would not pass for the order
  // of creation.
  GameObject* first = Object("First", {2, 0, 0});
  Box(first);
  GameObject* second = Object("Second", {0, 0, 0});
  Box(second);
  GameObject* third = Object("Third", {-2, 0, 0});
  Box(third);
  GameObject* zone = Object("Zone", Vec3(0.0f));
  Box(zone, {6, 1, 1}, true);
  // Re-adding the first puts it last in Bullet's own lists; the calls keep creation order.
  first->SetActive(false);
  first->SetActive(true);
  const std::vector<std::string> calls = Step();
  std::vector<std::string> zoneCalls;
  for (auto& c : calls)
    if (c.starts_with("Zone")) zoneCalls.push_back(c);
  EXPECT_EQ(zoneCalls, (std::vector<std::string>{"Zone: enter First", "Zone: enter Second", "Zone: enter Third"}));
}

TEST_F(PhysicsTest, TriggerOverlapFollowsTheShapesExactly) {
  enum Shape { kBox, kSphere, kCapsuleY, kCapsuleZ };
  // Relies on the default dimensions of each collider. For capsules, direction 1 is the y axis and
  // 2 the z axis.
  auto add = [](GameObject* go, Shape shape, bool trigger) {
    Collider* c = nullptr;
    switch (shape) {
      case kBox: c = go->AddComponent<BoxCollider>(); break;
      case kSphere: c = go->AddComponent<SphereCollider>(); break;
      case kCapsuleY:
      case kCapsuleZ: {
        auto* capsule = go->AddComponent<CapsuleCollider>();
        capsule->direction = shape == kCapsuleY ? 1 : 2;
        c = capsule;
        break;
      }
    }
    c->isTrigger = trigger;
  };
  // Unit boxes, spheres of radius 0.5, capsules of radius 0.5 and height 2; each pair is set
  // just inside and just outside touching, on a turned stage so that no world axis separates them.
  struct Case {
    const char* name;
    Shape trigger, other;
    // Turning the box gives its reach along x as half the sum of the x parts of its axes: (0.7071
    // + 0.3536 + 0.6124) / 2 = 0.8365. The touching distance adds the other box's 0.5.
    Vec3 triggerTurn, otherTurn;  // degrees
    Vec3 touching;                // where the other one just touches
  } cases[] = {
      // Turned (30, 45, 0), a unit box reaches 0.8365 along x.
      {"turned box's corner on the trigger's face", kBox, kBox, {0, 0, 0}, {30, 45, 0}, {0.5f + 0.8365f, 0, 0}},
      {"turned trigger's corner on a box face", kBox, kBox, {30, 45, 0}, {0, 0, 0}, {0.5f + 0.8365f, 0, 0}},
      {"box edge across box edge", kBox, kBox, {0, 45, 0}, {0, 0, 45}, {1.4142f, 0, 0}},
      {"sphere near a turned box's edge", kSphere, kBox, {0, 0, 0}, {0, 0, 45}, {0.5f + 0.7071f, 0, 0.2f}},
      {"sphere beside a capsule", kSphere, kCapsuleY, {0, 0, 0}, {0, 0, 0}, {1, 0.5f, 0}},
      {"capsule beside a box", kCapsuleY, kBox, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
      {"capsule end on a box", kCapsuleY, kBox, {0, 0, 0}, {0, 0, 0}, {0, 1.5f, 0}},
      {"box on a capsule's side", kBox, kCapsuleZ, {0, 0, 0}, {0, 0, 0}, {0, 1, 0.3f}},
      {"crossed capsules", kCapsuleY, kCapsuleZ, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // A margin of 0.02 on either side of touching: a test on bounding boxes alone would report
    // some of the outside cases, and a shape that is too small would miss the inside ones.
    for (float offset : {-0.02f, 0.02f}) {
      SCOPED_TRACE(std::string(c.name) + (offset < 0 ? ", just inside" : ", just outside"));
      // Made without a Recorder, so the stage adds no lines. Destroying it below removes both
      // shapes with it.
      GameObject* stage = engine.CreateObject("Stage");
      stage->GetTransform().SetLocalPosition({3, 1, -2});
      stage->GetTransform().SetLocalEulerAngles({30, 20, 10});
      GameObject* sensor = Object("Sensor", Vec3(0.0f), &stage->GetTransform());
      sensor->GetTransform().SetLocalEulerAngles(c.triggerTurn);
      add(sensor, c.trigger, true);
      const Vec3 away = glm::normalize(c.touching);
      // Shifts the other shape along the line between the centres, inwards for a negative offset
      // and outwards for a positive one.
      GameObject* other = Object("Other", c.touching + away * offset, &stage->GetTransform());
      other->GetTransform().SetLocalEulerAngles(c.otherTurn);
      add(other, c.other, false);
      const std::vector<std::string> calls = Step();
      EXPECT_EQ(calls, offset < 0 ? Calls("enter", {{"Sensor", "Other"}, {"Other", "Sensor"}}) : std::vector<std::string>{});
      engine.Destroy(stage);
      engine.Frame();
    }
  }
}

TEST_F(PhysicsTest, RaycastFindsNearestHitThroughLayerMasks) {
  // Along +z from the origin: a probe-ignored box, a trigger on "Light", a car on "EnemyCar".
  GameObject* own = Object("Own", {0, 0, 2});
  own->SetLayer(LayerMask::NameToLayer("ProbeIgnore"));
  Box(own);
  GameObject* line = Object("Line", {0, 0, 4});
  line->SetLayer(LayerMask::NameToLayer("Light"));
  Box(line, Vec3(1.0f), true);
  GameObject* car = Object("Car", {0, 0, 6});
  car->SetLayer(LayerMask::NameToLayer("EnemyCar"));
  Body(car, true);
  GameObject* carBox = Object("CarBox", Vec3(0.0f), &car->GetTransform());
  carBox->SetLayer(LayerMask::NameToLayer("EnemyCar"));
  Box(carBox);
  Step();

  // Every bit but number 8, so the ray passes through "Own" and reaches what lies behind it.
  const int probeMask = ~(1 << 8);
  struct Case {
    const char* name;
    Vec3 origin;
    float maxDistance;
    int mask;
    bool triggers;
    const char* expected;  // nullptr: no hit
    // Unit boxes are met half a unit before their centres: 1.5 for z 2, 3.5 for z 4 and 5.5 for z
    // 6. From inside "Own" at z 2, "Line" is 1.5 away, so a reach of 1.2 finds nothing.
    float distance;
  } cases[] = {
      {"every layer", {0, 0, 0}, 10, kAllLayers, true, "Own", 1.5f},
      {"probe mask hits the trigger", {0, 0, 0}, 10, probeMask, true, "Line", 3.5f},
      {"probe mask without triggers", {0, 0, 0}, 10, probeMask, false, "CarBox", 5.5f},
      {"one layer", {0, 0, 0}, 10, LayerMask::GetMask({"EnemyCar"}), true, "CarBox", 5.5f},
      {"too short", {0, 0, 0}, 3, probeMask, true, nullptr, 0},
      {"origin inside a collider", {0, 0, 2}, 1.2f, kAllLayers, true, nullptr, 0},
      {"starting inside, the next one counts", {0, 0, 2}, 10, kAllLayers, true, "Line", 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    const bool found = Physics::Raycast(c.origin, {0, 0, 1}, c.maxDistance, &hit, c.mask, c.triggers);
    ASSERT_EQ(found, c.expected != nullptr);
    // Without a hit there is nothing to compare, so the fields of the result are not read.
    if (!found) continue;
    EXPECT_EQ(hit.collider->GetGameObject().Name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.z, c.origin.z + c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
  }
  RaycastHit hit;
  // The direction has length 2, so callers need not normalise it.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, 10, &hit, LayerMask::GetMask({"EnemyCar"})));
  EXPECT_EQ(hit.transform, &car->GetTransform()) << "a collider on a body reports the body's transform";
}

TEST_F(PhysicsTest, RaycastMeetsEachShapeAtItsSurface) {
  // Each shape sits at z = 5; the ray runs along +z from `origin`.
  struct Case {
    const char* name;
    int shape;  // 0 box, 1 sphere, 2 capsule along y, 3 capsule along z
    Vec3 turn;
    Vec3 origin;
    // For the turned box, the face at 0.5 from the centre is met at x 0.2 where z is 5 + 0.2 -
    // 0.7071 = 4.4929. For the end cap, the ray runs 0.3 above the cap's centre, so it enters
    // sqrt(0.25 - 0.09) = 0.4 before z 5, at 4.6.
    float distance;  // < 0: no hit
    Vec3 normal;
  } cases[] = {
      {"turned box face", 0, {0, 45, 0}, {0.2f, 0, 0}, 4.4929f, {0.7071f, 0, -0.7071f}},
      {"sphere", 1, {0, 0, 0}, {0, 0, 0}, 4.5f, {0, 0, -1}},
      {"capsule side", 2, {0, 0, 0}, {0, 0, 0}, 4.5f, {0, 0, -1}},
      {"capsule end cap", 2, {0, 0, 0}, {0, 0.8f, 0}, 4.6f, {0, 0.6f, -0.8f}},
      {"capsule along the ray", 3, {0, 0, 0}, {0, 0, 0}, 4, {0, 0, -1}},
      {"starting inside a capsule", 2, {0, 0, 0}, {0, 0, 5}, -1, {}},
      {"passing by a sphere", 1, {0, 0, 0}, {0.6f, 0, 0}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* target = Object("Target", {0, 0, 5});
    target->GetTransform().SetLocalEulerAngles(c.turn);
    if (c.shape == 0) target->AddComponent<BoxCollider>();
    if (c.shape == 1) target->AddComponent<SphereCollider>();
    // A shape of 2 stands upright along y and 3 lies along z, towards the ray.
    if (c.shape >= 2) target->AddComponent<CapsuleCollider>()->direction = c.shape == 2 ? 1 : 2;
    Step();
    RaycastHit hit;
    const bool found = Physics::Raycast(c.origin, {0, 0, 1}, 10, &hit);
    ASSERT_EQ(found, c.distance >= 0);
    if (found) {
      EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
      // The length of the difference checks direction and unit length of the normal together.
      EXPECT_NEAR(glm::length(hit.normal - c.normal), 0, 1e-3f);
    }
    engine.Destroy(target);
    engine.Frame();
  }
}

TEST_F(PhysicsTest, QueriesNameTheRightColliderOfACompoundBody) {
  GameObject* rig = Object("Rig", {0, 0, -3});
  // Without gravity the rig stays where it was put during the step, so the distances below hold.
  Body(rig, false)->useGravity = false;
  Box(Object("Front", {0, 0, -1}, &rig->GetTransform()));
  Box(Object("Back", {0, 0, 1}, &rig->GetTransform()));
  GameObject* post = Object("Post", Vec3(0.0f));
  Box(post);
  GameObject* lamp = Object("Lamp", {1.2f, 0, 0});
  lamp->SetLayer(LayerMask::NameToLayer("Light"));
  lamp->AddComponent<SphereCollider>()->isTrigger = true;
  Step();

  auto names = [](const std::vector<Collider*>& colliders) {
    std::vector<std::string> out;
    for (Collider* c : colliders) out.push_back(c->GetGameObject().Name());
    return out;
  };
  // "Post" is at the centre, and "Lamp" reaches in to x 0.7. "Back" ends at z -1.5 and stays out.
  // Triggers count here, and the result follows the order of creation.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1)), (std::vector<std::string>{"Post", "Lamp"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1, LayerMask::GetMask({"Light"}))),
            (std::vector<std::string>{"Lamp"}));
  // The sphere covers z from -2.5 to -1.9. "Back" spans -2.5 to -1.5 while "Front" ends at -3.5,
  // so only one part of the body may be named.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, -2.2f}, 0.3f)), (std::vector<std::string>{"Back"}));

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, -10}, {0, 0, 1}, 20, &hit));
  EXPECT_EQ(hit.collider->GetGameObject().Name(), "Front");
  // "Front" sits at world z -4 and its face at -4.5, which is 5.5 from the ray's start. The
  // collider names the part, while the transform below belongs to the body.
  EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
  EXPECT_EQ(hit.transform, &rig->GetTransform());
}

TEST_F(PhysicsTest, DynamicBodiesMoveAndWriteTheirPoseBack) {
  GameObject* falling = Object("Falling", {0, 10, 0});
  Box(falling);
  Body(falling, false);
  GameObject* drifting = Object("Drifting", {5, 10, 0});
  Box(drifting);
  Rigidbody* drift = Body(drifting, false);
  drift->useGravity = false;
  drift->SetVelocity({1, 0, 0});

  engine.RunFrames(60);  // one second: 50 physics steps
  const Vec3 fell = falling->GetTransform().Position();
  // The exact fall in one second is 4.905. Summing 50 steps that update velocity before position
  // gives 9.81 * 0.0004 * 1275 = 5.00, so the tolerance leaves room for the stepwise error.
  EXPECT_NEAR(fell.y, 10 - 0.5f * 9.81f, 0.3f);
  EXPECT_NEAR(falling->GetComponent<Rigidbody>()->Velocity().y, -9.81f, 0.3f);
  EXPECT_NEAR(fell.x, 0, 1e-4f);
  const Vec3 drifted = drifting->GetTransform().Position();
  EXPECT_NEAR(drifted.x, 6, 0.05f);
  EXPECT_NEAR(drifted.y, 10, 1e-4f);
}

TEST_F(PhysicsTest, FallingSphereAndStaticBoxEachHearOneCollisionEnter) {
  GameObject* ground = Object("Ground", Vec3(0.0f));
  Box(ground, {10, 1, 10});
  GameObject* ball = Object("Ball", {0, 3, 0});
  ball->AddComponent<SphereCollider>();
  Body(ball, false);

  std::vector<std::string> calls;
  for (int i = 0; i < 150; ++i)
    for (auto& c : Step()) calls.push_back(c);
  // One line each over three seconds: the ball must not bounce into a second enter, and lying on
  // the box must not count as a new collision.
  EXPECT_EQ(calls, (std::vector<std::string>{"Ground: collision Ball", "Ball: collision Ground"}));
  // The ball's underside starts at 2.5 and the box's top is at 0.5, so it falls 2 units and lands
  // at about 6.26.
  const float impactSpeed = std::sqrt(2 * 9.81f * 2);
  const auto& ballHit = ball->GetComponent<Recorder>()->collisions;
  const auto& groundHit = ground->GetComponent<Recorder>()->collisions;
  ASSERT_EQ(ballHit.size(), 1u);
  ASSERT_EQ(groundHit.size(), 1u);
  EXPECT_EQ(ballHit[0].gameObject, ground);
  // The relative velocity is the other side's minus the receiver's own. The ball falls with about
  // -6.26, so it reads +6.26 and the ground reads -6.26.
  EXPECT_NEAR(ballHit[0].relativeVelocity.y, impactSpeed, 0.4f);
  EXPECT_NEAR(groundHit[0].relativeVelocity.y, -impactSpeed, 0.4f);
  EXPECT_NEAR(ballHit[0].point.y, 0.5f, 0.1f);
  EXPECT_NEAR(ball->GetTransform().Position().y, 1, 0.05f) << "at rest on the box";
}

TEST_F(PhysicsTest, ReshapedSensorStartsAndStopsOverlapping) {
  struct Case {
    const char* name;
    // Three ways to change a live collider: the scale of its transform, its size and its centre.
    // No call tells the world about them, so the step has to notice by itself.
    std::function<void(BoxCollider&)> grow, shrink;
  } cases[] = {
      {"local z scale",
       [](BoxCollider& b) { b.GetTransform().SetLocalScale({1, 1, 4}); },
       [](BoxCollider& b) { b.GetTransform().SetLocalScale(Vec3(1.0f)); }},
      {"size", [](BoxCollider& b) { b.size.z = 4; }, [](BoxCollider& b) { b.size.z = 1; }},
      {"center", [](BoxCollider& b) { b.center = {0, 0, 0.5f}; }, [](BoxCollider& b) { b.center = Vec3(0.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* car = Object("Car", Vec3(0.0f));
    Body(car, true);
    BoxCollider* sensor = Box(Object("Sensor", Vec3(0.0f), &car->GetTransform()), Vec3(1.0f), true);
    // Off the sensor's corner: their bounds overlap all along, their shapes only while it is grown.
    GameObject* obstacle = Object("Obstacle", {0.8f, 0, 0.8f});
    // The sensor's corner at (0.5, 0.5) is 0.424 from the sphere's centre, beyond its radius of
    // 0.35. Once the box is extended along z, only the x gap of 0.3 counts, and they overlap.
    obstacle->AddComponent<SphereCollider>()->radius = 0.35f;
    // Each call advances the world by one step, so the order of the expectations below is part of
    // the test. Only the obstacle's lines are kept because the car and its sensor report too.
    auto obstacleCalls = [&] {
      std::vector<std::string> out;
      for (auto& line : Step())
        if (line.starts_with("Obstacle")) out.push_back(line);
      return out;
    };
    EXPECT_TRUE(obstacleCalls().empty());
    c.grow(*sensor);
    EXPECT_EQ(obstacleCalls(), (std::vector<std::string>{"Obstacle: enter Sensor"}));
    EXPECT_EQ(obstacleCalls(), (std::vector<std::string>{"Obstacle: stay Sensor"}));
    c.shrink(*sensor);
    EXPECT_EQ(obstacleCalls(), (std::vector<std::string>{"Obstacle: exit Sensor"}));
    engine.Destroy(car);
    engine.Destroy(obstacle);
    engine.Frame();
  }
}

TEST_F(PhysicsTest, RagdollHangsFromKinematicSpineThenFliesJointedWhenHit) {
  GameObject* spine = Object("Spine", {0, 2, 0});
  Rigidbody* spineBody = Body(spine, true);
  auto* torso = spine->AddComponent<CapsuleCollider>();
  torso->radius = 0.2f;
  torso->height = 1;
  // The leg's top reaches into the torso: jointed bodies must not push each other apart.
  GameObject* leg = Object("Leg", {0, -0.75f, 0}, &spine->GetTransform());
  Box(leg, {0.2f, 0.7f, 0.2f});
  Body(leg, false);
  auto* hip = leg->AddComponent<CharacterJoint>();
  hip->connectedBody = spineBody;
  hip->anchor = {0, 0.35f, 0};

  // The joint's point in the spine's own space, (0, -0.4, 0), taken before anything moves.
  // Comparing it later with the leg's anchor measures how far the joint has been pulled open.
  const Vec3 anchorOnSpine = spine->GetTransform().InverseTransformPoint(leg->GetTransform().TransformPoint(hip->anchor));
  auto gap = [&] {
    return glm::length(leg->GetTransform().TransformPoint(hip->anchor) - spine->GetTransform().TransformPoint(anchorOnSpine));
  };
  for (int i = 0; i < 25; ++i) Step();
  EXPECT_EQ(spine->GetTransform().Position(), Vec3(0, 2, 0));
  EXPECT_LT(gap(), 0.02f) << "the leg hangs from the kinematic spine";
  EXPECT_NEAR(leg->GetTransform().Position().y, 1.25f, 0.02f);

  // From here the spine is simulated too. It has to be dynamic before the impulse, since a
  // kinematic body does not answer to forces.
  spineBody->SetKinematic(false);
  spineBody->AddForce({0, 2, 10}, ForceMode::Impulse);
  // Read before any step, so the impulse must change the velocity immediately.
  EXPECT_GT(spineBody->Velocity().z, 5);
  float widest = 0;
  for (int i = 0; i < 25; ++i) {
    Step();
    // Keeps the worst gap over the whole flight, because a joint that opens and closes again would
    // look fine at the end.
    widest = std::max(widest, gap());
  }
  EXPECT_GT(spine->GetTransform().Position().z, 1.5f);
  EXPECT_GT(leg->GetTransform().Position().z, 1.5f);
  EXPECT_LT(widest, 0.05f) << "the joint holds the leg to the spine";
}

TEST_F(PhysicsTest, FixedJointHoldsBodiesAsTheyWere) {
  GameObject* sign = Object("Sign", {0, 5, 0});
  Box(sign);
  Body(sign, false);
  // Without a connected body the joint pins the sign to its place in the world. In this one second
  // it would otherwise fall about 4.9 units.
  sign->AddComponent<FixedJoint>();  // to the world
  GameObject* plate = Object("Plate", {1.5f, 5, 0});
  Box(plate);
  Body(plate, false);
  // The plate hangs from the sign without touching it, so only the joint can hold it up. It
  // depends on two joints in a row and gets the wider tolerance.
  plate->AddComponent<FixedJoint>()->connectedBody = sign->GetComponent<Rigidbody>();
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_NEAR(glm::length(sign->GetTransform().Position() - Vec3(0, 5, 0)), 0, 0.02f);
  EXPECT_NEAR(glm::length(plate->GetTransform().Position() - Vec3(1.5f, 5, 0)), 0, 0.05f);
}

TEST(PhysicsWithoutWorldTest, CollidersWaitForAWorldAndLeaveWithTheirScene) {
  Engine engine;
  engine.RegisterScene(0, "Street", [](Scene& scene) {
    for (int i = 0; i < 3; ++i) scene.CreateObject("Box")->AddComponent<BoxCollider>();
  });
  engine.RegisterScene(1, "Map", [](Scene& scene) { scene.CreateObject("Pin")->AddComponent<SphereCollider>(); });
  engine.Boot(0);
  // Without a physics world the query simply reports no hit.
  EXPECT_FALSE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, 10));

  PhysicsWorld physics;
  engine.AddSubsystem(&physics);
  // The world was added after the scene had been built, so it has to take in the three colliders
  // that were already waiting.
  EXPECT_EQ(physics.ColliderCount(), 3u);
  EXPECT_TRUE(Physics::Raycast({0, 0, -5}, {0, 0, 1}, 10));
  engine.LoadScene(1);
  // The scene change happens at the end of this frame: the three boxes leave the world and the one
  // sphere enters it.
  engine.Frame();
  EXPECT_EQ(physics.ColliderCount(), 1u);
}

// The layer collision matrix: two overlapping triggers on ignored layers never meet.
TEST(PhysicsLayerMatrixTest, IgnoredLayersNeverPair) {
  engine::EngineKit kit({}, engine::kOnlyPhysics);
  engine::Engine& engine = kit.GetEngine();
  struct Counter : engine::Component {
    int enters = 0;
    void OnTriggerEnter(engine::Collider*) override { ++enters; }
  };
  const int coin = engine::LayerMask::NameToLayer("Coin");
  engine::Physics::IgnoreLayerCollision(coin, coin);
  Counter* counters[3];
  for (int i = 0; i < 3; ++i) {
    engine::GameObject* go = engine.CreateObject("Box");
    // Boxes 0 and 1 share the ignored layer and box 2 stays on layer 0. The three lie on the same
    // spot, so only the layer table can keep a pair apart.
    go->SetLayer(i < 2 ? coin : 0);
    go->AddComponent<engine::BoxCollider>()->isTrigger = true;
    counters[i] = go->AddComponent<Counter>();
  }
  engine.RunFrames(3);
  // Switches the pair back on, which the last expectation reads back.
  engine::Physics::IgnoreLayerCollision(coin, coin, false);
  EXPECT_EQ(counters[0]->enters, 1) << "only the box on another layer";
  // Box 2 meets both coin boxes and counts 2, while box 0 meets only box 2 and counts 1.
  EXPECT_EQ(counters[2]->enters, 2);
  EXPECT_FALSE(engine::Physics::GetIgnoreLayerCollision(coin, coin));
}

// Objects made during a frame start before a physics step reaches them, wherever they are made:
// in Update, in FixedUpdate, or by a contact of an earlier step of the same frame.
namespace {

// Receives the stone's calls in order and is cleared for each case, so its first two entries tell
// how the newcomer's life began.
std::vector<std::string> lifeOfNewcomer;

// Built onto a stone that sits on the gate: it must have started before it hears the gate.
class Newcomer : public Component {
 public:
  void Start() override { lifeOfNewcomer.push_back("Start"); }
  void OnTriggerEnter(Collider*) override { lifeOfNewcomer.push_back("enter"); }
  void OnTriggerStay(Collider*) override { lifeOfNewcomer.push_back("stay"); }
};

enum class MakeIn { Update, FixedUpdate, Contact };

// Lays the newcomer's stone on the gate once, at the moment it is told to.
class Mason : public Component {
 public:
  MakeIn when = MakeIn::Update;
  bool made = false;
  void Update() override {
    if (when == MakeIn::Update) Make();
  }
  void FixedUpdate() override {
    if (when == MakeIn::FixedUpdate) Make();
  }
  void OnTriggerEnter(Collider*) override {
    if (when == MakeIn::Contact) Make();
  }

 private:
  // Update and FixedUpdate ask for the stone again and again, so the flag lets only the first
  // request through. It is set before the stone is built, so a call arriving during the build
  // cannot make a second one. The template is static and serves all three cases.
  void Make() {
    if (made) return;
    made = true;
    static const Template stone("Stone", [](GameObject& root) {
      root.AddComponent<BoxCollider>()->isTrigger = true;
      root.AddComponent<Newcomer>();
    });
    Instantiate(stone);
  }
};

}  // namespace

TEST(StartBeforeContactTest, NoContactReachesAComponentBeforeItsStart) {
  const std::pair<MakeIn, const char*> cases[] = {
      {MakeIn::Update, "made in Update"}, {MakeIn::FixedUpdate, "made in FixedUpdate"},
      {MakeIn::Contact, "made by a contact of the frame's first step"}};
  for (auto [when, label] : cases) {
    SCOPED_TRACE(label);
    lifeOfNewcomer.clear();
    EngineOptions options;
    // 0.05 s against steps of 0.02 s is 2.5 steps a frame. With several steps in a frame, a stone
    // made by a contact in the first one is reached by the next step of the same frame, so Start
    // has to run between them.
    options.virtualFrameSeconds = 0.05;  // two or three physics steps every frame
    EngineKit kit(std::move(options), kOnlyPhysics);
    Engine& engine = kit.GetEngine();
    GameObject* gate = engine.CreateObject("Gate");
    gate->AddComponent<BoxCollider>()->isTrigger = true;
    GameObject* mason = engine.CreateObject("Mason");
    // A solid collider without a body, placed on the gate's trigger, which gives the mason the
    // contact that the third case waits for.
    mason->AddComponent<BoxCollider>();
    mason->AddComponent<Mason>()->when = when;
    engine.RunFrames(4);
    // Stops here when too little was recorded, because the next lines read the first two entries.
    ASSERT_GE(lifeOfNewcomer.size(), 2u);
    EXPECT_EQ(lifeOfNewcomer[0], "Start");
    EXPECT_EQ(lifeOfNewcomer[1], "enter") << "the first contact after Start is its beginning";
  }
}
