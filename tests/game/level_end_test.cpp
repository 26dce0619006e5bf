// How a level ends, told through taps on the real game: the fail screen with its rewarded skip
// and RETRY, the new-car panel filling a quarter per win with its claim and decline, the
// complete screen's shine, and the chosen car's model on every own car.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "adlayer/AdsManager.h"
#include "adlayer/Dawnline.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/screens/UICars.h"
#include "game/screens/UICompleted.h"
#include "game/traffic/Car.h"
#include "sdk/stand_ins.h"
#include "tests/game/game_fixture.h"

using namespace engine;

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The game with its advert network stand-in: fills every load half a second after it is asked,
// and a rewarded advert is watched to its end in two seconds.
class LevelEnd : public GameFixture {
 protected:
  void BeforeBoot() override {
    Prefs();
    standIns_ = sdk::InstallStandIns(engine_, {.fillRate = 1.0f, .latency = 0.5f, .watchSeconds = 2.0f});
  }
  void TearDown() override { Corvane::Dawnline::Shutdown(); }
  // Saved progress written before the game scene loads.
  virtual void Prefs() {}

  // Until the ad layer has made its rewarded type and the network has filled it.
  void WaitForAdverts() {
    for (int i = 0; i < 60 * 20 && !(Corvane::AdsManager::IsInitialized() && Corvane::AdsManager::IsRewardedReady()); ++i)
      engine_.Frame();
    ASSERT_TRUE(Corvane::AdsManager::IsRewardedReady());
  }
  // The test advert on screen, watched to its end and closed.
  void WatchAdvertAndClose() {
    ASSERT_NE(standIns_.mediation->Overlay(), nullptr) << "the test advert covers the screen";
    RunSeconds(2.2);
    Tap("AdClose");
    RunSeconds(0.1);
    EXPECT_EQ(standIns_.mediation->Overlay(), nullptr);
  }
  void FailLevel() {
    Tap("UI_TapToPlay");
    Press(Key::L);
    RunSeconds(1.05);  // the fail screen opens a second after the crash
    ASSERT_TRUE(engine_.Find("UI_Fail"));
  }
  // Wins the level and waits for the new-car panel to open.
  void WinLevel() {
    Tap("UI_TapToPlay");
    Press(Key::W);
    for (int i = 0; i < 150 && !engine_.Find("UI_SliderNextCar"); ++i) engine_.Frame();
    ASSERT_TRUE(engine_.Find("UI_SliderNextCar"));
  }
  // From the new-car panel handing over to the next level's tap-to-play prompt.
  void NextLevel() {
    for (int i = 0; i < 60 * 5 && !Visible("UI_Completed"); ++i) engine_.Frame();
    ASSERT_TRUE(Visible("UI_Completed"));
    Tap("NextButton");
    RunSeconds(0.2);
  }
  bool Visible(const std::string& name) const {
    GameObject* go = engine_.Find(name);
    return go && go->GetTransform().LossyScale().x > 0.99f;
  }
  std::string Title() const { return engine_.Find("LevelText", true)->GetComponent<Text>()->text; }
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (auto& l : trace_)
      if (l["kind"] == "log") out.push_back(l["text"]);
    return out;
  }
  bool DeclineUsable() const {
    GameObject* decline = engine_.Find("NoThanksButton");
    return decline && decline->GetComponent<Button>()->IsInteractable();
  }

  sdk::StandIns standIns_;
};

// ---- the fail screen ---------------------------------------------------------------------------

TEST_F(LevelEnd, RetryCannotBeTappedInTheFirstSecondThenGrowsIn) {
  RunSeconds(0.5);
  FailLevel();
  EXPECT_TRUE(engine_.Find("rewardButton")) << "the offer shows at once";
  EXPECT_FALSE(engine_.Find("retryButton")) << "RETRY is hidden for the first second";
  // A tap where RETRY will stand does nothing yet.
  GameObject* retry = engine_.Find("retryButton", true);
  ASSERT_NE(retry, nullptr);
  trace_.clear();
  engine_.GetInput().PushTap({540, 1920 * 0.5f - 520});
  RunSeconds(0.5);
  EXPECT_EQ(Count("OnPrepareLevel"), 0u);
  RunSeconds(0.6);
  ASSERT_TRUE(engine_.Find("retryButton"));
  EXPECT_LT(retry->GetTransform().LocalScale().x, 0.5f) << "growing in over a second";
  RunSeconds(1.0);
  EXPECT_NEAR(retry->GetTransform().LocalScale().x, 1.0f, 1e-4f);
}

