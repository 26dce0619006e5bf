// Traffic play: the spawner's release schedule, computer waves, the enemy light's phases, own cars
// at the stop line and in the queue, crashes, coins, pedestrians and the player's light.
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/engine_kit.h"
#include "engine/physics/physics.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelData.h"
#include "game/traffic/Car.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/CarSpawnManager.h"
#include "game/traffic/CharachterController.h"
#include "game/traffic/Coin.h"
#include "game/traffic/PlayerControllerManager.h"
#include "game/traffic/TraficLambAI.h"
#include "platform/spline.h"
#include "platform/tween.h"
#include "platform/ui.h"

using namespace engine;
using namespace game;

namespace {

// Length of one simulated frame in seconds. Durations are turned into frame counts with it, and
// the timing checks allow 1.5 of these (0.025 s), since an event can only land on a frame
// boundary.
constexpr float kFrame = 1.0f / 60.0f;

// Notes when it was created, so a test can read a release schedule off the Garbage container.
class Released : public Component {
 public:
  std::string kind;
  float createdAt = 0;
  // Game time keeps running from one test case to the next, so a reader subtracts the time at
  // which its own case began.
  void Awake() override { createdAt = Time::GameTime(); }
};

// Writes down what the bus carries; for light changes also the colour the game state holds then.
class BusLog : public Component {
 public:
  int fails = 0;
  // One entry per raise: first the colour the event carried, second the flag read from LevelData
  // while the raise was still running. The two differ if a sender raises before it stores.
  std::vector<std::pair<bool, bool>> lights;
  // Subscribes through EventManager::Instance(), so an EventManager must exist before this
  // component is enabled. OnDisable removes the same two handlers, which keeps the bus from
  // calling a log that is switched off.
  void OnEnable() override {
    EventManager::Instance()->AddLevelFailed(this, &BusLog::Failed);
    EventManager::Instance()->AddOnLightChanged(this, &BusLog::Light);
  }
  void OnDisable() override {
    EventManager::Instance()->RemoveLevelFailed(this, &BusLog::Failed);
    EventManager::Instance()->RemoveOnLightChanged(this, &BusLog::Light);
  }
  void Failed() { ++fails; }
  void Light(bool green) { lights.emplace_back(green, GameManager::Instance()->datas->IsTraficLightGreen); }
};

// The game scene's shared state, a physics world and tweens; everything else is built per test.
class TrafficTest : public ::testing::Test {
 protected:
  // The order matters: the bus and the level data come before GameManager, whose datas and Garbage
  // are filled in by hand, and BusLog comes last because its OnEnable looks up the EventManager
  // instance.
  TrafficTest() {
    GameObject* game = engine.CreateObject("Game");
    bus = game->AddComponent<EventManager>();
    datas = game->AddComponent<LevelData>();
    coinText = engine.CreateObject("CoinText")->AddComponent<Text>();
    datas->CoinText = coinText;
    gm = game->AddComponent<GameManager>();
    gm->datas = datas;
    garbage = &engine.CreateObject("Garbage")->GetTransform();
    gm->Garbage = garbage;
    busLog = game->AddComponent<BusLog>();
  }

  // Builds an object the way the level pieces do: fields set before Awake.
  GameObject* Build(const std::string& name, const std::function<void(GameObject&)>& fill) {
    // The fill function runs while Instantiate is building the object, so lambdas passed here may
    // capture a test's locals by reference and hand component pointers out through them.
    Template piece(name, fill);
    return engine.Instantiate(piece);
  }

  // A standing computer car whose collider sits two levels below its CarEnemy, 40 ahead on the
  // lane; `model` receives the model a crash throws.
  GameObject* BuildTruck(GameObject*& model) {
    // With the root at the origin the hull spans x from -5 to 5 and z from 39 to 41, wide enough
    // to block lanes at -2, 0 and 2. The follower is switched off and has no spline, so the truck
    // stays where it is. The caller's pointer is set by the time Build returns.
    return Build("Truck", [&](GameObject& root) {
      auto* follower = root.AddComponent<SplineFollower>();
      follower->follow = false;
      auto* enemy = root.AddComponent<CarEnemy>();
      enemy->follow = follower;
      model = CreateObject("Model", &root.GetTransform());
      enemy->modelEnemy = model;
      GameObject* hull = CreateObject("Hull", &model->GetTransform());
      hull->SetLayer(LayerMask::NameToLayer("EnemyCar"));
      hull->GetTransform().SetLocalPosition({0, 0, 40});
      hull->AddComponent<BoxCollider>()->size = {10, 2, 2};
    });
  }

  // Rounds to whole frames instead of cutting off: 0.9 s is 54 frames even if the float division
  // lands just under 54.
  void RunSeconds(float seconds) { engine.RunFrames(static_cast<int>(std::lround(seconds / kFrame))); }

  // A straight lane along +z at height 0.
  SplineComputer* Lane(float x, float length = 100) {
    // With two points the lane is one straight segment, so a fraction of it maps directly to z:
    // 0.14 on the default lane is z = 14.
    auto* lane = engine.CreateObject("Lane")->AddComponent<SplineComputer>();
    lane->SetPoints({{x, 0, 0}, {x, 0, length}});
    return lane;
  }

