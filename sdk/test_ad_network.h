#pragma once
// The mediation network's local stand-in: a test network that starts after a short delay, fills
// loads after a latency at a configurable rate, and shows its full-screen test adverts over the
// game (an opaque overlay with a countdown and a close button named "AdClose", under which the
// game is paused) and its banner strip at the asked position. Its behaviour comes from content/resources/TestAdNetwork.json.

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/mediation.h"
#include "sdk/stand_in_host.h"

namespace sdk {

struct TestAdNetworkSettings {
  static constexpr const char* kResourceType = "TestAdNetwork";

  float startupDelay = 1;   // seconds until the network reports itself ready
  float loadLatency = 1.5f;  // seconds from a load request to its answer
  float fillRate = 1;       // share of loads that get an advert, 0..1
  float displayFailureRate = 0;  // share of shows that fail to display, 0..1
  float watchSeconds = 5;   // length of a full-screen test advert
  float bannerRefreshSeconds = 30;
  std::string networkName = "TestNetwork";
  double interstitialRevenue = 0.01;  // USD per paid impression
  double rewardedRevenue = 0.02;
  double bannerRevenue = 0.001;
  uint32_t seed = 1;  // the network's own random numbers, apart from the game's
  float audioStartupDelay = 2;  // audio-logo SDK
  float audioAdSeconds = 4;
};
// Missing fields keep the defaults above; a wrong or unknown field throws engine::ContentError.
void from_json(const nlohmann::json& j, TestAdNetworkSettings& settings);
// The shipped file as the game checks it at start-up: every field present, errors naming `file`.
void ReadTestAdNetworkSettings(const nlohmann::json& j, TestAdNetworkSettings& settings, const std::string& file,
                               bool everyField);

// Values the command line puts over the content file.
struct TestNetworkOverrides {
  std::optional<float> fillRate;  // --ad-fill RATE
  std::optional<float> latency;   // --ad-latency S
  std::optional<float> watchSeconds;  // --ad-watch S
};

// The content file's settings with the overrides applied; a bad override throws
// std::invalid_argument naming the option.
TestAdNetworkSettings LoadTestAdNetworkSettings(const TestNetworkOverrides& overrides);

// Faults the test network can be told to play on full-screen adverts, to try the ad layer's and the
// game's reward paths against a network that misbehaves.
struct TestNetworkFaults {
  bool failDisplay = false;           // every show fails to display
  bool failLoadAfterDisplay = false;  // once an advert has been on screen, every load fails
  bool callbacksTwice = false;        // every callback arrives twice
  float callbackDelay = 0;            // callbacks arrive this many seconds late (after a scene load, say)
  bool callbacksFromThread = false;   // callbacks are raised on a thread of the network's own
};

class TestMediationNetwork : public platform::IMediationSdk,
                             public std::enable_shared_from_this<TestMediationNetwork> {
 public:
  // Canvas orders of the adverts: over every game screen.
  static constexpr int kFullscreenSortingOrder = 30000;
  static constexpr int kBannerSortingOrder = 29000;

  TestMediationNetwork(TestAdNetworkSettings settings, StandInHost& host);
  ~TestMediationNetwork() override;

  void SetSdkKey(std::string_view key) override;
  void InitializeSdk(const std::vector<std::string>& adUnitIds = {}) override;
  bool IsInitialized() const override;
  void SetHasUserConsent(bool hasUserConsent) override;
  bool HasUserConsent() const override;
  void SetDoNotSell(bool doNotSell) override;
  bool IsDoNotSell() const override;

  void LoadInterstitial(std::string_view adUnitId) override;
  bool IsInterstitialReady(std::string_view adUnitId) const override;
  void ShowInterstitial(std::string_view adUnitId, std::string_view placement = {},
                        std::string_view customData = {}) override;
  void LoadRewardedAd(std::string_view adUnitId) override;
  bool IsRewardedAdReady(std::string_view adUnitId) const override;
  void ShowRewardedAd(std::string_view adUnitId, std::string_view placement = {},
                      std::string_view customData = {}) override;

  void CreateBanner(std::string_view adUnitId, platform::BannerPosition position) override;
  void ShowBanner(std::string_view adUnitId) override;
  void HideBanner(std::string_view adUnitId) override;
  void DestroyBanner(std::string_view adUnitId) override;

  const TestAdNetworkSettings& Settings() const { return settings_; }
  void SetFaults(const TestNetworkFaults& faults);
  bool InTestMode() const { return testMode_; }
  // The full-screen advert on screen, if any.
  engine::GameObject* Overlay() const { return showing_ ? showing_->overlay.Get() : nullptr; }

  // Called by the overlay: the countdown reached its end, or the viewer pressed AdClose.
  void WatchedToEnd();
  void CloseAdvert();

 private:
  enum class AdFormat { Interstitial, Rewarded, Banner };
  enum class UnitState { Idle, Loading, Ready, Showing };
  struct Showing {
    AdFormat format;
    std::string adUnitId;
    std::string placement;
    engine::Ref<engine::GameObject> overlay;
    bool watched = false;
  };
  struct BannerUnit {
    platform::BannerPosition position = platform::BannerPosition::BottomCenter;
    engine::Ref<engine::GameObject> strip;
    bool visible = false;
    bool loading = false;
    bool loaded = false;
    bool impressionPaid = false;  // for the advert loaded now
    uint64_t generation = 0;
  };

  static const char* Label(AdFormat format);
  platform::AdInfo Info(AdFormat format, const std::string& adUnitId, const std::string& placement) const;
  platform::FullscreenAdEvents& EventsOf(AdFormat format);
  std::map<std::string, UnitState, std::less<>>& UnitsOf(AdFormat format);
  const std::map<std::string, UnitState, std::less<>>& UnitsOf(AdFormat format) const;
  // Runs `work` in the frame loop later, while this network still exists.
  void After(float seconds, std::function<void(TestMediationNetwork&)> work);
  bool Roll(float rate);
  // Raises a full-screen advert's callback as the faults say (later, twice, from another thread);
  // in the next frame, or `now` when no delay is asked for.
  void Deliver(std::function<void(TestMediationNetwork&)> raise, bool now = false);

  void Load(AdFormat format, std::string_view adUnitId);
  void FinishLoad(AdFormat format, const std::string& adUnitId);
  void Show(AdFormat format, std::string_view adUnitId, std::string_view placement);
  void FailDisplay(AdFormat format, const std::string& adUnitId, const std::string& placement, int code,
                   const std::string& message);
  engine::GameObject* BuildOverlay(AdFormat format);

  void LoadBanner(const std::string& adUnitId);
  void FinishBannerLoad(const std::string& adUnitId, uint64_t generation);
  void PayBannerImpression(const std::string& adUnitId);
  void UpdateBannerVisibility(BannerUnit& banner);

  TestAdNetworkSettings settings_;
  engine::Ref<StandInHost> host_;
  std::mt19937 random_;
  std::string sdkKey_;  // never logged or traced
  bool testMode_ = true;
  bool initializing_ = false;
  bool initialized_ = false;
  bool consent_ = false;
  bool doNotSell_ = false;
  std::map<std::string, UnitState, std::less<>> interstitials_, rewardeds_;
  std::map<std::string, BannerUnit, std::less<>> banners_;
  std::optional<Showing> showing_;
  TestNetworkFaults faults_;
  bool displayedOnce_ = false;
};

}  // namespace sdk