TEST_F(LevelEnd, TheOfferWatchedToItsEndSkipsToTheNextLevelAndSavesIt) {
  WaitForAdverts();
  FailLevel();
  trace_.clear();
  Tap("rewardButton");
  WatchAdvertAndClose();
  EXPECT_TRUE(Contains(Events(), "OnPrepareLevel"));
  EXPECT_FALSE(Contains(Events(), "LevelCompleted")) << "a skipped level is not a completed one";
  EXPECT_FALSE(Contains(Events(), "OnLevelFinish"));
  const auto writes = StoreWrites();
  EXPECT_TRUE(Contains(writes, "Level=1")) << ::testing::PrintToString(writes);
  EXPECT_TRUE(Contains(writes, "LevelSize=100"));
  EXPECT_FALSE(engine_.Find("UI_Fail"));
  EXPECT_TRUE(engine_.Find("UI_TapToPlay"));
  EXPECT_EQ(Title(), "LEVEL 2");
}

TEST_F(LevelEnd, AnAdvertClosedBeforeItsEndSkipsNothing) {
  WaitForAdverts();
  FailLevel();
  trace_.clear();
  Tap("rewardButton");
  ASSERT_NE(standIns_.mediation->Overlay(), nullptr);
  Tap("AdClose");
  RunSeconds(1);
  EXPECT_FALSE(Contains(StoreWrites(), "Level=1"));
  EXPECT_TRUE(engine_.Find("UI_Fail")) << "the player can still retry";
  EXPECT_EQ(Title(), "LEVEL 1");
}

TEST_F(LevelEnd, RetryAfterTheOfferHasGoneReplaysTheSameLevel) {
  RunSeconds(0.5);
  FailLevel();
  GameObject* countdown = engine_.Find("countdownImage");
  ASSERT_NE(countdown, nullptr);
  RunSeconds(2.0);
  EXPECT_NEAR(countdown->GetComponent<Image>()->fillAmount, 0.5f, 0.03f) << "the countdown empties over 4 s";
  RunSeconds(2.1);
  EXPECT_FALSE(engine_.Find("rewardButton")) << "the offer has run out";
  trace_.clear();
  Tap("retryButton");
  EXPECT_TRUE(Contains(Events(), "OnPrepareLevel"));
  EXPECT_FALSE(Contains(StoreWrites(), "Level=1"));
  EXPECT_EQ(Title(), "LEVEL 1");
}

// Every shape the level's look draws: its name, where it stands, its size and colour.
std::vector<std::string> LookShapes(GameObject& look) {
  std::vector<std::string> out;
  for (const ShapeRenderer* shape : look.GetComponentsInChildren<ShapeRenderer>()) {
    const Vec3 at = shape->GetTransform().Position();
    out.push_back(shape->GetGameObject().Name() + " " + std::to_string(at.x) + "," + std::to_string(at.y) + "," +
                  std::to_string(at.z) + " " + std::to_string(shape->size.x) + "x" + std::to_string(shape->size.z) + " " +
                  std::to_string(shape->color.r) + "/" + std::to_string(shape->color.g));
  }
  return out;
}

