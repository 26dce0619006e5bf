// Stories of the real game, headless, told through taps and keys and checked on the bus,
// the store and the scene.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "adlayer/Dawnline.h"
#include "content/loaders/car_catalogue.h"
#include "sdk/stand_ins.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/services/AnalyticsGA.h"
#include "game/traffic/Car.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/CarSpawnManager.h"
#include "game/traffic/CharachterController.h"
#include "game/traffic/PlayerControllerManager.h"
#include "platform/spline.h"
#include "tests/game/game_fixture.h"
#include "tools/autoplay.h"

using namespace engine;

namespace {
std::vector<game::Car*> OwnCars(Engine& engine) {
  std::vector<game::Car*> cars;
  for (auto& go : engine.ActiveScene().Objects())
    if (go->ActiveInHierarchy() && !go->IsDoomed())
      if (auto* car = go->GetComponent<game::Car>()) cars.push_back(car);
  return cars;
}

template <class T>
T* FirstActive(Engine& engine) {
  for (auto& go : engine.ActiveScene().Objects())
    if (go->ActiveInHierarchy())
      if (T* c = go->GetComponent<T>()) return c;
  return nullptr;
}
}  // namespace

using GameScenario = GameFixture;

TEST_F(GameScenario, TapToPlayThenTheLightThenW) {
  RunSeconds(0.5);
  trace_.clear();
  Tap("UI_TapToPlay");
  Tap("PlayArea");
  Press(Key::W);
  EXPECT_EQ(Events(), (std::vector<std::string>{"OnTapToPlay", "OnLightChanged(false)", "OnLightChanged(true)", "LevelCompleted"}));
  // The win's new-car quarter is saved with it.
  EXPECT_EQ(StoreWrites(), (std::vector<std::string>{"Level=1", "Coin=0", "LevelSize=100", "SliderFval=0.25"}));
}

TEST_F(GameScenario, AKeyLFailsAndTheFailScreenWaitsASecond) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  Press(Key::L);
  EXPECT_FALSE(game::GameManager::Instance()->IsPlayGame);
  EXPECT_FALSE(engine_.Find("UI_Fail"));
  RunSeconds(1.1);
  EXPECT_TRUE(engine_.Find("UI_Fail"));
}

// The end of a level, then the button of its screen: the same level again, or the next one.
struct LevelEnd {
  const char* name;
  Key key;
  double wait;  // until the end screen is up
  const char* screen;
  const char* button;
  const char* title;
  int levelNumber;
};

class LevelEndScenario : public GameFixture, public ::testing::WithParamInterface<LevelEnd> {};

