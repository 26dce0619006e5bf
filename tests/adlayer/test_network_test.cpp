// The mediation network's local stand-in, driven through the ad layer: empty fills are retried
// with the ad layer's doubling delay, and a rewarded test advert rewards only when watched to
// its end.
#include <gtest/gtest.h>

#include <vector>

#include "adlayer/AdsManager.h"
#include "adlayer/Dawnline.h"
#include "engine/app/engine_kit.h"
#include "platform/ui.h"
#include "platform/engine.h"
#include "sdk/stand_ins.h"

namespace {

using namespace engine;
using Corvane::AdsManager;

class TestNetworkTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 0.25;

  explicit TestNetworkTest(sdk::TestNetworkOverrides overrides) : kit(Options(), kOnlyUI) {
    Debug::SetEcho(false);
    listener = Debug::AddListener([this](const LogLine& l) { lines.push_back(l.text); });
    standIns = sdk::InstallStandIns(engine, overrides);
    standIns.mediation->SetSdkKey("");
    standIns.mediation->InitializeSdk();
    // The extra frame makes up for RunSeconds rounding down. A delay of 0.3 s alone would run one
    // frame, 0.25 s, and stop short; with it, two frames reach 0.5 s.
    RunSeconds(standIns.mediation->Settings().startupDelay + 0.25);

    Corvane::AdSettings settings;
    settings.delay = 0;
    settings.AOS_has_IS = settings.AOS_has_RV = true;
    settings.AOS_IS_AdUnitID = "test-is";
    settings.AOS_RV_AdUnitID = "test-rv";
    AdsManager::PrepareManager(std::make_shared<Corvane::AdSettings>(settings));
    AdsManager::Initialize(Corvane::AdType::All);
  }
  ~TestNetworkTest() override {
    Corvane::Dawnline::Shutdown();
    Debug::RemoveListener(listener);
    Debug::SetEcho(true);
  }
  static EngineOptions Options() {
    EngineOptions options;
    options.virtualFrameSeconds = kFrame;
    return options;
  }
  void RunSeconds(double seconds) { engine.RunFrames(static_cast<int>(seconds / kFrame + 0.5)); }
  // Sends a real tap through the input at the target's centre instead of invoking onClick, so the
  // button has to be reachable on screen.
  void Tap(const std::string& name) {
    GameObject* target = engine.Find(name);
    ASSERT_NE(target, nullptr) << name;
    // A button that has just appeared takes taps a moment later.
    const Ref<Selectable> button(target->GetComponent<Selectable>());
    // Waits at most 300 frames, 75 s of virtual time. The Ref is tested on each pass because a
    // frame may destroy the button, and the target is looked up again afterwards for the same
    // reason.
    for (int i = 0; i < 60 * 5 && button && button->IsActiveAndEnabled() && !button->IsSettled(); ++i) engine.Frame();
    target = engine.Find(name);
    ASSERT_NE(target, nullptr) << name << " went away";
    const auto point = ui.CenterOf(*target);
    ASSERT_TRUE(point.has_value());
    engine.GetInput().PushTap(*point);
    engine.Frame();
  }

  EngineKit kit;
  Engine& engine = kit.GetEngine();
  UISystem& ui = kit.UI();
  sdk::StandIns standIns;
  std::vector<std::string> lines;
  int listener = 0;
};

class EmptyNetworkTest : public TestNetworkTest {
 protected:
  // Every load fails after 0.5 s. The watch time is left unset, as no advert gets shown.
  EmptyNetworkTest() : TestNetworkTest({.fillRate = 0.0f, .latency = 0.5f, .watchSeconds = std::nullopt}) {}
};

TEST_F(EmptyNetworkTest, EmptyFillsAreRetriedWithTheDoublingDelay) {
  std::vector<double> failures;
  // The first load was requested in the fixture's constructor, but its answer takes 0.5 s, so this
  // handler is added in time to see the first failure.
  standIns.mediation->Interstitial.OnAdLoadFailedEvent.Add(
      &failures, [&](const std::string&, const platform::ErrorInfo&) { failures.push_back(engine.RealTime()); });
  // Counted from the first load, failures fall at 0.5, 3, 7.5 and 16 s. With a further doubling
  // the fifth would come at 32.5 s, so 25 s covers the four that are needed.
  RunSeconds(25);
  ASSERT_GE(failures.size(), 4u);
  EXPECT_DOUBLE_EQ(failures[1] - failures[0], 2.5);  // 2 s wait, then the network's 0.5 s answer
  EXPECT_DOUBLE_EQ(failures[2] - failures[1], 4.5);
  EXPECT_DOUBLE_EQ(failures[3] - failures[2], 8.5);
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  EXPECT_FALSE(AdsManager::ShowRewarded([] {}));
  EXPECT_EQ(standIns.mediation->Overlay(), nullptr);
}

class FullNetworkTest : public TestNetworkTest {
 protected:
  FullNetworkTest() : TestNetworkTest({.fillRate = 1.0f, .latency = 0.5f, .watchSeconds = 2.0f}) {}
};

TEST_F(FullNetworkTest, RewardedTestAdvertRewardsOnlyWhenWatchedToItsEnd) {
  int rewards = 0;
  // Two frames, just the network's latency, so the load requested at initialisation has been
  // answered.
  RunSeconds(0.5);
  ASSERT_TRUE(AdsManager::IsRewardedReady());
  ASSERT_TRUE(AdsManager::ShowRewarded([&] { ++rewards; }));
  engine.Frame();
  GameObject* overlay = standIns.mediation->Overlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_GE(overlay->GetComponent<Canvas>()->sortingOrder, sdk::TestMediationNetwork::kFullscreenSortingOrder);
  EXPECT_EQ(ui.HitTest({540, 400})->Name(), "AdBlocker");  // the game below takes no taps

  Tap("AdClose");  // closed after half a second
  // Longer than the 2 s watch time, so a reward wrongly left running after the early close would
  // show up; it also gives the next load time to arrive.
  RunSeconds(3);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(standIns.mediation->Overlay(), nullptr);

  ASSERT_TRUE(AdsManager::IsRewardedReady());  // reloaded after the close
  ASSERT_TRUE(AdsManager::ShowRewarded([&] { ++rewards; }));
  // Already past the 2 s watch time, yet the callback must not have run while the overlay is open.
  RunSeconds(2.5);
  EXPECT_EQ(rewards, 0) << "the application is paused under the advert: the reward waits for it";
  RunSeconds(2);
  Tap("AdClose");
  RunSeconds(1);
  // Both requests count into the same variable, so 1 also proves that the callback of the advert
  // closed early never ran.
  EXPECT_EQ(rewards, 1);
}

TEST_F(FullNetworkTest, SaysOnceThatItRunsInTestMode) {
  // The constructor has already made this call once; the repeat must not log the notice again.
  standIns.mediation->InitializeSdk();
  RunSeconds(1);
  size_t said = 0;
  for (const std::string& line : lines) said += line.rfind("TestAdNetwork: ", 0) == 0 && line.find("test mode") != std::string::npos;
  EXPECT_EQ(said, 1u);
  EXPECT_TRUE(standIns.mediation->InTestMode());
}

}  // namespace