TEST_F(LevelEnd, ARetriedLevelKeepsItsRoadsAndSceneryAndTheNextLevelBuildsItsOwn) {
  RunSeconds(0.5);
  Ref<GameObject> look(engine_.Find("Look"));
  Ref<GameObject> light(engine_.Find("PlayerLight"));
  ASSERT_TRUE(look && light);
  const std::vector<std::string> shapes = LookShapes(*look);
  ASSERT_GT(shapes.size(), 50u);
  FailLevel();
  RunSeconds(3.0);
  Tap("retryButton");
  RunSeconds(0.2);
  ASSERT_TRUE(look) << "the retried level keeps the look it had";
  EXPECT_EQ(engine_.Find("Look"), look.Get());
  EXPECT_EQ(LookShapes(*look), shapes);
  EXPECT_FALSE(light) << "what plays is built afresh";
  ASSERT_TRUE(engine_.Find("PlayerLight"));
  EXPECT_EQ(look->GetTransform().Parent(), engine_.Find("PlayerLight")->GetTransform().Parent());

  WinLevel();
  NextLevel();
  GameObject* next = engine_.Find("Look");
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(look) << "the next level's look is its own";
  EXPECT_NE(LookShapes(*next), shapes);
}

TEST_F(LevelEnd, ASecondFailureSoonAfterStartsTheWholeSequenceAnew) {
  RunSeconds(0.5);
  FailLevel();
  RunSeconds(1.2);
  Tap("retryButton");
  FailLevel();
  // The first showing's countdown runs out now; this showing keeps its own offer.
  RunSeconds(1.5);
  EXPECT_TRUE(engine_.Find("rewardButton"));
  EXPECT_NEAR(engine_.Find("countdownImage")->GetComponent<Image>()->fillAmount, 0.6f, 0.03f);
}

// Two own cars crash a moment apart: the second crash asks for the fail screen again, but the
// player has retried by then, and the new level stays clear of it.
TEST_F(LevelEnd, AFailScreenDueFromTheLevelBeforeNeverOpensOverTheRetry) {
  RunSeconds(0.5);
  FailLevel();
  RunSeconds(2.5);  // RETRY has grown in
  Press(Key::L);  // a second car crashes as the player reaches for RETRY
  RunSeconds(0.1);
  Tap("retryButton");
  ASSERT_FALSE(engine_.Find("UI_Fail"));
  RunSeconds(1.5);
  EXPECT_FALSE(engine_.Find("UI_Fail")) << "no fail screen over the retried level";
  EXPECT_TRUE(engine_.Find("UI_TapToPlay"));
}

// ---- the new-car panel -------------------------------------------------------------------------

TEST_F(LevelEnd, FourWinsFillTheCarThenAClaimMakesItTheCarThatDrives) {
  WaitForAdverts();
  std::vector<std::string> progress, labels;
  for (int win = 1; win <= 4; ++win) {
    trace_.clear();
    WinLevel();
    RunSeconds(0.1);
    for (const std::string& w : StoreWrites())
      if (w.rfind("SliderFval=", 0) == 0) progress.push_back(w);
    if (win < 4) {
      EXPECT_FALSE(engine_.Find("Shine"));
      NextLevel();
      // The quarter is said in words too, counted up with the fill.
      std::string label;
      for (const auto& line : trace_)
        if (line["kind"] == "ui" && line.value("object", "") == "ProgressText" && line.contains("text")) label = line["text"];
      labels.push_back(label);
    }
  }
  EXPECT_EQ(progress, (std::vector<std::string>{"SliderFval=0.25", "SliderFval=0.5", "SliderFval=0.75", "SliderFval=1.0"}));
  EXPECT_EQ(labels, (std::vector<std::string>{"25 %", "50 %", "75 %"}));
  // The fourth shows the glow, then CLAIM once the picture has filled, and waits.
  EXPECT_TRUE(engine_.Find("Shine"));
  EXPECT_FALSE(engine_.Find("ClaimButton"));
  RunSeconds(1.6);
  EXPECT_TRUE(engine_.Find("ClaimButton"));
  EXPECT_FALSE(Visible("UI_Completed")) << "the panel waits for the claim or the decline";
  EXPECT_EQ(engine_.Find("ProgressText")->GetComponent<Text>()->text, "100 %");
  EXPECT_NEAR(engine_.Find("ProgressBar")->GetComponent<Image>()->fillAmount, 1.0f, 1e-4f);

  trace_.clear();
  Tap("ClaimButton");
  WatchAdvertAndClose();
  const auto writes = StoreWrites();
  for (const char* expected : {"SliderFval=0.0", "Car_Pebble=1", "MyCar=1", "SelectCar=1", "NextCar=1"})
    EXPECT_TRUE(Contains(writes, expected)) << expected << " in " << ::testing::PrintToString(writes);
  NextLevel();

  // The claimed car drives in the next level.
  Tap("UI_TapToPlay");
  RunSeconds(1.0);
  int cars = 0;
  for (auto& go : engine_.ActiveScene().Objects()) {
    if (!go->ActiveInHierarchy() || !go->GetComponent<game::Car>() || go->GetComponent<game::Car>()->Ambulance) continue;
    ++cars;
    Transform* body = go->GetTransform().Find("model/carBody");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->Find("Skin_1")->GetGameObject().ActiveSelf());
    EXPECT_FALSE(body->Find("Skin_0")->GetGameObject().ActiveSelf());
  }
  EXPECT_GT(cars, 0);
}