TEST_P(LevelEndScenario, TheScreensButtonPreparesTheLevelItNames) {
  const LevelEnd& end = GetParam();
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  Press(end.key);
  RunSeconds(end.wait);
  ASSERT_TRUE(engine_.Find(end.screen));
  trace_.clear();
  Tap(end.button);
  EXPECT_EQ(Events(), (std::vector<std::string>{"OnLevelFinish", "OnPrepareLevel", "OnPlayer"}))
      << "the new piece's spawner announces its camera anchor as it starts";
  RunSeconds(0.1);
  EXPECT_FALSE(engine_.Find(end.screen));
  EXPECT_TRUE(engine_.Find("UI_TapToPlay"));
  EXPECT_EQ(engine_.Find("LevelText")->GetComponent<Text>()->text, end.title);
  EXPECT_EQ(game::GameManager::Instance()->datas->LevelNumber, end.levelNumber);
  EXPECT_TRUE(StoreWrites().empty()) << "what the level earned was saved when it ended, or not at all";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, LevelEndScenario,
    ::testing::Values(// the fail screen after a second, RETRY grown in a second after that
                      LevelEnd{"retry_after_a_fail", Key::L, 3.1, "UI_Fail", "retryButton", "LEVEL 1", 0},
                      // the new-car panel fills its quarter, then the complete screen grows in
                      LevelEnd{"next_after_a_win", Key::W, 4.5, "UI_Completed", "NextButton", "LEVEL 2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScenario, OwnCarsQueueOnRedAndRestartOnGreen) {
  RunSeconds(0.2);
  Tap("UI_TapToPlay");
  RunSeconds(5.8);  // level 1 releases its three cars; the light is red
  std::vector<game::Car*> cars = OwnCars(engine_);
  ASSERT_EQ(cars.size(), 3u);
  std::sort(cars.begin(), cars.end(), [](auto* a, auto* b) { return a->GetTransform().Position().z > b->GetTransform().Position().z; });
  for (auto* car : cars) EXPECT_FALSE(car->follow->follow) << "cars stand on red";
  EXPECT_TRUE(cars[0]->IsLightDetected) << "the first one stands at the line";
  for (size_t i = 1; i < cars.size(); ++i) {
    const float gap = cars[i - 1]->GetTransform().Position().z - cars[i]->GetTransform().Position().z;
    EXPECT_GT(gap, 3.5f) << "queued cars keep their distance";
    EXPECT_LT(gap, 9.0f) << "and queue close behind";
  }
  const float lineCarSpeed = cars[0]->follow->followSpeed;
  Tap("PlayArea");
  EXPECT_TRUE(cars[0]->follow->follow);
  EXPECT_FLOAT_EQ(cars[0]->follow->followSpeed, lineCarSpeed) << "the car at the line restarts at full speed";
  RunSeconds(0.1);
  EXPECT_TRUE(cars[1]->follow->follow);
  EXPECT_LT(cars[1]->follow->followSpeed, 13.0f) << "queued cars pick up speed from standing";
}

TEST_F(GameScenario, ComputerWavesWaitTheirIntervalBeforeTheFirstTap) {
  RunSeconds(3);
  int enemies = 0;
  for (auto& go : engine_.ActiveScene().Objects())
    if (go->ActiveInHierarchy() && go->GetComponent<game::CarEnemy>()) ++enemies;
  EXPECT_EQ(enemies, 1) << "level 1 has one computer lane and its first wave comes at 0.5 s";
}

TEST_F(GameScenario, GreenIntoTrafficCrashesAndFailsOnce) {
  RunSeconds(0.2);
  Tap("UI_TapToPlay");
  // Hold the queue on red until a computer car is about to cross, then let it go.
  bool released = false;
  for (int frame = 0; frame < 60 * 20 && !released; ++frame) {
    engine_.Frame();
    for (auto& go : engine_.ActiveScene().Objects())
      if (go->ActiveInHierarchy() && go->GetComponent<game::CarEnemy>()) {
        const float x = go->GetTransform().Position().x;
        if (x > -22 && x < -14) released = true;
      }
  }
  ASSERT_TRUE(released);
  Tap("PlayArea");
  ASSERT_TRUE(RunUntil("LevelFailed", 5));
  EXPECT_FALSE(game::GameManager::Instance()->IsPlayGame);
  RunSeconds(2);
  EXPECT_EQ(Count("LevelFailed"), 1u);
  EXPECT_TRUE(engine_.Find("UI_Fail"));
}

// Level 10 has a walker on a crossing past the junction.
class WalkerScenario : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 9); }
};

TEST_F(WalkerScenario, RunningOverAWalkerFailsTheLevelOnce) {
  RunSeconds(0.2);
  game::CharachterController* walker = nullptr;
  for (auto& go : engine_.ActiveScene().Objects())
    if (go->ActiveInHierarchy())
      if (auto* c = go->GetComponent<game::CharachterController>()) walker = c;
  ASSERT_NE(walker, nullptr);
  // Hold it still in the middle of the own lane.
  walker->GetComponent<Animator>()->SetEnabled(false);
  walker->GetTransform().SetPosition({0, 0, 20});
  Tap("UI_TapToPlay");
  Tap("PlayArea");
  ASSERT_TRUE(RunUntil("LevelFailed", 8));
  EXPECT_FALSE(walker->rbSpine->isKinematic) << "the walker falls as a ragdoll";
  RunSeconds(2);
  EXPECT_EQ(Count("LevelFailed"), 1u);
}

