// Cost of one physics step: a stress scene of 1,000 triggers, and a scene shaped like a level.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;

// Counts contact calls, so the delivery path is part of the cost.
class Counter : public Component {
 public:
  int calls = 0;
  void OnTriggerEnter(Collider*) override { ++calls; }
  void OnTriggerStay(Collider*) override { ++calls; }
  void OnTriggerExit(Collider*) override { ++calls; }
};

GameObject* Trigger(const char* name, Vec3 position, Vec3 size, Transform* parent = nullptr) {
  GameObject* go = CreateObject(name, parent);
  go->GetTransform().SetLocalPosition(position);
  auto* box = go->AddComponent<BoxCollider>();
  box->size = size;
  box->isTrigger = true;
  return go;
}

GameObject* KinematicCar(Vec3 position) {
  GameObject* car = CreateObject("Car");
  car->GetTransform().SetPosition(position);
  car->AddComponent<Rigidbody>()->isKinematic = true;
  car->AddComponent<Counter>();
  return car;
}

// Drives every car along +z at `speed`, wrapping round a lane of `length`.
void Drive(const std::vector<Transform*>& cars, const std::vector<float>& starts, float time, float speed, float length) {
  for (size_t i = 0; i < cars.size(); ++i) {
    Vec3 p = cars[i]->LocalPosition();
    p.z = std::fmod(starts[i] + time * speed, length);
    cars[i]->SetLocalPosition(p);
  }
}

// 500 kinematic trigger boxes driving down 25 lanes through 500 static trigger boxes.
void BM_StepThousandTriggers(benchmark::State& state) {
  Engine engine;
  PhysicsWorld physics;
  std::vector<Transform*> cars;
  std::vector<float> starts;
  for (int lane = 0; lane < 25; ++lane)
    for (int i = 0; i < 20; ++i) {
      const float x = static_cast<float>(lane) * 3;
      const float z = static_cast<float>(i) * 4;
      Trigger("Gate", {x, 0, z}, Vec3(1.0f));
      GameObject* car = KinematicCar({x, 0, z + 2});
      auto* box = car->AddComponent<BoxCollider>();
      box->size = {1, 1, 1.5f};
      box->isTrigger = true;
      cars.push_back(&car->GetTransform());
      starts.push_back(z + 2);
    }
  float time = 0;
  for (auto _ : state) {
    time += kStep;
    Drive(cars, starts, time, 10, 80);
    physics.PhysicsStep(kStep);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["colliders"] = static_cast<double>(physics.ColliderCount());
}
BENCHMARK(BM_StepThousandTriggers);

// About a level: 16 cars (a solid body box and a front sensor each, on their layers) on four
// lanes, stop lines, zones, coins, static buildings and a kinematic pedestrian ragdoll. The
// argument is the number of lanes whose cars drive; the others wait in a queue at the light.
void BM_StepLevel(benchmark::State& state) {
  const auto drivingLanes = static_cast<size_t>(state.range(0));
  Engine engine;
  PhysicsWorld physics;
  std::vector<Transform*> cars;
  std::vector<float> starts;
  for (int lane = 0; lane < 4; ++lane) {
    const float x = static_cast<float>(lane) * 4;
    for (int i = 0; i < 4; ++i) {
      const float z = static_cast<float>(i) * 10;
      GameObject* car = KinematicCar({x, 0, z});
      car->SetLayer(LayerMask::NameToLayer(lane < 2 ? "MyCar" : "EnemyCar"));
      GameObject* body = CreateObject("Body", &car->GetTransform());
      body->SetLayer(car->Layer());
      body->AddComponent<BoxCollider>()->size = {1.8f, 1.4f, 4};
      Trigger("Sensor", {0, 0, 2.5f}, {1.5f, 1, 1}, &car->GetTransform())->SetLayer(LayerMask::NameToLayer("ProbeIgnore"));
      cars.push_back(&car->GetTransform());
      starts.push_back(z);
    }
    const std::pair<const char*, float> zones[] = {{"SpeedUp", 4}, {"Light", 12}, {"Stars", 20}, {"Clear", 38}};
    for (auto [zone, z] : zones) Trigger(zone, {x, 0, z}, {3, 2, 1})->SetLayer(LayerMask::NameToLayer(zone));
    for (int i = 0; i < 6; ++i)
      Trigger("Coin", {x + 1, 0.5f, 6.0f * static_cast<float>(i) + 3}, Vec3(0.6f))->SetLayer(LayerMask::NameToLayer("Coin"));
  }
  for (int i = 0; i < 20; ++i) {
    GameObject* building = CreateObject("Building");
    building->GetTransform().SetPosition({-8.0f - static_cast<float>(i % 2) * 24, 3, static_cast<float>(i) * 4});
    building->AddComponent<BoxCollider>()->size = {4, 6, 3.5f};
  }
  GameObject* counter = Trigger("Counter", {6, 0, 30}, {16, 3, 1});
  counter->AddComponent<Counter>();
  GameObject* spine = CreateObject("Spine");
  spine->GetTransform().SetPosition({20, 1.2f, 15});
  Rigidbody* spineBody = spine->AddComponent<Rigidbody>();
  spineBody->isKinematic = true;
  spine->AddComponent<CapsuleCollider>()->height = 1;
  for (float side : {-0.15f, 0.15f}) {
    GameObject* leg = CreateObject("Leg", &spine->GetTransform());
    leg->GetTransform().SetLocalPosition({side, -0.8f, 0});
    leg->AddComponent<Rigidbody>()->isKinematic = true;
    leg->AddComponent<BoxCollider>()->size = {0.2f, 0.6f, 0.2f};
    auto* hip = leg->AddComponent<CharacterJoint>();
    hip->connectedBody = spineBody;
    hip->anchor = {0, 0.3f, 0};
  }
  const std::vector<Transform*> driving(cars.begin(), cars.begin() + static_cast<long>(drivingLanes * 4));
  float time = 0;
  for (auto _ : state) {
    time += kStep;
    Drive(driving, starts, time, 8, 40);
    physics.PhysicsStep(kStep);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["colliders"] = static_cast<double>(physics.ColliderCount());
}
BENCHMARK(BM_StepLevel)->Arg(4)->Arg(2);

// The own cars' forward probe: 4 units ahead, every layer but 8, triggers included.
void BM_ForwardProbe(benchmark::State& state) {
  Engine engine;
  PhysicsWorld physics;
  for (int i = 0; i < 100; ++i) Trigger("Zone", {static_cast<float>(i % 10) * 3, 0, static_cast<float>(i / 10) * 3}, Vec3(1.0f));
  physics.PhysicsStep(kStep);
  int hits = 0, i = 0;
  for (auto _ : state) {
    const Vec3 origin(static_cast<float>(i % 10) * 3, 0, static_cast<float>(i / 10 % 10) * 3 - 3);
    RaycastHit hit;
    hits += Physics::Raycast(origin, {0, 0, 1}, 4, &hit, ~(1 << 8));
    ++i;
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ForwardProbe);

}  // namespace
