// Asynchronous scene loads: the current scene keeps running (and drawing) while the new one's
// content is prepared on a worker thread; the switch comes at the end of a later frame, and
// content that cannot be prepared leaves the current scene in place with a clear error.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"

using namespace engine;

namespace {

// Counts the frames its scene runs.
class FrameCounter : public Component {
 public:
  static inline int updates = 0;
  void Update() override { ++updates; }
};

EngineOptions Windowed() {
  EngineOptions options;
  options.headless = false;  // frames on the real clock, as in a window
  return options;
}

// How long a test waits for a worker thread before it calls the load lost.
constexpr auto kDeadline = std::chrono::minutes(2);

struct SceneLoadTest : ::testing::Test {
  SceneLoadTest() {
    Debug::SetEcho(false);
    Trace::SetListener([this](const nlohmann::json& line) {
      if (line["kind"] == "log") logs.push_back(line["text"]);
      if (line["kind"] == "scene") scenes.push_back(line["name"]);
    });
    FrameCounter::updates = 0;
    engine.RegisterScene(0, "Street", [](Scene& s) { s.CreateObject("street")->AddComponent<FrameCounter>(); });
    engine.Boot(0);
    // The plain logger, whatever start-up hook put another in its place.
    Debug::SetLogger(std::make_shared<Logger>(Debug::EngineHandler()));
    scenes.clear();
    logs.clear();
  }
  ~SceneLoadTest() override {
    Debug::SetLogger(previousLogger);
    Trace::SetListener(nullptr);
    Debug::SetEcho(true);
  }
  // Runs frames until the load is done, giving up only after a deadline no loaded machine comes near.
  void RunUntilDone(const AsyncOperation& op) {
    const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
    while (!op.IsDone() && std::chrono::steady_clock::now() < giveUp) {
      engine.Frame(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::shared_ptr<ILogger> previousLogger = Debug::LoggerPtr();
  Engine engine{Windowed()};
  std::vector<std::string> logs, scenes;
};

TEST_F(SceneLoadTest, TheCurrentSceneRunsOnWhileTheNextIsPreparedThenSwitchesAtAFramesEnd) {
  std::atomic<bool> release{false};
  std::atomic<std::thread::id> preparedOn{};
  engine.RegisterScene(
      2, "Map", [](Scene& s) { s.CreateObject("map"); },
      [&] {
        preparedOn = std::this_thread::get_id();
        while (!release) std::this_thread::yield();
      });
  engine.Frame(0.016);
  auto op = engine.LoadSceneAsync(2);
  bool completedInMap = false;
  op->completed = [&] { completedInMap = engine.ActiveScene().Name() == "Map"; };
  const int before = FrameCounter::updates;
  for (int i = 0; i < 5; ++i) engine.Frame(0.016);
  EXPECT_EQ(FrameCounter::updates, before + 5) << "the street goes on while the map is prepared";
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(op->Progress(), 0.0f);
  EXPECT_EQ(engine.ActiveScene().Name(), "Street");

  release = true;
  RunUntilDone(*op);
  EXPECT_NE(preparedOn.load(), std::this_thread::get_id()) << "prepared on a worker thread";
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(op->Progress(), 1.0f);
  EXPECT_TRUE(completedInMap) << "completed is called once the new scene is built";
  EXPECT_EQ(engine.ActiveScene().Name(), "Map");
  EXPECT_EQ(scenes, std::vector<std::string>{"Map"});
}

// Asks for the map from inside a frame, as a button handler does.
class MapButton : public Component {
 public:
  static inline std::shared_ptr<AsyncOperation> op;
  static inline bool tapped = false;
  void Update() override {
    if (tapped) op = Engine::Current().LoadSceneAsync(2);
    tapped = false;
  }
};

TEST(HeadlessSceneLoadTest, SwitchesAtTheEndOfTheFrameAfterTheRequestEveryRun) {
  Engine engine;
  engine.RegisterScene(0, "Street", [](Scene& s) { s.CreateObject("street")->AddComponent<MapButton>(); });
  engine.RegisterScene(2, "Map", [](Scene& s) { s.CreateObject("map"); },
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
  engine.Boot(0);
  engine.Frame();
  MapButton::tapped = true;
  engine.Frame();  // the frame of the request ends as it is
  EXPECT_EQ(engine.ActiveScene().Name(), "Street");
  engine.Frame();  // the worker is awaited here, so the switch lands on the same frame every run
  EXPECT_EQ(engine.ActiveScene().Name(), "Map");
  EXPECT_TRUE(MapButton::op->IsDone());
  MapButton::op.reset();
}

TEST_F(SceneLoadTest, WithoutActivationAPreparedSceneWaitsAtNinetyPercent) {
  engine.RegisterScene(2, "Map", [](Scene& s) { s.CreateObject("map"); }, [] {});
  auto op = engine.LoadSceneAsync(2);
  op->allowSceneActivation = false;
  const auto giveUp = std::chrono::steady_clock::now() + kDeadline;
  while (op->Progress() < 0.9f && std::chrono::steady_clock::now() < giveUp) engine.Frame(0.016);
  engine.Frame(0.016);
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(engine.ActiveScene().Name(), "Street");
  op->allowSceneActivation = true;
  engine.Frame(0.016);
  EXPECT_EQ(engine.ActiveScene().Name(), "Map");
}

TEST_F(SceneLoadTest, ContentThatCannotBePreparedKeepsTheCurrentSceneAndSaysWhy) {
  engine.RegisterScene(
      2, "Map", [](Scene& s) { s.CreateObject("map"); },
      [] { throw std::runtime_error("cars.json: car 3: 'price' should be a whole number"); });
  const std::string expected = "Scene 'Map' could not be loaded: cars.json: car 3: 'price' should be a whole number";

  auto op = engine.LoadSceneAsync(2);
  RunUntilDone(*op);
  EXPECT_TRUE(op->IsDone());
  EXPECT_LT(op->Progress(), 1.0f);
  engine.LoadScene(2);
  engine.Frame(0.016);

  EXPECT_EQ(engine.ActiveScene().Name(), "Street");
  ASSERT_NE(engine.Find("street"), nullptr);
  EXPECT_EQ(logs, (std::vector<std::string>{expected, expected})) << "once for each load";
  EXPECT_TRUE(scenes.empty());
}

}  // namespace