// Each traffic component is on exactly the events its description gives it, handlers that do
// nothing included, and leaves all of them when it is disabled.
TEST_F(WalkerScenario, TrafficComponentsHearTheEventsTheyAreDescribedWith) {
  RunSeconds(1.0);  // the first computer wave is out
  const std::vector<std::string> allEvents = {
      "OnPrepareLevel", "LevelCompleted", "LevelFailed", "OnMiniGame", "OnTapToPlay", "OnPlayer", "OnLevelFinish",
      "OnLevelProgressValueChanged", "OnBaleProgressValueChanged", "OnLightChanged", "OnEnemyLightChanged",
      "OnLightDetected", "OnCoinDetected", "OnSpawnCar", "OnSelectedUITap"};
  struct Case {
    const char* who;
    Component* component;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"PlayerControllerManager", game::PlayerControllerManager::Instance(),
       {"OnPrepareLevel", "LevelCompleted", "LevelFailed", "OnTapToPlay", "OnPlayer"}},
      {"CarSpawnManager", game::CarSpawnManager::Instance(), {"OnTapToPlay", "OnSpawnCar"}},
      {"CarEnemy", FirstActive<game::CarEnemy>(engine_),
       {"OnEnemyLightChanged", "LevelFailed", "LevelCompleted", "OnPrepareLevel"}},
      {"CharachterController", FirstActive<game::CharachterController>(engine_), {"LevelFailed"}},
      {"AnalyticsGA", game::AnalyticsGA::Instance(), {"OnPrepareLevel", "LevelFailed", "LevelCompleted"}},
  };
  game::EventManager* bus = game::EventManager::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    ASSERT_NE(c.component, nullptr);
    for (const std::string& event : allEvents) {
      const bool listed = std::find(c.events.begin(), c.events.end(), event) != c.events.end();
      EXPECT_EQ(bus->HandlerCount(event, c.component), listed ? 1u : 0u) << event;
    }
    c.component->SetEnabled(false);
    for (const std::string& event : allEvents) EXPECT_EQ(bus->HandlerCount(event, c.component), 0u) << event << " after disable";
    c.component->SetEnabled(true);
  }
}

// The bot plays through taps; what it prints goes nowhere.
class BotScenario : public GameFixture {
 protected:
  BotScenario() : quiet_(std::tmpfile()), bot_(1, quiet_) {}
  ~BotScenario() override { std::fclose(quiet_); }
  void SetUp() override {
    GameFixture::SetUp();
    engine_.AddSubsystem(&bot_);
  }
  void TearDown() override { engine_.RemoveSubsystem(&bot_); }
  int Coins() const { return game::GameManager::Instance()->datas->Coin; }
  std::string CounterText() { return engine_.Find("ScoreText")->GetComponent<Text>()->text; }

  std::FILE* quiet_;
  content::Autoplay bot_;
};

