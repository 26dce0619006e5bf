// The full-screen ad types: the interstitial interval and its message, the doubling retry delay
// of failed loads, and the pending reward of the rewarded type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/adlayer/scripted_sdks.h"

namespace adtest {
namespace {

using Corvane::AdsManager;

// Only the full-screen types, created at once when the manager is initialised (real time 0).
class FullscreenTest : public AdLayerTest {
 protected:
  FullscreenTest() {
    Corvane::AdSettings settings = AllOn();
    settings.delay = 0;
    settings.AOS_has_BN = false;
    settings.hasAudioAd = false;
    settings.interstitialInterval = 45;
    Start(settings);
  }
  static std::string WaitMessage(const std::string& seconds) {
    return "[DAWNLINE] You are trying to show interstitial ad too frequently.\nPlease wait " + seconds +
           " seconds before showing another Interstitial";
  }
};

// ---- interstitial interval ----------------------------------------------------------------------

TEST_F(FullscreenTest, InterstitialWaitsTheIntervalFromStartUpAndSaysHowLong) {
  mediation->interstitialReady = true;
  RunSeconds(32.5);
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  EXPECT_EQ(Logged(WaitMessage("12.5")), 1u);
  RunSeconds(12.5);
  EXPECT_TRUE(AdsManager::ShowInterstitial());
  EXPECT_EQ(mediation->Count("ShowInterstitial is"), 1u);
  EXPECT_EQ(Logged("[DAWNLINE] Show Interstitial"), 1u);
}

TEST_F(FullscreenTest, ClosingAFullScreenAdvertRestartsTheIntervalAndADisplayFailureDoesNot) {
  mediation->interstitialReady = true;
  RunSeconds(50);
  ASSERT_TRUE(AdsManager::ShowInterstitial());
  mediation->Interstitial.OnAdDisplayFailedEvent.Raise("is", {}, {});
  EXPECT_TRUE(AdsManager::ShowInterstitial());

  mediation->Rewarded.OnAdHiddenEvent.Raise("rv", {});  // a rewarded advert closed at 50 s
  RunSeconds(10);
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  EXPECT_EQ(Logged(WaitMessage("35")), 1u);

  RunSeconds(35);
  mediation->Interstitial.OnAdHiddenEvent.Raise("is", {});  // an interstitial closed at 95 s
  RunSeconds(44.75);
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  RunSeconds(0.25);
  EXPECT_TRUE(AdsManager::ShowInterstitial());
}

TEST_F(FullscreenTest, ShowWithoutALoadedAdvertAsksForOneLoad) {
  RunSeconds(60);
  const size_t loads = mediation->Count("LoadInterstitial is");
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  EXPECT_EQ(Logged("[DAWNLINE] Interstitial ad is not loaded yet"), 1u);
  EXPECT_EQ(mediation->Count("LoadInterstitial is"), loads + 1);
  EXPECT_EQ(mediation->Count("ShowInterstitial is"), 0u);
}

// ---- retry backoff ------------------------------------------------------------------------------

struct BackoffCase {
  const char* name;
  bool rewarded;
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const BackoffCase& c, std::ostream* os) { *os << c.name; }
class BackoffTest : public FullscreenTest, public ::testing::WithParamInterface<BackoffCase> {
 protected:
  const std::vector<double>& Loads() const {
    return GetParam().rewarded ? mediation->rewardedLoads : mediation->interstitialLoads;
  }
  platform::FullscreenAdEvents& Events() {
    return GetParam().rewarded ? static_cast<platform::FullscreenAdEvents&>(mediation->Rewarded)
                               : mediation->Interstitial;
  }
  // Fails the pending load now and returns the seconds until the next load request.
  double FailAndTimeRetry() {
    const size_t before = Loads().size();
    const double failedAt = Now();
    Events().OnAdLoadFailedEvent.Raise("unit", platform::ErrorInfo{204, "No fill"});
    for (int frame = 0; frame < 200 && Loads().size() == before; ++frame) engine.Frame();
    EXPECT_EQ(Loads().size(), before + 1);
    return Loads().back() - failedAt;
  }
};

TEST_P(BackoffTest, FailedLoadsRetryAfterTwoFourEightSecondsUntilALoadSucceeds) {
  ASSERT_EQ(Loads().size(), 1u);  // the load at creation
  EXPECT_DOUBLE_EQ(FailAndTimeRetry(), 2);
  EXPECT_DOUBLE_EQ(FailAndTimeRetry(), 4);
  EXPECT_DOUBLE_EQ(FailAndTimeRetry(), 8);
  Events().OnAdLoadedEvent.Raise("unit", {});
  EXPECT_DOUBLE_EQ(FailAndTimeRetry(), 2);
  EXPECT_DOUBLE_EQ(FailAndTimeRetry(), 4);
}

TEST_P(BackoffTest, RetryOfADisabledTypeAsksForNothing) {
  Events().OnAdLoadFailedEvent.Raise("unit", platform::ErrorInfo{204, "No fill"});
  if (GetParam().rewarded) {
    AdsManager::DisableRewarded();
  } else {
    AdsManager::DisableInterstitial();
  }
  RunSeconds(10);
  EXPECT_EQ(Loads().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EachFullscreenType, BackoffTest,
                         ::testing::Values(BackoffCase{"Interstitial", false}, BackoffCase{"Rewarded", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- rewards ------------------------------------------------------------------------------------

// A rewarded story: requests and network events in order, and what the game got.
struct RewardStory {
  const char* name;
  // "ready"/"unready" set the network's fill; "show NAME" asks with a callback granting NAME,
  // "show nothing" without one; "earned", "closed" and "display failed" are the network's events.
  std::vector<std::string> steps;
  std::vector<std::string> happened;  // "shown NAME", "refused NAME", "granted NAME", in order
  bool pending;                       // a reward still waits for its event afterwards
  std::vector<std::string> logged;    // lines logged once each
};

const RewardStory kRewardStories[] = {
    // While the first advert is on screen no other is ready: the second request is refused, but
    // its callback replaces the first, and it runs once.
    {"the_latest_callback_runs_once_at_the_reward",
     {"ready", "show first", "unready", "show second", "earned", "closed", "earned"},
     {"shown first", "refused second", "granted second"},
     false,
     {"[DAWNLINE] Show Rewarded", "[DAWNLINE] Rewarded ad is not loaded yet"}},
    {"a_reward_after_the_close_is_still_granted",
     {"ready", "show first", "closed", "earned"},
     {"shown first", "granted first"},
     false,
     {"[DAWNLINE] Show Rewarded"}},
    {"closed_early_or_failed_to_display_grants_nothing_and_keeps_it_pending",
     {"ready", "show first", "display failed", "closed"},
     {"shown first"},
     true,
     {}},
    {"a_request_without_callback_shows_nothing",
     {"ready", "show nothing"},
     {"refused nothing"},
     false,
     {"[DAWNLINE] Rewarding callback is not set properly!"}},
};

class RewardStoryTest : public FullscreenTest, public ::testing::WithParamInterface<RewardStory> {};

TEST_P(RewardStoryTest, GrantsWhatTheStorySays) {
  std::vector<std::string> happened;
  size_t shown = 0;
  for (const std::string& step : GetParam().steps) {
    if (step == "ready" || step == "unready") {
      mediation->rewardedReady = step == "ready";
    } else if (step.rfind("show ", 0) == 0) {
      const std::string name = step.substr(5);
      Corvane::RewardCallback grant;
      if (name != "nothing") grant = [&happened, name] { happened.push_back("granted " + name); };
      const bool ok = AdsManager::ShowRewarded(std::move(grant));
      happened.push_back((ok ? "shown " : "refused ") + name);
      shown += ok;
    } else if (step == "earned") {
      mediation->RewardEarned();
    } else if (step == "closed") {
      mediation->Rewarded.OnAdHiddenEvent.Raise("rv", {});
    } else if (step == "display failed") {
      mediation->Rewarded.OnAdDisplayFailedEvent.Raise("rv", {}, {});
    } else {
      FAIL() << "unknown step " << step;
    }
  }
  EXPECT_EQ(happened, GetParam().happened);
  EXPECT_EQ(mediation->Count("ShowRewardedAd rv"), shown) << "the network shows exactly what was answered shown";
  EXPECT_EQ(AdsManager::CurrentRewarded()->HasPendingReward(), GetParam().pending);
  for (const std::string& line : GetParam().logged) EXPECT_EQ(Logged(line), 1u) << line;
}

INSTANTIATE_TEST_SUITE_P(Stories, RewardStoryTest, ::testing::ValuesIn(kRewardStories),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FullscreenTest, EveryLoadedRewardedAdvertIsRelayedToTheGame) {
  int loaded = 0;
  AdsManager::OnRewardedAdLoaded.Add(&loaded, [&loaded] { ++loaded; });
  mediation->Rewarded.OnAdLoadedEvent.Raise("rv", {});
  mediation->Rewarded.OnAdLoadedEvent.Raise("rv", {});
  EXPECT_EQ(loaded, 2);
}

}  // namespace
}  // namespace adtest