  // A trigger box on a named layer: stop lines, crossing zones, lane ends.
  GameObject* Zone(const char* layer, Vec3 position, Vec3 size) {
    // The box is centred on the position, so a zone 1 deep at z = 30 begins at 29.5. The tests
    // that need an exact distance to the stop line count from that near face.
    GameObject* zone = engine.CreateObject(layer);
    zone->SetLayer(LayerMask::NameToLayer(layer));
    zone->GetTransform().SetPosition(position);
    auto* box = zone->AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = true;
    return zone;
  }

  // An own car as the templates build it: a kinematic body 2 × 1 × 4 and a front sensor around
  // the car's origin (so the forward probe starts inside it and looks past it).
  Car* OwnCar(SplineComputer* lane, double percent) {
    // The body is 4 long and centred on the origin, so the car's front is 2 ahead of its position
    // on the lane. The sensor is 2.4 long after scaling, reaching 1.2 ahead, and therefore stays
    // inside the body.
    GameObject* go = Build("OwnCar", [](GameObject& root) {
      root.SetLayer(LayerMask::NameToLayer("MyCar"));
      root.AddComponent<Rigidbody>()->isKinematic = true;
      auto* body = root.AddComponent<BoxCollider>();
      body->size = {2, 1, 4};
      body->isTrigger = true;
      auto* follower = root.AddComponent<SplineFollower>();
      auto* car = root.AddComponent<Car>();
      car->follow = follower;
      GameObject* sensor = CreateObject("Sensor", &root.GetTransform());
      sensor->SetLayer(root.Layer());
      sensor->GetTransform().SetLocalScale({1, 1, 2.4f});
      auto* box = sensor->AddComponent<BoxCollider>();
      box->size = {1.5f, 1, 1};
      box->isTrigger = true;
      car->colBox = box;
      car->model = CreateObject("Model", &root.GetTransform());
    });
    auto* follower = go->GetComponent<SplineFollower>();
    // The lane is attached after Instantiate, so Awake runs without a spline. The caller gets the
    // car placed on its lane before any frame has moved it.
    follower->spline = lane;
    follower->SetPercent(percent);
    return go->GetComponent<Car>();
  }

  // Turns a distance along the lane into the fraction a follower takes. The length has to match
  // the one given to Lane; both default to 100.
  static double PercentAt(float z, float length = 100) { return z / length; }

