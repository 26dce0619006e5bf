// The splash scene handing over to the game scene, the ad test panel's buttons, and the start-up
// fix that needs an ad network's Java classes.
#include <gtest/gtest.h>

#include "adlayer/HyBidWorkaround.h"
#include "content/builders/ad_test_panel.h"
#include "content/scenes/splash_scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "sdk/java_bridge.h"
#include "tests/adlayer/scripted_sdks.h"

namespace adtest {
namespace {

using Corvane::AdsManager;

TEST_F(AdLayerTest, SplashShowsTheCompanyLogoThenLoadsTheGameSceneByName) {
  // The fixture's engine has no subsystems, so tweens are added here, before Boot builds the
  // splash.
  kit.Add(kOnlyTweens);
  engine.RegisterScene(0, "Splash", content::BuildSplashScene);
  engine.RegisterScene(1, "Game", [](Scene& scene) { scene.CreateObject("Level"); });
  engine.Boot(0);

  GameObject* logo = engine.Find("CompanyLogo");
  ASSERT_NE(logo, nullptr);
  ASSERT_NE(logo->GetComponent<Image>()->sprite, nullptr);
  EXPECT_EQ(logo->GetComponent<Image>()->sprite->name, "CompanyLogo");
  // Four frames in, the splash must still be up; twelve more, 4 s in all, must be enough to reach
  // the game scene.
  RunSeconds(1);
  EXPECT_EQ(engine.ActiveScene().Name(), "Splash");
  EXPECT_EQ(engine.Find("Loading"), nullptr);
  RunSeconds(3);
  EXPECT_EQ(engine.ActiveScene().Name(), "Game");
}

TEST_F(AdLayerTest, TestPanelButtonsDriveTheAdsManager) {
  engine.RegisterScene(0, "AdTestPanel", content::BuildAdTestPanel);
  engine.Boot(0);
  Corvane::Dawnline::SetVerboseLogging(true);
  // ScriptedMediation never raises this by itself. After the 4 s that follow, the manager must
  // already be initialised, which the first button press confirms through its log line.
  mediation->OnSdkInitializedEvent.Raise(platform::SdkConfiguration{true, true, "ZZ"});
  RunSeconds(4);
  auto press = [&](const char* name) {
    GameObject* button = engine.Find(name);
    // ASSERT_NE leaves only this lambda: a missing button fails the test, but the presses after it
    // still run.
    ASSERT_NE(button, nullptr) << name;
    button->GetComponent<Button>()->onClick.Invoke();
  };

  press("InitializeAdsManager");
  EXPECT_EQ(Logged("[DAWNLINE] AdsManager is already initialized!"), 1u);
  mediation->Rewarded.OnAdLoadedEvent.Raise("rv", {});
  EXPECT_EQ(Logged("REWARED IS READY"), 1u);

  mediation->rewardedReady = true;
  press("ShowRV");
  mediation->RewardEarned();
  // The first event uses up the pending callback, so this second one must not log another grant.
  mediation->RewardEarned();
  EXPECT_EQ(Logged("-- grant reward --"), 1u);

  press("DisableBN");
  EXPECT_EQ(AdsManager::CurrentBanner(), nullptr);
}

TEST_F(AdLayerTest, SkipOffsetFixLogsTheMissingJavaRuntimeAndGoesOn) {
  platform::JavaBridgeSlot::Set(std::make_shared<sdk::AbsentJavaBridge>());
  Corvane::HyBidWorkaround::SetOffset();
  EXPECT_EQ(Logged("no Java runtime on this platform: net.pubnative.lite.sdk.HyBid.<clinit>"), 1u);
  // The missing runtime must be reported last and as a plain log line, not as a warning or an
  // error.
  EXPECT_EQ(lines.back().type, LogType::Log);
}

}  // namespace
}  // namespace adtest