TEST_F(BotScenario, TheBotWinsTheFirstLevelAndTheCounterShowsEachCrossing) {
  std::vector<std::string> shown;
  for (int frame = 0; frame < 60 * 60 && Count("LevelCompleted") == 0; ++frame) {
    const size_t before = Count("OnLightDetected");
    engine_.Frame();
    if (Count("OnLightDetected") > before) shown.push_back(CounterText());
  }
  ASSERT_EQ(bot_.Attempts().size(), 1u);
  EXPECT_TRUE(bot_.Attempts()[0].completed);
  EXPECT_EQ(bot_.Attempts()[0].crossed, 3);
  EXPECT_EQ(shown, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
  EXPECT_EQ(Count("OnLightDetected"), 3u);
  EXPECT_EQ(Count("LevelCompleted"), 1u);
}

// A game that stops getting anywhere (here the light no longer takes a tap, so the own cars wait at
// red for ever) ends the bot's run as stuck once its bound of game time has passed.
TEST_F(BotScenario, ALevelNoPlayCanFinishStopsTheBotAsStuck) {
  ASSERT_TRUE(RunUntil("OnTapToPlay", 10));
  engine_.Find("PlayArea")->SetActive(false);
  const double bound = content::Autoplay::kStuckAfter;
  for (int frame = 0; frame < (bound + 30) * 60 && !bot_.Stuck(); ++frame) engine_.Frame();
  ASSERT_TRUE(bot_.Stuck()) << "the bot would wait for ever";
  EXPECT_LE(engine_.RealTime(), bound + 1) << "within the bound";
  EXPECT_EQ(bot_.StuckLevel(), 1);
  EXPECT_TRUE(bot_.Attempts().empty());
  EXPECT_TRUE(engine_.QuitRequested()) << "the run ends there";
  EXPECT_EQ(Count("LevelCompleted") + Count("LevelFailed"), 0u);
}

// Level 1 has coins on the own lane: the cars that cross pick them up.
TEST_F(BotScenario, CoinsPickedUpInALevelAreSavedWhenItIsComplete) {
  ASSERT_TRUE(RunUntil("LevelCompleted", 60));
  const int picked = Coins();
  EXPECT_GT(picked, 0);
  EXPECT_EQ(picked % 10, 0) << "ten a coin";
  EXPECT_EQ(engine_.Store().GetInt("Coin", -1), picked);
  const std::vector<std::string> writes = StoreWrites();
  EXPECT_EQ(std::count(writes.begin(), writes.end(), "Coin=" + std::to_string(picked)), 1);
}

// A player who saved 20 coins in an earlier game.
class SavedCoinsScenario : public BotScenario {
  void BeforeBoot() override { PlayerPrefs::SetInt("Coin", 20); }
};

TEST_F(SavedCoinsScenario, CoinsOfAFailedLevelAreNotSaved) {
  trace_.clear();  // the saved 20 were written before the game started
  for (int frame = 0; frame < 60 * 60 && Coins() == 20; ++frame) engine_.Frame();
  ASSERT_GT(Coins(), 20) << "no coin picked up";
  engine_.RemoveSubsystem(&bot_);
  Press(Key::L);
  RunSeconds(3.1);
  ASSERT_TRUE(engine_.Find("UI_Fail"));
  Tap("retryButton");
  RunSeconds(0.5);
  EXPECT_GT(Coins(), 20) << "the balance in play keeps them";
  EXPECT_EQ(engine_.Store().GetInt("Coin", -1), 20);
  for (const std::string& write : StoreWrites()) EXPECT_NE(write.rfind("Coin=", 0), 0u) << write;
}

// The reward of a win, over game time: the complete screen says what the level earned and its
// counter counts up, coin by coin, from the 20 saved before to the new total.
TEST_F(SavedCoinsScenario, TheCompleteScreenCountsTheLevelsCoinsUpToTheTotal) {
  ASSERT_TRUE(RunUntil("LevelCompleted", 60));
  engine_.RemoveSubsystem(&bot_);  // the player looks at the screen instead of tapping NEXT
  const int total = Coins();
  ASSERT_GT(total, 20) << "no coin picked up";
  trace_.clear();
  for (int frame = 0; frame < 60 * 10 && !engine_.Find("UI_Completed"); ++frame) engine_.Frame();
  ASSERT_TRUE(engine_.Find("UI_Completed"));
  RunSeconds(3.0);
  std::vector<int> counted;
  std::string earned;
  for (const auto& line : trace_) {
    if (line["kind"] != "ui" || !line.contains("text")) continue;
    if (line["object"] == "CompletedCoinTotal") counted.push_back(std::stoi(line["text"].get<std::string>()));
    if (line["object"] == "LevelCoinText") earned = line["text"];
  }
  EXPECT_EQ(earned, "+" + std::to_string(total - 20));
  ASSERT_GE(counted.size(), 3u) << "counted up, not set";
  EXPECT_EQ(counted.front(), 20) << "from the coins before the level";
  EXPECT_EQ(counted.back(), total) << "to the total";
  EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end())) << ::testing::PrintToString(counted);
  EXPECT_EQ(engine_.Find("CoinText", true)->GetComponent<Text>()->text, std::to_string(total));
}

// Thirty plays of a player who wins: the coins buy coin cars, and the new-car progress gives away
// only cars of its own line.
class ThirtyLevelsScenario : public GameFixture {
 protected:
  ThirtyLevelsScenario() : quiet_(std::tmpfile()), bot_(30, quiet_) {}
  ~ThirtyLevelsScenario() override { std::fclose(quiet_); }
  // Adverts fill, so the bot claims the progress's cars as they come.
  void BeforeBoot() override { sdk::InstallStandIns(engine_, {.fillRate = 1.0f, .latency = 0.5f, .watchSeconds = 2.0f}); }
  void SetUp() override {
    GameFixture::SetUp();
    engine_.AddSubsystem(&bot_);
  }
  void TearDown() override {
    engine_.RemoveSubsystem(&bot_);
    Corvane::Dawnline::Shutdown();
  }
  std::FILE* quiet_;
  content::Autoplay bot_;
};

