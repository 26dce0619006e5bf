// Every tap does what the player meant, told through the real game: the menu that slides away
// when a level starts never takes the taps meant for the light, an open panel holds its taps,
// and a button that has just appeared waits a moment before it takes one.
#include <string>
#include <tuple>
#include <vector>

#include "adlayer/Dawnline.h"
#include "adlayer/AdsManager.h"
#include "sdk/stand_ins.h"
#include "tests/game/game_fixture.h"

using namespace engine;

namespace {

// ---- the menu leaves the play area ---------------------------------------------------------------

// Seconds after TAP TO PLAY, and the x of three taps (at the heights of the map, shop and
// settings buttons and of the light's box) on the play area.
class TapAfterTapToPlay : public GameFixture, public ::testing::WithParamInterface<std::tuple<double, float>> {};

TEST_P(TapAfterTapToPlay, SwitchesTheLightAndNeverOpensTheMap) {
  const auto [after, x] = GetParam();
  RunSeconds(1.2);  // the menu at rest
  Tap("UI_TapToPlay");
  ASSERT_EQ(Count("OnTapToPlay"), 1u);
  RunSeconds(after);
  trace_.clear();
  for (float y : {330.0f, 780.0f, 1030.0f}) {
    engine_.GetInput().PushTap({x, y});
    engine_.Frame();
  }
  RunSeconds(1.5);  // long enough for a map load to have switched
  EXPECT_EQ(Events(), (std::vector<std::string>{"OnLightChanged(true)", "OnLightChanged(false)", "OnLightChanged(true)"}))
      << "every tap switched the light";
  EXPECT_EQ(engine_.ActiveScene().BuildIndex(), 1) << "still in the level";
  for (const auto& line : trace_) EXPECT_NE(line["kind"], "scene") << line.dump();
}

INSTANTIATE_TEST_SUITE_P(Moments, TapAfterTapToPlay,
                         ::testing::Combine(::testing::Values(0.0, 0.1, 0.2, 0.3, 0.35, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0),
                                            ::testing::Values(140.0f, 300.0f, 540.0f, 800.0f, 975.0f)),
                         [](const auto& info) {
                           return "at_" + std::to_string(static_cast<int>(std::get<0>(info.param) * 100)) + "cs_x" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

using MenuLayout = GameFixture;

TEST_F(MenuLayout, MapAndShopRestOnTheRightAndLeaveStraightOffTheScreen) {
  RunSeconds(1.2);
  for (const char* name : {"storeObject", "mapObject"}) {
    const auto rect = UIFrame::Of(*engine_.Find(name)).CanvasRect();
    EXPECT_GT(rect.x, 1080 * 0.75f) << name << " rests at the right edge";
  }
  EXPECT_LT(UIFrame::Of(*engine_.Find("settingObject")).CanvasRect().x, 1080 * 0.25f);
  // No two menu buttons on one place.
  const auto shop = UIFrame::Of(*engine_.Find("storeObject")).CanvasRect();
  const auto map = UIFrame::Of(*engine_.Find("mapObject")).CanvasRect();
  EXPECT_TRUE(map.y + map.height < shop.y || shop.y + shop.height < map.y);
}

// ---- panels hold their taps ------------------------------------------------------------------------

struct PanelCase {
  const char* panel;
  std::vector<Vec2> onIt;    // points on the panel, none on one of its buttons
  std::vector<Vec2> beside;  // points beside it (none for a full-screen panel)
  bool besideCloses;         // a tap beside it closes it, as its close button does
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.panel; }

class OpenPanel : public GameFixture, public ::testing::WithParamInterface<PanelCase> {
 protected:
  void BeforeBoot() override {
    standIns_ = sdk::InstallStandIns(engine_, {.fillRate = 1.0f, .latency = 0.5f, .watchSeconds = 2.0f});
  }
  void TearDown() override { Corvane::Dawnline::Shutdown(); }
  bool Open(const std::string& name) const {
    if (name == "TestRewardedAd") return standIns_.mediation->Overlay() != nullptr;
    return engine_.Find(name) != nullptr;
  }
  void RunUntilShown(const std::string& name, double seconds) {
    for (int i = 0; i < seconds * 60 && !Open(name); ++i) engine_.Frame();
    ASSERT_TRUE(Open(name)) << name;
  }
  void OpenIt(const std::string& name) {
    RunSeconds(1.2);
    if (name == "SettingPanel") {
      Tap("settingObject");
    } else if (name == "ShopPanel") {
      Tap("storeObject");
    } else if (name == "UI_SliderNextCar" || name == "UI_Completed") {
      Tap("UI_TapToPlay");
      Press(Key::W);
    } else {
      for (int i = 0; i < 60 * 20 && !Corvane::AdsManager::IsRewardedReady(); ++i) engine_.Frame();
      Tap("UI_TapToPlay");
      Press(Key::L);
      if (name == "TestRewardedAd") {
        RunUntilShown("UI_Fail", 3);
        Tap("rewardButton");
      }
    }
    RunUntilShown(name, 10);
    RunSeconds(0.6);  // opened to its full size
  }

  sdk::StandIns standIns_;
};

TEST_P(OpenPanel, TakesNoTapForWhatLiesUnderIt) {
  const PanelCase& c = GetParam();
  OpenIt(c.panel);
  auto heldTaps = [&](const std::vector<Vec2>& points, const char* where) {
    for (Vec2 p : points) {
      trace_.clear();
      engine_.GetInput().PushTap(p);
      RunSeconds(0.1);
      for (const std::string& e : Events())
        EXPECT_TRUE(e != "OnTapToPlay" && !e.starts_with("OnLightChanged") && e != "OnPrepareLevel" && e != "OnLevelFinish")
            << e << " after a tap " << where << " at " << p.x << ", " << p.y;
      EXPECT_TRUE(StoreWrites().empty()) << where;
      EXPECT_EQ(engine_.ActiveScene().BuildIndex(), 1);
    }
  };
  heldTaps(c.onIt, "on the panel");
  EXPECT_TRUE(Open(c.panel)) << "a tap on the panel leaves it open";
  heldTaps(c.beside, "beside the panel");
  RunSeconds(0.6);
  if (!c.beside.empty()) {
    EXPECT_EQ(Open(c.panel), !c.besideCloses);
  }
}

// Canvas points: x from the left, y from the bottom of the 1080 × 1920 canvas.
INSTANTIATE_TEST_SUITE_P(
    Panels, OpenPanel,
    ::testing::Values(PanelCase{"SettingPanel", {{540, 1040}, {540, 1340}, {300, 1200}}, {{540, 300}, {540, 1700}}, true},
                      PanelCase{"ShopPanel", {{540, 1660}, {200, 1700}}, {{540, 80}}, true},
                      PanelCase{"UI_SliderNextCar", {{540, 1380}, {540, 1200}}, {{540, 300}, {540, 1750}}, false},
                      PanelCase{"UI_Fail", {{540, 1500}, {900, 300}, {540, 100}}, {}, false},
                      PanelCase{"UI_Completed", {{540, 1500}, {900, 150}, {540, 960}}, {}, false},
                      PanelCase{"TestRewardedAd", {{540, 960}, {100, 100}, {540, 400}}, {}, false}),
    [](const auto& info) { return std::string(info.param.panel); });

// The rating prompt over the map: its play button takes no tap until the prompt is answered.
class RatedMap : public OpenPanel {
  void BeforeBoot() override {
    OpenPanel::BeforeBoot();
    PlayerPrefs::SetInt("Level", 10);
  }
};

TEST_F(RatedMap, ThePromptHoldsTheTapsMeantForTheMapUntilItIsAnswered) {
  RunSeconds(1.2);
  Tap("mapObject");
  for (int i = 0; i < 60 * 5 && !engine_.Find("RatingPanel"); ++i) engine_.Frame();
  ASSERT_TRUE(engine_.Find("RatingPanel")) << "asked after the first chapter";
  RunSeconds(1.5);  // the map's play button has slid in
  GameObject* play = engine_.Find("playButton");
  ASSERT_NE(play, nullptr);
  for (Vec2 p : {*ui_.CenterOf(*play), Vec2{100, 100}, Vec2{540, 1800}}) {
    engine_.GetInput().PushTap(p);
    RunSeconds(0.1);
  }
  RunSeconds(1.0);
  EXPECT_EQ(engine_.ActiveScene().BuildIndex(), 2) << "the map stays";
  EXPECT_TRUE(engine_.Find("RatingPanel")) << "and so does the prompt";
  Tap("ReviewNotNow");
  RunSeconds(0.1);
  EXPECT_FALSE(engine_.Find("RatingPanel"));
  Tap("playButton");
  RunSeconds(1.0);
  EXPECT_EQ(engine_.ActiveScene().BuildIndex(), 1);
}

// ---- a button that just appeared waits -------------------------------------------------------------

using ResultButtons = GameFixture;

TEST_F(ResultButtons, NextTakesTapsAMomentAfterItAppearsAndNeverWhereClaimStood) {
  RunSeconds(1.2);
  Tap("UI_TapToPlay");
  Press(Key::W);
  for (int i = 0; i < 60 * 10 && !engine_.Find("UI_Completed"); ++i) engine_.Frame();
  GameObject* next = engine_.Find("NextButton");
  ASSERT_NE(next, nullptr);
  const Vec2 at = *ui_.CenterOf(*next);

  // Where CLAIM and "No thanks" stand on the new-car panel at its full size.
  GameObject* panel = engine_.Find("UI_SliderNextCar", true);
  GameObject* claim = engine_.Find("ClaimButton", true);
  const Vec3 panelScale = panel->GetTransform().LocalScale(), claimScale = claim->GetTransform().LocalScale();
  panel->GetTransform().SetLocalScale(Vec3(1.0f));
  claim->GetTransform().SetLocalScale(Vec3(1.0f));
  const auto claimRect = UIFrame::Of(*claim).CanvasRect();
  const auto declineRect = UIFrame::Of(*engine_.Find("NoThanksButton", true)).CanvasRect();
  panel->GetTransform().SetLocalScale(panelScale);
  claim->GetTransform().SetLocalScale(claimScale);
  const auto nextRect = UIFrame::Of(*next).CanvasRect();
  for (const auto& r : {claimRect, declineRect})
    EXPECT_TRUE(nextRect.y + nextRect.height < r.y || r.y + r.height < nextRect.y) << "NEXT shares no place with the panel's buttons";

  trace_.clear();
  for (int i = 0; i < 2; ++i) {  // at once, and a little later: too soon
    engine_.GetInput().PushTap(at);
    RunSeconds(0.1);
  }
  EXPECT_EQ(Count("OnLevelFinish"), 0u) << "a tap within 0.3 s of NEXT appearing is dropped";
  RunSeconds(0.15);
  engine_.GetInput().PushTap(at);
  engine_.Frame();
  EXPECT_EQ(Count("OnLevelFinish"), 1u);
  // The prompt that comes up under the same finger waits its moment too.
  engine_.GetInput().PushTap(at);
  engine_.Frame();
  EXPECT_EQ(Count("OnTapToPlay"), 0u);
}

// ---- the trace shows the first words of a screen ----------------------------------------------------

class MapCaption : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 12); }
};

TEST_F(MapCaption, TheTraceShowsTheLevelTitleAndTheMapsCaptionAsTheyFirstShow) {
  auto texts = [this](const std::string& object) {
    std::vector<std::string> out;
    for (auto& l : trace_)
      if (l["kind"] == "ui" && l.contains("text") && l["object"] == object) out.push_back(l["text"]);
    return out;
  };
  RunSeconds(1.2);
  EXPECT_EQ(texts("LevelText"), (std::vector<std::string>{"LEVEL 13"}));
  Tap("mapObject");
  for (int i = 0; i < 60 * 5 && engine_.ActiveScene().BuildIndex() != 2; ++i) engine_.Frame();
  RunSeconds(0.5);
  const auto caption = texts("LevelTxt");
  ASSERT_FALSE(caption.empty()) << "the map's caption as it first shows";
  EXPECT_NE(caption.front(), "") << caption.front();
  EXPECT_EQ(texts("playButtonLabel"), (std::vector<std::string>{"PLAY"}));
}

}  // namespace