  // Must stay above the references below: members are initialised in the order they are declared,
  // and engine, physics and tweens are all taken from this kit.
  EngineKit kit{{}, {.ui = false, .audio = false}};
  Engine& engine = kit.GetEngine();
  PhysicsWorld& physics = kit.Physics();
  TweenManager& tweens = kit.Tweens();
  EventManager* bus = nullptr;
  LevelData* datas = nullptr;
  GameManager* gm = nullptr;
  Text* coinText = nullptr;
  Transform* garbage = nullptr;
  BusLog* busLog = nullptr;
};

// ---- car spawner ----------------------------------------------------------------------------

struct Release {
  // What one release should look like: which template it came from, how many seconds after the
  // spawner was built it appeared, and the lane fraction it was given.
  std::string kind;
  float at;
  double percent;
};

// levelSpawnCar is the total number of releases, the ambulance-like object included: 3 with the
// flag set gives two cars and then that object, and 1 with the flag gives that object alone.
struct ReleaseCase {
  const char* name;
  int levelSpawnCar;
  bool ambulance;
  bool isMySpawn;
  std::vector<Release> expected;
};

// The follower is off, so a released object still holds its starting fraction when the test reads
// it seconds later. The template's own fraction of 0.9 differs from the ones the spawner gives
// cars, which shows whether the spawner overwrote it. Both arguments are captured by value because
// the template outlives this call.
std::shared_ptr<const Template> LaneObject(const std::string& kind, double templatePercent) {
  return std::make_shared<Template>(kind, [kind, templatePercent](GameObject& root) {
    auto* follower = root.AddComponent<SplineFollower>();
    follower->follow = false;
    follower->SetPercent(templatePercent);
    root.AddComponent<Released>()->kind = kind;
  });
}

// Runs the spawner once per case and reads the schedule off Garbage, whose children stand in
// release order. Six cars start in pairs, at 0.5, 0.4 and 0, while the ambulance-like object keeps
// its template's 0.9.
TEST_F(TrafficTest, OwnLaneReleasesEveryThreeQuartersOfASecondAtItsStartFractions) {
  constexpr double P = 0.5;
  const std::vector<ReleaseCase> cases = {
      {"three with the ambulance-like object last", 3, true, false,
       {{"car", 0.75f, P}, {"car", 1.5f, P}, {"ambulance", 2.25f, 0.9}}},
      {"six cars", 6, false, false,
       {{"car", 0.75f, P}, {"car", 1.5f, P}, {"car", 2.25f, P - 0.1}, {"car", 3.0f, P - 0.1},
        {"car", 3.75f, 0}, {"car", 4.5f, 0}}},
      {"one with the flag is the ambulance-like object alone", 1, true, false, {{"ambulance", 0.75f, 0.9}}},
      {"IsMySpawn releases nothing", 3, true, true, {}},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    datas->levelSpawnCar = c.levelSpawnCar;
    SplineComputer* lane = Lane(0);
    const float start = Time::GameTime();
    GameObject* spawnerObject = Build("Spawner", [&](GameObject& root) {
      auto* spawner = root.AddComponent<CarSpawnManager>();
      spawner->CarPrefab = {LaneObject("car", 0.9)};
      spawner->AmbulanceAndLikeObject = LaneObject("ambulance", 0.9);
      spawner->myCars = lane;
      spawner->PercentageStartPos = static_cast<float>(P);
      spawner->SpawnAmbulanceAndLikeObject = c.ambulance;
      spawner->IsMySpawn = c.isMySpawn;
    });
    // The longest schedule ends at 6 × 0.75 = 4.5 s, so the run leaves another 1.5 s in which a
    // surplus release would show up in the count.
    RunSeconds(6);

    // Has to stop the test on a mismatch, because the loop below uses the child index to look into
    // the expected list.
    ASSERT_EQ(garbage->ChildCount(), static_cast<int>(c.expected.size()));
    for (int i = 0; i < garbage->ChildCount(); ++i) {
      GameObject& released = garbage->GetChild(i)->GetGameObject();
      const Release& want = c.expected[static_cast<size_t>(i)];
      EXPECT_EQ(released.GetComponent<Released>()->kind, want.kind) << "release " << i;
      EXPECT_NEAR(released.GetComponent<Released>()->createdAt - start, want.at, 1.5f * kFrame) << "release " << i;
      EXPECT_NEAR(released.GetComponent<SplineFollower>()->GetPercent(), want.percent, 1e-6) << "release " << i;
      // Lanes of earlier cases stay in the scene, so this also shows that the release sits on the
      // lane of the current case.
      EXPECT_EQ(released.GetComponent<SplineFollower>()->spline.Get(), lane);
    }
    // The next case counts Garbage's children from zero, so the spawner goes first, then
    // everything it released, and a frame runs before anything new is built.
    Destroy(spawnerObject);
    for (Transform* child : garbage->Children()) Destroy(&child->GetGameObject());
    engine.Frame();
  }
}

// Equal lower and upper bounds fix every random wait at 2 s, so waves fall at 1 s and 3 s after
// the tap. The child count is checked just before and just after each: 0 at 0.9 s, 3 at 1.1 s, 3
// at 2.9 s and 6 at 3.1 s.
TEST_F(TrafficTest, ComputerWavesPutOneCarOnEachLaneInLaneOrder) {
  auto* light = engine.CreateObject("EnemyLight")->AddComponent<TraficLambAI>();
  const std::vector<SplineComputer*> lanes = {Lane(-4), Lane(0), Lane(4)};
  auto enemy = std::make_shared<Template>("Enemy", [](GameObject& root) {
    auto* follower = root.AddComponent<SplineFollower>();
    follower->follow = false;
    root.AddComponent<CarEnemy>()->follow = follower;
  });
  CarSpawnManager* spawner = nullptr;
  Build("Spawner", [&](GameObject& root) {
    spawner = root.AddComponent<CarSpawnManager>();
    spawner->AITraficLamb = light;
    // Both entries are the same template, so the result is the same whichever one a lane gets.
    spawner->EnemyCarPrefab = {enemy, enemy};
    for (SplineComputer* lane : lanes) spawner->enemyCars.push_back(lane);
    spawner->spawnEnemyTime = 1;
    spawner->SpawnIntervalDown = 2;
    spawner->SpawnIntervalUp = 2;
  });
  bus->TapToPlay();
  // The spawner's interval bounds have already been copied into the level data by the time the
  // raise returns, before any frame has run.
  EXPECT_EQ(datas->EnemySpawnIntervalDown, 2);
  EXPECT_EQ(datas->EnemySpawnIntervalUp, 2);

  RunSeconds(0.9f);
  EXPECT_EQ(garbage->ChildCount(), 0);
  RunSeconds(0.2f);  // the first wave after the scene value of spawnEnemyTime
  ASSERT_EQ(garbage->ChildCount(), 3);
  RunSeconds(1.8f);
  EXPECT_EQ(garbage->ChildCount(), 3);
  RunSeconds(0.2f);  // then after a wait drawn from the game state's bounds
  ASSERT_EQ(garbage->ChildCount(), 6);
  for (int i = 0; i < 6; ++i) {
    GameObject& car = garbage->GetChild(i)->GetGameObject();
    // Three cars per wave in lane order means child i belongs to lane i % 3: child 4 is the second
    // car of the second wave, on the middle lane.
    EXPECT_EQ(car.GetComponent<SplineFollower>()->spline.Get(), lanes[static_cast<size_t>(i % 3)]) << "car " << i;
    EXPECT_EQ(car.GetComponent<CarEnemy>()->AITraficLamb.Get(), light) << "car " << i;
  }
}

// ---- enemy light ----------------------------------------------------------------------------

TEST_F(TrafficTest, EnemyLightStaysGreenForTwoDrawsThenAlternates) {
  // Both bounds are 2, so every draw is 2 s. The switch at 2 s keeps the light green, and the
  // following ones turn it red at 4 s, green at 6 s and red at 8 s. The 9 s run ends before the
  // next one at 10 s.
  TraficLambAI* light = nullptr;
  GameObject* green = engine.CreateObject("Green");
  GameObject* red = engine.CreateObject("Red");
  Build("EnemyLight", [&](GameObject& root) {
    light = root.AddComponent<TraficLambAI>();
    light->greenLightEffect = green;
    light->redLightEffect = red;
    light->randomTimeDown = 2;
    light->randomTimeUp = 2;
  });
  RunSeconds(3);  // no switching before tap-to-play
  EXPECT_TRUE(light->IsEnemyTraficLightGreen);
  EXPECT_TRUE(green->ActiveSelf());
  EXPECT_FALSE(red->ActiveSelf());

  bus->TapToPlay();
  const float start = Time::GameTime();
  std::vector<std::pair<float, bool>> switches;
  bool last = light->IsEnemyTraficLightGreen;
  for (int frame = 0; frame < 9 * 60; ++frame) {
    engine.Frame();
    // IsLambGreen is first written by the first switch.
    if (Time::GameTime() - start > 2.1f) {
      // The first switch comes at 2 s, so starting the comparison at 2.1 s leaves a few frames of
      // margin for it to have been written.
      EXPECT_EQ(light->IsLambGreen, light->IsEnemyTraficLightGreen);
    }
    EXPECT_EQ(green->ActiveSelf(), light->IsEnemyTraficLightGreen);
    EXPECT_EQ(red->ActiveSelf(), !light->IsEnemyTraficLightGreen);
    // Only a change of colour is recorded. The opening switch leaves green as green, so it adds no
    // entry and the list holds three, not four.
    if (light->IsEnemyTraficLightGreen != last) {
      last = light->IsEnemyTraficLightGreen;
      switches.emplace_back(Time::GameTime() - start, last);
    }
  }
  ASSERT_EQ(switches.size(), 3u);
  const std::vector<std::pair<float, bool>> expected = {{4, false}, {6, true}, {8, false}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(switches[i].first, expected[i].first, 1.5f * kFrame) << "switch " << i;
    EXPECT_EQ(switches[i].second, expected[i].second) << "switch " << i;
  }
}

// The amber lamp warns before each change of colour, for the warning's length, and never before
// the opening switch that keeps the light green; the colour the cars obey still changes at the
// switch itself.
TEST_F(TrafficTest, TheComputerLightsAmberWarnsBeforeEachChangeOfColour) {
  // Phases last 2 s as in the test above and the warning 0.5 s, so amber should come on at 3.5,
  // 5.5 and 7.5 s and go out at the switch that follows.
  TraficLambAI* light = nullptr;
  GameObject* green = engine.CreateObject("Green");
  GameObject* red = engine.CreateObject("Red");
  GameObject* amber = engine.CreateObject("Amber");
  Build("EnemyLight", [&](GameObject& root) {
    light = root.AddComponent<TraficLambAI>();
    light->greenLightEffect = green;
    light->redLightEffect = red;
    light->amberLightEffect = amber;
    light->amberWarning = 0.5f;
    light->randomTimeDown = 2;
    light->randomTimeUp = 2;
  });
  RunSeconds(1);
  EXPECT_FALSE(amber->ActiveSelf()) << "unlit before tap-to-play";
  bus->TapToPlay();
  const float start = Time::GameTime();
  std::vector<std::pair<float, bool>> amberTurns;  // when the amber lamp came on or went out
  bool lit = false;
  for (int frame = 0; frame < 9 * 60; ++frame) {
    engine.Frame();
    // Records only the frames where the lamp turns on or off, beginning from unlit, so entries
    // must alternate between true and false.
    if (amber->ActiveSelf() != lit) {
      lit = amber->ActiveSelf();
      amberTurns.emplace_back(Time::GameTime() - start, lit);
    }
    if (lit) {
      EXPECT_EQ(light->AmberShown(), true);
      EXPECT_EQ(green->ActiveSelf(), light->IsEnemyTraficLightGreen) << "the colour shown stays on under the amber";
    }
  }
  // Green for two phases (to 4 s), red to 6 s, green to 8 s: amber in the last half second of each.
  const std::vector<std::pair<float, bool>> expected = {{3.5f, true}, {4, false}, {5.5f, true},
                                                        {6, false},   {7.5f, true}, {8, false}};
  // The exact count also covers the opening switch: an amber before 2 s would add two entries and
  // fail here.
  ASSERT_EQ(amberTurns.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(amberTurns[i].first, expected[i].first, 1.5f * kFrame) << "turn " << i;
    EXPECT_EQ(amberTurns[i].second, expected[i].second) << "turn " << i;
  }
}

// The player's light shows amber for a moment on each tap, with the new colour already lit.
TEST_F(TrafficTest, EachTapFlashesThePlayerLightsAmberForAMoment) {
  // Times are counted from the first tap. Its flash alone would end at 0.4 s, but the second tap
  // at 0.3 s carries it to 0.7 s. The lamp is therefore still lit at 0.5 s and out at 0.8 s.
  PlayerControllerManager* light = nullptr;
  GameObject* amber = engine.CreateObject("Amber");
  GameObject* green = engine.CreateObject("Green");
  Build("PlayerLight", [&](GameObject& root) {
    light = root.AddComponent<PlayerControllerManager>();
    light->amberLightEffect = amber;
    light->greenLightEffect = green;
    light->amberFlash = 0.4f;
  });
  engine.Frame();
  EXPECT_FALSE(amber->ActiveSelf());
  // No frame runs between the tap and the checks below, so the flag and all lamps have to change
  // inside this call.
  light->TraffickLightChanged();
  EXPECT_TRUE(datas->IsTraficLightGreen);
  EXPECT_TRUE(green->ActiveSelf());
  EXPECT_TRUE(amber->ActiveSelf());
  RunSeconds(0.3f);
  light->TraffickLightChanged();  // a second tap keeps it lit for its own moment
  RunSeconds(0.2f);
  EXPECT_TRUE(amber->ActiveSelf());
  EXPECT_FALSE(datas->IsTraficLightGreen);
  RunSeconds(0.3f);
  EXPECT_FALSE(amber->ActiveSelf());
}

// ---- computer cars --------------------------------------------------------------------------

TEST_F(TrafficTest, AComputerCarHaltsAtItsLineOnRedAndRestartsAtCruiseSpeedOnGreen) {
  // cruise is the speed the car must restart with: 13 for an ordinary computer car, 5 for one with
  // IsStickman set.
  struct Case {
    const char* name;
    bool stickman;
    float cruise;
  };
  for (const Case& c : {Case{"car", false, 13}, Case{"stickman", true, 5}}) {
    SCOPED_TRACE(c.name);
    // The play flag is set directly instead of raising TapToPlay, which would start the light's
    // own switching. The light then stays red until the test turns it green.
    gm->IsPlayGame = true;
    auto* light = engine.CreateObject("EnemyLight")->AddComponent<TraficLambAI>();
    light->IsEnemyTraficLightGreen = false;
    SplineComputer* lane = Lane(0);
    GameObject* line = Zone("Light", {0, 0, 30}, {10, 2, 1});
    CarEnemy* enemy = nullptr;
    GameObject* go = Build("Enemy", [&](GameObject& root) {
      root.SetLayer(LayerMask::NameToLayer("EnemyCar"));
      root.AddComponent<Rigidbody>()->isKinematic = true;
      auto* body = root.AddComponent<BoxCollider>();
      body->size = {2, 1, 4};
      body->isTrigger = true;
      auto* follower = root.AddComponent<SplineFollower>();
      enemy = root.AddComponent<CarEnemy>();
      enemy->follow = follower;
      enemy->IsStickman = c.stickman;
    });
    go->GetComponent<SplineFollower>()->spline = lane;
    // 29.5 is the near face of the line and 2 is half the car's length, so the car starts at z =
    // 12.5 with its front 15 short of the line. It needs about 1.2 s at speed 13 and 3 s at speed
    // 5, both within the 5 s run.
    go->GetComponent<SplineFollower>()->SetPercent(PercentAt(29.5f - 2 - 15));  // past its first second
    enemy->AITraficLamb = light;
    RunSeconds(5);
    EXPECT_FALSE(enemy->follow->follow);
    // A computer car halted at the line has its speed set to zero, unlike an own car, which keeps
    // 13 while its follower is off. The restart therefore has to set the cruise speed again.
    EXPECT_EQ(enemy->follow->followSpeed, 0);
    EXPECT_TRUE(enemy->IsLightDetected);

    light->IsEnemyTraficLightGreen = true;
    // One frame is enough for the waiting car to notice the new colour; nothing is raised on the
    // bus here.
    engine.Frame();
    EXPECT_TRUE(enemy->follow->follow);
    EXPECT_EQ(enemy->follow->followSpeed, c.cruise);
    Destroy(go);
    Destroy(line);
    Destroy(&light->GetGameObject());
    engine.Frame();
  }
}

// ---- own cars -------------------------------------------------------------------------------

TEST_F(TrafficTest, ACarReachingTheLineInItsFirstFourTenthsOfASecondPassesItOnRed) {
  // At speed 13 a gap of 2 is covered in 2 / 13 = 0.15 s and a gap of 10 in 0.77 s, one on each
  // side of the 0.4 s limit.
  struct Case {
    const char* name;
    float gapToLine;  // between the car's front and the stop line when it is released
    bool halts;
  };
  const std::vector<Case> cases = {{"reaches the line at ~0.15 s", 2, false},
                                   {"reaches the line at ~0.77 s", 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplineComputer* lane = Lane(0);
    GameObject* line = Zone("Light", {0, 0, 30}, {10, 2, 1});
    // Subtracting the gap and the 2 from the car's centre to its front gives a start at z = 25.5
    // for the short gap and 17.5 for the long one.
    Car* car = OwnCar(lane, PercentAt(29.5f - c.gapToLine - 2));
    RunSeconds(2);
    EXPECT_EQ(car->follow->follow, !c.halts);
    EXPECT_EQ(car->CarStoped, c.halts);
    Destroy(&car->GetGameObject());
    Destroy(line);
    engine.Frame();
  }
}

// The first car starts with its front 13.5 short of the line and halts there after about a second.
// The second starts 10 behind it and stops for the car ahead, not for the line. The two kinds of
// halt leave different speeds behind, and that decides how each car restarts.
TEST_F(TrafficTest, OnGreenALineCarRestartsAtFullSpeedWhileAQueuedCarRampsUpFromZero) {
  bus->TapToPlay();
  PlayerControllerManager* light = nullptr;
  Build("PlayerLight", [&](GameObject& root) { light = root.AddComponent<PlayerControllerManager>(); });
  SplineComputer* lane = Lane(0);
  Zone("Light", {0, 0, 30}, {10, 2, 1});
  Car* first = OwnCar(lane, PercentAt(14));
  Car* second = OwnCar(lane, PercentAt(4));
  RunSeconds(3);
  ASSERT_FALSE(first->follow->follow) << "the first car halts at the line";
  ASSERT_FALSE(second->follow->follow) << "the second car queues behind it";
  // The line halt only switches the follower off and leaves the speed at 13, while the queue halt
  // drops it to 0. On green the first car can go on at once and the second has to build its speed
  // up.
  EXPECT_EQ(first->follow->followSpeed, 13);
  EXPECT_EQ(second->follow->followSpeed, 0);

  light->TraffickLightChanged();
  EXPECT_TRUE(datas->IsTraficLightGreen);
  engine.Frame();
  EXPECT_TRUE(first->follow->follow);
  EXPECT_EQ(first->follow->followSpeed, 13);
  EXPECT_TRUE(second->follow->follow);
  // It gains 40 a second, every frame alike, and is at cruise speed in about a third of a second.
  float reached = 0, previous = second->follow->followSpeed;
  // The loop ends at the first frame at cruise speed or after one second. If the car never gets
  // there, reached stays 0 and the time check below fails.
  for (int frame = 1; frame <= 60 && reached == 0; ++frame) {
    engine.Frame();
    const float now = second->follow->followSpeed;
    if (now < 13) {
      // One frame adds 40 / 60, about 0.67. The frame that reaches 13 is left out, since its gain
      // may be cut short at the cruise speed.
      EXPECT_NEAR(now - previous, 40 * kFrame, 1e-3f) << "frame " << frame;
    }
    previous = now;
    if (now >= 13) reached = static_cast<float>(frame) * kFrame;
  }
  // 13 / 40 is 0.325 s, or 19.5 frames, so the speed is reached on the 20th frame, at 0.333 s.
  EXPECT_NEAR(reached, 1.0f / 3, 1.5f * kFrame);
  EXPECT_LT(previous, 13 + 40 * kFrame) << "no more than one frame's gain past it";
}

// Both cars start level at the same speed on lanes 4 apart, so they miss each other and meet the
// truck's hull together. Their fronts have 37 to go to its face at z = 39, which takes about 2.8 s
// of the 4 s run.
TEST_F(TrafficTest, TwoCarsHittingOneComputerCarInTheSameStepFailTheLevelOnce) {
  bus->TapToPlay();
  // No player light exists in this test. The flag is written straight into the level data, and the
  // cars cross the line at z = 20 on green before they reach the truck.
  datas->IsTraficLightGreen = true;
  SplineComputer* left = Lane(-2);
  SplineComputer* right = Lane(2);
  Zone("Light", {0, 0, 20}, {10, 2, 1});
  GameObject* thrown = nullptr;
  BuildTruck(thrown);
  Car* a = OwnCar(left, 0);
  Car* b = OwnCar(right, 0);
  RunSeconds(4);
  // Two contacts but one failure: whichever car is handled second must not raise the event again.
  EXPECT_EQ(busLog->fails, 1);
  EXPECT_FALSE(gm->IsPlayGame);
  EXPECT_FALSE(a->follow->follow);
  EXPECT_FALSE(b->follow->follow);
  EXPECT_NEAR(thrown->GetTransform().LocalPosition().x, 3, 1e-4) << "thrown aside, away from the own cars' side";
}

TEST_F(TrafficTest, ACoinAddsTenOnlyDuringPlay) {
  const struct {
    bool playing;
    // The balance stops at the top of the int range: INT_MAX - 4 plus 10 would overflow, so
    // INT_MAX is expected.
    int before, after;
  } cases[] = {{false, 40, 40}, {true, 40, 50}, {true, INT_MAX - 4, INT_MAX}};
  for (const auto [playing, before, after] : cases) {
    SCOPED_TRACE(std::string(playing ? "during play" : "before tap-to-play") + " from " + std::to_string(before));
    gm->IsPlayGame = playing;
    datas->Coin = before;
    SplineComputer* lane = Lane(0);
    GameObject* coin = Build("Coin", [](GameObject& root) {
      root.SetLayer(LayerMask::NameToLayer("Coin"));
      root.GetTransform().SetPosition({0, 0, 10});
      root.AddComponent<SphereCollider>()->isTrigger = true;
      root.AddComponent<Coin>()->burstCoin = CreateObject("Burst", &root.GetTransform())->AddComponent<ParticleSystem>();
    });
    Car* car = OwnCar(lane, 0);
    // With the sensor left on, the car would have two colliders to touch the coin with, and the
    // expected gain of exactly 10 rests on a single contact.
    car->colBox->SetEnabled(false);  // one collider, one contact
    RunSeconds(2.5f);
    EXPECT_EQ(datas->Coin, after) << "a balance near the top stays at the top";
    // Before tap-to-play nothing is added, so the label is compared only in the cases where the
    // balance was written.
    if (playing) {
      EXPECT_EQ(coinText->text, std::to_string(after));
    }
    EXPECT_FALSE(coin->ActiveSelf()) << "the coin flies away either way";
    Destroy(&car->GetGameObject());
    Destroy(coin);
    engine.Frame();
  }
}

// A crashed own car's model is thrown to the side its cars come from, the computer car's to the other.
TEST_F(TrafficTest, ACrashThrowsTheTwoModelsApartByTheSideTheOwnCarsComeFrom) {
  // Expected sideways offsets of the two thrown models: 3 and -3, with the signs swapped when
  // CarIsLeft changes.
  struct Case {
    bool carIsLeft;
    float ownX, enemyX;
  };
  for (const Case& c : {Case{true, 3, -3}, Case{false, -3, 3}}) {
    SCOPED_TRACE(c.carIsLeft ? "cars from the left" : "cars from the right");
    // Raised anew in each case, because the crash that ends the previous one also ends play.
    bus->TapToPlay();
    datas->IsTraficLightGreen = true;
    GameObject* spawner = Build("Spawner", [&](GameObject& root) {
      auto* s = root.AddComponent<CarSpawnManager>();
      // Keeps the spawner from releasing cars of its own. It is here only to supply CarIsLeft.
      s->IsMySpawn = true;
      s->CarIsLeft = c.carIsLeft;
    });
    SplineComputer* lane = Lane(0);
    GameObject* line = Zone("Light", {0, 0, 20}, {10, 2, 1});
    GameObject* thrown = nullptr;
    GameObject* truck = BuildTruck(thrown);
    Car* car = OwnCar(lane, 0);
    RunSeconds(4);
    ASSERT_EQ(busLog->fails, 1);
    EXPECT_NEAR(car->model->GetTransform().LocalPosition().x, c.ownX, 1e-4);
    EXPECT_NEAR(thrown->GetTransform().LocalPosition().x, c.enemyX, 1e-4);
    for (GameObject* go : {spawner, line, truck, &car->GetGameObject()}) Destroy(go);
    // The log is shared by both cases, and each expects exactly one failure, so the count starts
    // again from zero.
    busLog->fails = 0;
    engine.Frame();
  }
}

// What an own car does when it drives into a zone on each layer it reacts to, during play (the
// ambulance-like object's turn-off is a scenario of the real game).
TEST_F(TrafficTest, ZonesOnTheOwnLaneSpeedUpLiftClearOrLetAnOrdinaryCarPass) {
  // The objects a zone can act on, gathered so that each case's check can look at the ones its
  // layer should have changed and at those it should have left alone.
  struct Parts {
    Car* car;
    GameObject *body, *legs, *destination;
    ParticleSystem* emoji;
  };
  struct Case {
    const char* layer;
    bool ambulance;
    std::function<void(const Parts&)> expect;
  };
  const Case cases[] = {
      {"SpeedUp", false,
       [](const Parts& p) {
         EXPECT_EQ(p.car->follow->followSpeed, 30) << "kept on green, where the target speed is 13 again";
         EXPECT_TRUE(p.car->follow->follow);
       }},
      {"Gadget", false,
       [](const Parts& p) {
         EXPECT_TRUE(p.legs->ActiveSelf());
         // The body is lifted to 8 while the legs, which start hidden and flattened to height 0,
         // are shown and stretched to full height. The car keeps its normal speed throughout.
         EXPECT_NEAR(p.body->GetTransform().LocalPosition().y, 8, 1e-3);
         EXPECT_NEAR(p.legs->GetTransform().LocalScale().y, 1, 1e-3);
         EXPECT_EQ(p.car->follow->followSpeed, 13);
       }},
      {"Clear", false, [](const Parts& p) { EXPECT_FALSE(p.car->GetGameObject().ActiveSelf()); }},
      {"Ambulance", false,
       [](const Parts& p) {
         EXPECT_TRUE(p.car->follow->follow) << "an ordinary car drives past the turn-off";
         EXPECT_FALSE(p.car->gameIsFalse);
         EXPECT_EQ(p.emoji->PlayCount(), 0);
       }},
  };
  bus->TapToPlay();
  datas->IsTraficLightGreen = true;
  GameObject* destination = engine.CreateObject("AmbulancePos");
  destination->GetTransform().SetPosition({15, 0, 24});  // beside the road, past the turn-off
  GameObject* playerLight = Build("PlayerLight", [&](GameObject& root) {
    // AmbulancePos belongs to the player light's component, so one has to exist even though the
    // light is never tapped here.
    root.AddComponent<PlayerControllerManager>()->AmbulancePos = &destination->GetTransform();
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + (c.ambulance ? " (ambulance-like object)" : ""));
    SplineComputer* lane = Lane(0);
    GameObject* zone = Zone(c.layer, {0, 0, 12}, {6, 2, 1});
    Car* car = OwnCar(lane, 0);
    car->colBox->SetEnabled(false);  // one collider, one contact
    car->Ambulance = c.ambulance;
    Parts parts{car, CreateObject("Body", &car->GetTransform()), CreateObject("Legs", &car->GetTransform()), destination,
                CreateObject("Emoji", &car->GetTransform())->AddComponent<ParticleSystem>()};
    // Hidden and squashed flat before the run, so the checks for the Gadget zone can only pass if
    // the car itself shows and stretches the legs.
    parts.legs->SetActive(false);
    parts.legs->GetTransform().SetLocalScale({1, 0, 1});
    car->carBody = parts.body;
    car->carGadgetFoot = parts.legs;
    car->emoji = parts.emoji;
    RunSeconds(3.5f);  // the zone at about 0.8 s, then two seconds and more for what it starts
    c.expect(parts);
    Destroy(&car->GetGameObject());
    Destroy(zone);
    engine.Frame();
  }
  Destroy(playerLight);
}

// ---- pedestrians ----------------------------------------------------------------------------

TEST_F(TrafficTest, APedestrianFailsTheLevelOnceWhateverThePlayState) {
  // Play is never started here, yet the hit must still fail the level. The second car follows 2
  // behind the first one's rear, so a pedestrian that reacted to every contact would raise the
  // failure twice.
  SplineComputer* lane = Lane(0);
  CharachterController* walker = nullptr;
  Rigidbody* spine = nullptr;
  Animator* anim = nullptr;
  Build("Pedestrian", [&](GameObject& root) {
    root.GetTransform().SetPosition({0, 0, 20});
    root.AddComponent<BoxCollider>()->isTrigger = true;
    anim = root.AddComponent<Animator>();
    GameObject* spineObject = CreateObject("Spine", &root.GetTransform());
    spineObject->GetTransform().SetLocalPosition({0, 3, 0});
    spine = spineObject->AddComponent<Rigidbody>();
    spine->isKinematic = true;
    // With gravity off the throw's direction stays as it was at the moment of impact, which the
    // angle check at the end relies on.
    spine->useGravity = false;
    spineObject->AddComponent<SphereCollider>();
    walker = root.AddComponent<CharachterController>();
    walker->rbSpine = spine;
    walker->charSkins = {CreateObject("SkinA", &root.GetTransform()), CreateObject("SkinB", &root.GetTransform())};
    // All looks are hidden before Awake, so the single one found visible after the first frame was
    // chosen by the pedestrian itself.
    for (auto& skin : walker->charSkins) skin->SetActive(false);
  });
  OwnCar(lane, PercentAt(6));
  OwnCar(lane, 0);  // a second car right behind the first
  engine.Frame();
  EXPECT_EQ(walker->charSkins[0]->ActiveSelf() + walker->charSkins[1]->ActiveSelf(), 1) << "one look is shown";

  RunSeconds(3);
  EXPECT_EQ(busLog->fails, 1);
  EXPECT_FALSE(walker->triggered);
  // The hit hands the figure from animation to physics: the animator goes off and the spine's body
  // stops being kinematic, so its velocity can carry it.
  EXPECT_FALSE(anim->Enabled());
  EXPECT_FALSE(spine->isKinematic);
  const Vec3 v = spine->Velocity();
  // Comparing the ratio of the components tests the direction without depending on the strength of
  // the throw: 60 degrees down means v.y / v.z = -tan 60°, about -1.73.
  EXPECT_NEAR(v.y / v.z, -std::tan(60 * math::kDeg2Rad), 1e-2) << "thrown forward and 60 degrees down";
}

// ---- player light ---------------------------------------------------------------------------

TEST_F(TrafficTest, EachTapSwitchesThePlayerLightAndTheFlagIsWrittenBeforeTheRaise) {
  // Runs the same sequence with and without a door, since doorAnim is optional: when it stays
  // null, taps must still switch the lamps, store the flag and raise the event.
  for (const bool withDoor : {false, true}) {
    SCOPED_TRACE(withDoor ? "with a door" : "without a door");
    busLog->lights.clear();
    GameObject* green = engine.CreateObject("Green");
    GameObject* red = engine.CreateObject("Red");
    PlayerControllerManager* light = nullptr;
    Animator* door = nullptr;
    GameObject* lightObject = Build("PlayerLight", [&](GameObject& root) {
      light = root.AddComponent<PlayerControllerManager>();
      light->LevelWinCount = 7;
      light->greenLightEffect = green;
      light->redLightEffect = red;
      light->lightAnim = root.AddComponent<Animator>();
      if (withDoor) light->doorAnim = door = CreateObject("Door", &root.GetTransform())->AddComponent<Animator>();
    });
    engine.Frame();
    // LevelWinCount has reached the level data by the end of the first frame; it is the number the
    // car spawner uses as its total of releases.
    EXPECT_EQ(datas->levelSpawnCar, 7);
    EXPECT_TRUE(red->ActiveSelf());
    EXPECT_FALSE(green->ActiveSelf());

    light->TraffickLightChanged();
    EXPECT_TRUE(datas->IsTraficLightGreen);
    EXPECT_TRUE(green->ActiveSelf());
    EXPECT_FALSE(red->ActiveSelf());
    light->TraffickLightChanged();
    EXPECT_FALSE(datas->IsTraficLightGreen);
    EXPECT_TRUE(red->ActiveSelf());
    // Each raise carries the new colour, already stored in the game state.
    EXPECT_EQ(busLog->lights, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
    if (door) {
      EXPECT_EQ(door->Fired(), (std::vector<std::string>{"Open", "Close"}));
    }
    EXPECT_EQ(light->lightAnim->Fired(), (std::vector<std::string>{"LightBulge", "LightBulge"}));

    datas->LevelScore = 3;
    // The third tap makes the light green again, so that the red found after PrepareLevel is the
    // result of a reset and not simply the colour left by the second tap.
    light->TraffickLightChanged();
    bus->PrepareLevel();
    EXPECT_FALSE(datas->IsTraficLightGreen);
    EXPECT_EQ(datas->LevelScore, 0);
    Destroy(lightObject);
    engine.Frame();
  }
}

}  // namespace