TEST_F(ThirtyLevelsScenario, CoinsBuyAtLeastTwoCoinCarsAndTheProgressGivesNoneAway) {
  const auto cars = content::LoadCarCatalogue(std::filesystem::path(JUNCTION_CONTENT_DIR) / "cars.json");
  for (int frame = 0; frame < 60 * 60 * 40 && !engine_.QuitRequested(); ++frame) engine_.Frame();
  ASSERT_EQ(bot_.Attempts().size(), 30u);
  // Frames in which coins were paid (a purchase stores the lower balance with the car).
  std::vector<uint64_t> paidIn;
  for (const auto& line : trace_)
    if (line["kind"] == "store" && line["key"] == "Coin") paidIn.push_back(line["frame"]);
  int bought = 0, won = 0;
  std::string boughtCars;
  for (const auto& line : trace_) {
    if (line["kind"] != "store" || line["value"] != 1) continue;
    const auto car = std::find_if(cars.begin(), cars.end(), [&](const auto& c) { return c.key == line["key"]; });
    if (car == cars.end() || car->unlock == "owned") continue;
    SCOPED_TRACE(car->name);
    const bool paid = std::count(paidIn.begin(), paidIn.end(), line["frame"].get<uint64_t>()) > 0;
    if (car->unlock == "coins") {
      ++bought;
      boughtCars += (boughtCars.empty() ? "" : ", ") + car->name + " (" + std::to_string(car->price) + ")";
      EXPECT_TRUE(paid) << "a coin car comes only for its coins";
    } else {
      ++won;
      EXPECT_FALSE(paid);
      EXPECT_LE(car - cars.begin(), content::ProgressCars(cars)) << "won from the progress line";
    }
  }
  EXPECT_GE(bought, 2) << "coin cars bought";
  EXPECT_GE(won, 3) << "the progress gave its own cars, one every four wins";
  // The bot's table names each car it bought, with its price, in the line of the play that followed.
  std::string named;
  for (const auto& play : bot_.Attempts())
    if (!play.bought.empty()) named += (named.empty() ? "" : ", ") + play.bought;
  EXPECT_EQ(named, boughtCars);
}

// Level 3 has a barrier at the stop line: it lifts when the player's light turns green and drops
// on red.
class BarrierScenario : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 2); }
};

TEST_F(BarrierScenario, TheBarrierLiftsOnGreenAndDropsOnRed) {
  RunSeconds(0.2);
  engine::GameObject* arm = engine_.Find("BarrierArm");
  ASSERT_NE(arm, nullptr);
  auto lift = [arm] { return engine::math::ToEuler(arm->GetTransform().LocalRotation()).z; };
  EXPECT_NEAR(lift(), 0, 0.01f) << "closed while the light is red";

  Tap("UI_TapToPlay");
  RunSeconds(1);
  EXPECT_NEAR(lift(), 0, 0.01f) << "the start of play leaves the light red";
  Tap("PlayArea");
  RunSeconds(1);
  EXPECT_NEAR(lift(), 80, 0.01f);
  Tap("PlayArea");
  RunSeconds(1);
  EXPECT_NEAR(lift(), 0, 0.01f);
}

// A fresh level piece meets the road's colliders on its first physics step: its light's trigger
// must know its layers by then, or every Next and Retry buzzes the phone.
TEST_F(GameScenario, NextAndRetryGiveNoHapticPulse) {
  auto pulses = [this] {
    size_t n = 0;
    for (auto& l : trace_)
      if (l["kind"] == "sdk" && l["sdk"] == "haptics") ++n;
    return n;
  };
  for (int round = 0; round < 3; ++round) {
    RunSeconds(0.5);
    Tap("UI_TapToPlay");
    Press(Key::W);
    RunSeconds(4.5);  // the new-car panel fills its quarter, then the complete screen grows in
    ASSERT_TRUE(engine_.Find("UI_Completed"));
    trace_.clear();
    Tap("NextButton");
    RunSeconds(1.0);
    EXPECT_EQ(pulses(), 0u) << "Next, round " << round;

    Tap("UI_TapToPlay");
    Press(Key::L);
    RunSeconds(3.1);  // the fail screen after a second, RETRY grown in a second after that
    ASSERT_TRUE(engine_.Find("UI_Fail"));
    trace_.clear();
    Tap("retryButton");
    RunSeconds(1.0);
    EXPECT_EQ(pulses(), 0u) << "Retry, round " << round;
  }
}

