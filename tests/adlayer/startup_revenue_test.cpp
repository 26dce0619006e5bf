// The ad layer's start-up after the first scene, and revenue reporting with its milestones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adlayer/SingularAdDataSender.h"
#include "sdk/java_bridge.h"
#include "tests/adlayer/scripted_sdks.h"

namespace adtest {
namespace {

using Corvane::AdsManager;
using Corvane::Dawnline;

// Counts objects by name, adding 1 for each match. Objects already marked for destruction are left
// out even if the scene still lists them.
size_t PersistentObjectsNamed(Engine& engine, const std::string& name) {
  size_t n = 0;
  for (const auto& object : engine.PersistentScene().Objects()) n += object->Name() == name && !object->IsDoomed();
  return n;
}

TEST_F(AdLayerTest, StartUpWaitsForTheMediationSdkThenPreparesEverythingOnce) {
  platform::JavaBridgeSlot::Set(std::make_shared<sdk::AbsentJavaBridge>());
  engine.RegisterScene(0, "Splash", [](Scene& scene) { scene.CreateObject("Logo"); });
  engine.Boot(0);  // the shipped settings: verbose logging off, initialise on load
  // Verbose logging is switched on after Boot because the settings have to be loaded first.
  // Without it the messages checked below would be filtered out.
  Dawnline::SetVerboseLogging(true);
  EXPECT_EQ(mediation->Count("InitializeSdk"), 1u);
  // The SDK has been asked to start but has not reported ready, so showing an advert is refused
  // with a log line.
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  EXPECT_EQ(Logged("[DAWNLINE] Ads Manager is NOT initialized!"), 1u);

  // The ready report drives the rest of start-up: consent, the attribution object, the ad types
  // and the social SDK all follow from this one event.
  mediation->OnSdkInitializedEvent.Raise(platform::SdkConfiguration{true, true, "ZZ"});
  EXPECT_TRUE(mediation->consent);
  EXPECT_FALSE(mediation->doNotSell);
  EXPECT_EQ(AdsManager::PRIVACY_STRING, "1---");
  EXPECT_TRUE(AdsManager::CONSENT_STATUS);
  // Without the ad network's Java classes the data-processing call is logged and start-up goes on.
  EXPECT_EQ(Logged("no Java runtime on this platform: com.facebook.ads.AdSettings.<clinit>"), 1u);
  EXPECT_EQ(PersistentObjectsNamed(engine, "ScriptedAttributionObject"), 1u);
  EXPECT_TRUE(AdsManager::IsInitialized());
  EXPECT_NE(AdsManager::CurrentBanner(), nullptr);
  EXPECT_EQ(social->inits, 1);
  EXPECT_EQ(social->activations, 1);

  // A second ready report repeats the sequence without doubling anything.
  mediation->OnSdkInitializedEvent.Raise(platform::SdkConfiguration{true, true, "ZZ"});
  EXPECT_EQ(Logged("[DAWNLINE] AdsManager is already initialized!"), 1u);
  EXPECT_EQ(PersistentObjectsNamed(engine, "ScriptedAttributionObject"), 1u);
  // A count of one handler per format means that an impression is still reported once after the
  // second ready report.
  EXPECT_EQ(mediation->Interstitial.OnAdRevenuePaidEvent.Count(), 1u);
  EXPECT_EQ(mediation->Rewarded.OnAdRevenuePaidEvent.Count(), 1u);
  EXPECT_EQ(mediation->Banner.OnAdRevenuePaidEvent.Count(), 1u);
  // The social SDK is initialised once for both reports but activated at each of them.
  EXPECT_EQ(social->inits, 1);
  EXPECT_EQ(social->activations, 2);
}

TEST_F(AdLayerTest, WithoutInitializeOnLoadNoAdTypeIsEverCreated) {
  engine.RegisterScene(0, "Splash", [](Scene&) {});
  engine.Boot(0);
  // The flag is cleared after Boot and before the ready report, so the test also shows that it is
  // read when the report arrives.
  Dawnline::Settings()->adSettings->initializeOnLoad = false;
  mediation->OnSdkInitializedEvent.Raise(platform::SdkConfiguration{true, true, "ZZ"});
  RunSeconds(10);
  EXPECT_FALSE(AdsManager::IsInitialized());
  EXPECT_EQ(AdsManager::CurrentBanner(), nullptr);
  // Only the creation of ad types is held back: the revenue handler is attached and consent is
  // passed on as usual.
  EXPECT_EQ(mediation->Interstitial.OnAdRevenuePaidEvent.Count(), 1u);
  EXPECT_TRUE(mediation->consent);
}

// ---- revenue ----------------------------------------------------------------------------------

struct PaidStep {
  // One step pays for a number of impressions of one format and lists the custom events that these
  // impressions alone should send.
  const char* format;
  int times;
  std::vector<std::string> milestones;  // custom events sent by these impressions
};

TEST_F(AdLayerTest, EveryPaidImpressionIsReportedAndTheFifthAndTenthAreMilestones) {
  Dawnline::Initialize();
  mediation->OnSdkInitializedEvent.Raise(platform::SdkConfiguration{true, true, "ZZ"});
  // Each format has a count of its own. Interstitials go 4, 5 (IS_5), 9, 10 (IS_10), 11 and
  // rewarded adverts 4, 5 (RV_5), 10 (RV_10), 12. The three banners send no milestone and move
  // neither count, although they fall between the interstitial steps.
  const PaidStep steps[] = {
      {"INTER", 4, {}},        {"REWARDED", 4, {}}, {"REWARDED", 1, {"RV_5"}}, {"INTER", 1, {"IS_5"}},
      {"BANNER", 3, {}},       {"INTER", 4, {}},    {"INTER", 1, {"IS_10"}},  {"INTER", 1, {}},
      {"REWARDED", 5, {"RV_10"}}, {"REWARDED", 2, {}},
  };
  size_t paid = 0;
  for (const PaidStep& step : steps) {
    // Cleared at each step, so the comparison below sees the events of this step and not those of
    // earlier ones.
    attribution->events.clear();
    for (int i = 0; i < step.times; ++i) mediation->Paid(step.format);
    paid += static_cast<size_t>(step.times);
    EXPECT_EQ(attribution->events, step.milestones) << step.times << " x " << step.format;
  }
  // The steps add up to 26 impressions, banners included, and each needs one revenue record. The
  // assertion also guards front() on the next line.
  ASSERT_EQ(attribution->revenue.size(), paid);
  const platform::AttributionAdRevenue& first = attribution->revenue.front();
  EXPECT_EQ(first.adPlatform, "AppLovin");
  EXPECT_EQ(first.currency, "USD");
  EXPECT_EQ(first.revenue, 0.5);
  EXPECT_EQ(first.adUnitId, "unit-INTER");
  EXPECT_EQ(first.networkName, "TestNet");
  EXPECT_EQ(first.placementName, "place");
}

TEST_F(AdLayerTest, OnlyStagesTenTwentyAndThirtyAreMilestones) {
  // The multiples of ten at -10, 0 and 40 send nothing, so the milestones are three fixed stages
  // and not a rule about tens.
  for (int stage : {-10, 0, 9, 10, 15, 20, 30, 40}) Corvane::EventTracker::ClearStage(stage);
  EXPECT_EQ(attribution->events, (std::vector<std::string>{"Stage_10", "Stage_20", "Stage_30"}));
}

}  // namespace
}  // namespace adtest