// Progress saved before the game starts, and what the next win does with it.
struct ProgressCase {
  const char* name;
  std::vector<std::pair<std::string, float>> saved;  // float keys as SetFloat, others as SetInt
  std::vector<std::string> writes;                   // NextCar and SliderFval writes of the win
  bool handsOver;                                    // the complete screen follows by itself
  friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

class NewCarProgress : public LevelEnd, public ::testing::WithParamInterface<ProgressCase> {
  void Prefs() override {
    for (const auto& [key, value] : GetParam().saved) {
      if (key == "SliderFval") engine_.Store().SetFloat(key, value);
      else engine_.Store().SetInt(key, static_cast<int>(value));
    }
  }
};

TEST_P(NewCarProgress, TheWinMovesTheProgressOn) {
  RunSeconds(0.5);
  trace_.clear();
  Tap("UI_TapToPlay");
  Press(Key::W);
  RunSeconds(1.2);  // the panel opens a second after the win
  std::vector<std::string> writes;
  for (const std::string& w : StoreWrites())
    if (w.rfind("SliderFval=", 0) == 0 || w.rfind("NextCar=", 0) == 0) writes.push_back(w);
  EXPECT_EQ(writes, GetParam().writes);
  RunSeconds(3.5);
  EXPECT_EQ(Visible("UI_Completed"), GetParam().handsOver);
  EXPECT_EQ(Visible("ClaimButton"), !GetParam().handsOver);
}

INSTANTIATE_TEST_SUITE_P(
    Saved, NewCarProgress,
    ::testing::Values(
        ProgressCase{"fresh", {}, {"SliderFval=0.25"}, true},
        ProgressCase{"half_way", {{"SliderFval", 0.5f}}, {"SliderFval=0.75"}, true},
        // The car in line was bought in the shop: its progress is dropped and the next car starts,
        // saved with the win in one go.
        ProgressCase{"in_line_unlocked", {{"SliderFval", 0.5f}, {"Car_Pebble", 1}}, {"NextCar=1", "SliderFval=0.25"}, true},
        ProgressCase{"two_in_line_unlocked", {{"Car_Pebble", 1}, {"Car_Cabby", 1}}, {"NextCar=2", "SliderFval=0.25"}, true},
        // Closed while a full car waited: it can still be claimed.
        ProgressCase{"closed_while_full", {{"SliderFval", 1.0f}}, {"SliderFval=1.0"}, false},
        ProgressCase{"three_quarters", {{"SliderFval", 0.75f}}, {"SliderFval=1.0"}, false},
        ProgressCase{"every_car_won", {{"NextCar", 5}}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an advert network the claim cannot be watched; the decline wakes after four seconds.
class NewCarWithoutAdverts : public GameFixture {
  void BeforeBoot() override { engine_.Store().SetFloat("SliderFval", 0.75f); }
};

TEST_F(NewCarWithoutAdverts, ADeclineLeavesTheCarLockedAndTheNextWinStartsTheFollowingCar) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  Press(Key::W);
  RunSeconds(1.1);
  ASSERT_TRUE(engine_.Find("UI_SliderNextCar"));
  GameObject* decline = engine_.Find("NoThanksButton");
  ASSERT_NE(decline, nullptr);
  RunSeconds(3.0);
  EXPECT_FALSE(decline->GetComponent<Button>()->IsInteractable()) << "not before four seconds";
  RunSeconds(2.5);
  ASSERT_TRUE(decline->GetComponent<Button>()->IsInteractable());
  EXPECT_EQ(engine_.Find("NoThanksText")->GetComponent<Text>()->color.a, 1.0f) << "faded in";
  Tap("ClaimButton");  // no advert ready: nothing happens
  trace_.clear();
  Tap("NoThanksButton");
  EXPECT_EQ(StoreWrites(), (std::vector<std::string>{"SliderFval=0.0", "NextCar=1"}));
  EXPECT_EQ(engine_.Store().GetInt("Car_Pebble"), 0) << "the declined car stays locked";
  RunSeconds(2.0);
  ASSERT_TRUE(engine_.Find("UI_Completed"));
  Tap("NextButton");
  RunSeconds(0.2);
  trace_.clear();
  Tap("UI_TapToPlay");
  Press(Key::W);
  RunSeconds(1.2);
  EXPECT_TRUE(Contains(StoreWrites(), "SliderFval=0.25")) << "car 2 starts at a quarter";
  EXPECT_EQ(engine_.Find("CarsOpenUI")->GetComponent<Image>()->sprite->name, "Cabby");
}

// ---- under the advert --------------------------------------------------------------------------

// A test advert pauses the game under it, as a phone pauses an app behind another app's screen:
// only the advert's own countdown runs. The game hears the reward once it runs again, so the
// player sees what the advert earned: the skipped level's title, the claimed car on its panel.
class UnderTheAdvert : public LevelEnd {
 protected:
  void Prefs() override { engine_.Store().SetFloat("SliderFval", 0.75f); }  // the next win completes car 1

  // Watches the advert to its end while checking that nothing of the game moves, then closes it.
  void WatchWhileTheGameWaits(const Image& tweened) {
    ASSERT_NE(standIns_.mediation->Overlay(), nullptr);
    const double gameTime = engine_.GameTime();
    const float fill = tweened.fillAmount;
    trace_.clear();
    RunSeconds(2.2);
    EXPECT_EQ(engine_.GameTime(), gameTime) << "game time stands still";
    EXPECT_EQ(tweened.fillAmount, fill) << "tweens stand still";
    EXPECT_EQ(engine_.Find("AdCountdown")->GetComponent<Text>()->text, "Reward earned") << "the advert's clock runs";
    EXPECT_TRUE(Events().empty()) << ::testing::PrintToString(Events());
    EXPECT_TRUE(StoreWrites().empty()) << "the reward waits for the game";
    Tap("AdClose");
    RunSeconds(0.05);
    EXPECT_GT(engine_.GameTime(), gameTime) << "the game runs again";
  }
};

TEST_F(UnderTheAdvert, TheSkipShowsTheNextLevelsTitleOnceTheAdvertCloses) {
  WaitForAdverts();
  FailLevel();
  Tap("rewardButton");
  EXPECT_EQ(Title(), "LEVEL 1");
  WatchWhileTheGameWaits(*engine_.Find("countdownImage")->GetComponent<Image>());
  EXPECT_EQ(Title(), "LEVEL 2");
  EXPECT_FALSE(engine_.Find("UI_Fail"));
  EXPECT_TRUE(engine_.Find("UI_TapToPlay"));
}

TEST_F(UnderTheAdvert, TheClaimedCarShowsOnItsPanelAndUnlockedInTheShopOnceTheAdvertCloses) {
  WaitForAdverts();
  WinLevel();
  RunSeconds(2.2);  // the picture fills, then CLAIM grows in
  ASSERT_TRUE(Visible("ClaimButton"));
  Tap("ClaimButton");
  Image* picture = engine_.Find("CarsOpenUI")->GetComponent<Image>();
  WatchWhileTheGameWaits(*picture);
  EXPECT_TRUE(Contains(StoreWrites(), "Car_Pebble=1")) << ::testing::PrintToString(StoreWrites());
  EXPECT_TRUE(Visible("UI_SliderNextCar")) << "the panel is still up when the advert closes";
  EXPECT_EQ(picture->sprite->name, "Pebble");
  EXPECT_EQ(picture->fillAmount, 1.0f);
  auto* card = engine_.Find("UICars_1", true)->GetComponent<game::UICars>();
  EXPECT_TRUE(card->Open);
  EXPECT_FALSE(card->priceText->ActiveSelf()) << "the shop's card has lost its padlock already";
  RunSeconds(1.5);
  EXPECT_TRUE(Visible("UI_Completed"));
}

// A full car waiting for its claim, with the advert network filling every load.
class FullCarWithAdverts : public LevelEnd {
  void Prefs() override { engine_.Store().SetFloat("SliderFval", 0.75f); }
};

TEST_F(FullCarWithAdverts, AnAdvertClosedEarlyLeavesTheDeclineUsable) {
  WaitForAdverts();
  WinLevel();
  RunSeconds(4.2);
  ASSERT_TRUE(DeclineUsable()) << "awake four seconds after the panel opened";
  Tap("ClaimButton");
  ASSERT_NE(standIns_.mediation->Overlay(), nullptr);
  Tap("AdClose");  // before its end: no reward
  for (int i = 0; i < 60 * 20 && !Corvane::AdsManager::IsRewardedReady(); ++i) engine_.Frame();
  ASSERT_TRUE(Corvane::AdsManager::IsRewardedReady()) << "the ad layer has loaded the next advert";
  RunSeconds(0.5);
  EXPECT_TRUE(DeclineUsable()) << "a load after the wake does not put the decline back to sleep";
  trace_.clear();
  Tap("NoThanksButton");
  EXPECT_TRUE(Contains(StoreWrites(), "NextCar=1")) << ::testing::PrintToString(StoreWrites());
  EXPECT_EQ(engine_.Store().GetInt("Car_Pebble"), 0) << "no reward for the advert closed early";
}

// ---- the chosen car's model --------------------------------------------------------------------

TEST_F(LevelEnd, ChoosingACarSwitchesEveryOwnCarOnTheRoadAtOnce) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  RunSeconds(2.5);  // a few own cars on the road
  game::GameManager::Instance()->datas->MyCar = 3;
  game::EventManager::Instance()->SelectedUITAPTAP();
  int cars = 0;
  for (auto& go : engine_.ActiveScene().Objects()) {
    auto* car = go->GetComponent<game::Car>();
    if (!car || car->Ambulance || !go->ActiveInHierarchy()) continue;
    ++cars;
    Transform* body = go->GetTransform().Find("model/carBody");
    int shown = 0;
    for (Transform* skin : body->Children())
      if (skin->GetGameObject().Name().rfind("Skin_", 0) == 0 && skin->GetGameObject().ActiveSelf()) {
        ++shown;
        EXPECT_EQ(skin->GetGameObject().Name(), "Skin_3");
      }
    EXPECT_EQ(shown, 1) << "exactly one model shows";
  }
  EXPECT_GE(cars, 2);
}

// ---- the complete screen's shine ---------------------------------------------------------------

class ShineSpeed : public ::testing::TestWithParam<double> {};

TEST_P(ShineSpeed, TurnsTwentyFiveDegreesASecondWhateverTheFrameRate) {
  EngineOptions options;
  options.virtualFrameSeconds = GetParam();
  Engine engine(std::move(options));
  engine.RegisterScene(0, "Shine", [](Scene& scene) {
    GameObject* shine = scene.CreateObject("shineEffect");
    scene.CreateObject("UI_Completed")->AddComponent<game::UICompleted>()->shineEffect = Ref<GameObject>(shine);
  });
  engine.Boot(0);
  GameObject* shine = engine.Find("shineEffect");
  engine.Frame();
  const Quat before = shine->GetTransform().LocalRotation();
  const int frames = static_cast<int>(2.0 / GetParam() + 0.5);
  for (int i = 0; i < frames; ++i) engine.Frame();
  const float turned = glm::degrees(glm::angle(glm::inverse(before) * shine->GetTransform().LocalRotation()));
  EXPECT_NEAR(turned, 50.0f, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, ShineSpeed, ::testing::Values(1.0 / 30, 1.0 / 144));

}  // namespace