// The trace tells which screens came and went and what their texts said, in the order it happened.
TEST_F(GameScenario, TheTraceFollowsTheScreensAndTheirTexts) {
  auto uiLines = [this] {
    std::vector<std::string> out;
    for (auto& l : trace_) {
      if (l["kind"] != "ui") continue;
      const std::string object = l["object"];
      out.push_back(l.contains("text") ? object + " \"" + l["text"].get<std::string>() + "\""
                                       : object + (l["active"].get<bool>() ? " shown" : " hidden"));
    }
    return out;
  };
  // Whether `wanted` appear in `lines` in this order (other screens' lines may come between).
  auto inOrder = [](const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
      at = std::find(at, lines.end(), w);
      if (at == lines.end()) return false;
      ++at;
    }
    return true;
  };
  RunSeconds(0.5);
  // The screen as it first shows: its texts, and no active flags (how it was built is no change).
  const std::vector<std::string> first = uiLines();
  EXPECT_TRUE(inOrder(first, {"TapLabel \"TAP TO PLAY\"", "LevelText \"LEVEL 1\"", "GoalText \"Get 3 cars across!\""}) ||
              inOrder(first, {"LevelText \"LEVEL 1\"", "TapLabel \"TAP TO PLAY\"", "GoalText \"Get 3 cars across!\""}))
      << ::testing::PrintToString(first);
  EXPECT_TRUE(std::none_of(first.begin(), first.end(), [](const std::string& l) { return l.ends_with(" shown") || l.ends_with(" hidden"); }));
  EXPECT_EQ(std::count(first.begin(), first.end(), "LevelText \"LEVEL 1\""), 1) << "written once";
  trace_.clear();
  Tap("UI_TapToPlay");
  Press(Key::L);
  RunSeconds(1.1);
  EXPECT_TRUE(inOrder(uiLines(), {"UI_TapToPlay hidden", "UI_Fail shown"})) << ::testing::PrintToString(uiLines());
  trace_.clear();
  RunSeconds(2.0);
  EXPECT_TRUE(inOrder(uiLines(), {"retryButton shown"})) << ::testing::PrintToString(uiLines());
  trace_.clear();
  Tap("retryButton");
  EXPECT_TRUE(inOrder(uiLines(), {"UI_TapToPlay shown", "UI_Fail hidden"})) << ::testing::PrintToString(uiLines());

  Tap("UI_TapToPlay");
  Press(Key::W);
  RunSeconds(4.5);
  trace_.clear();
  Tap("NextButton");
  EXPECT_TRUE(inOrder(uiLines(), {"UI_Completed hidden", "UI_TapToPlay shown", "LevelText \"LEVEL 2\""}))
      << ::testing::PrintToString(uiLines());
}

// Level 9 ends its own lane with the ambulance-like object: it turns off at its zone and parks
// on its pad beside the road.
class AmbulanceScenario : public BotScenario {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 8); }
};

TEST_F(AmbulanceScenario, TheAmbulanceLikeObjectLeavesTheLaneAndParksOnItsPad) {
  game::Car* ambulance = nullptr;
  for (int frame = 0; frame < 60 * 30 && !(ambulance && ambulance->gameIsFalse); ++frame) {
    engine_.Frame();
    if (!ambulance)
      for (game::Car* car : OwnCars(engine_))
        if (car->Ambulance) ambulance = car;
  }
  ASSERT_NE(ambulance, nullptr);
  ASSERT_TRUE(ambulance->gameIsFalse) << "it never reached its turn-off";
  ASSERT_EQ(Count("LevelFailed"), 0u) << "the bot crashed";
  engine_.RemoveSubsystem(&bot_);
  // Green while it turns and drives: the green-light rules must not pull it back onto the lane.
  if (!game::GameManager::Instance()->datas->IsTraficLightGreen) Tap("PlayArea");
  Ref<game::Car> handle(ambulance);
  RunSeconds(3);
  ASSERT_TRUE(handle);
  const Vec3 pad = engine_.Find("AmbulancePos")->GetTransform().Position();
  const Vec3 at = ambulance->GetTransform().Position();
  EXPECT_NEAR(at.x, pad.x, 0.01f);
  EXPECT_NEAR(at.z, pad.z, 0.01f);
  EXPECT_FALSE(ambulance->follow->follow) << "off the lane for good";
}
