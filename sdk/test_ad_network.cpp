/*
 * Simulates an ad mediation SDK: adverts load after a delay, fill or fail by a seeded random roll,
 * and appear as simple overlays. Settings come from a content record with overrides on top. A
 * full-screen unit moves from Idle through Loading and Ready to Showing and back to Idle, with
 * showing_ holding the one advert on screen. Banners follow their own refresh cycle, guarded by a
 * generation number. Delayed work passes through After and the host's queue, while Deliver raises
 * the full-screen callbacks and applies the injected faults to them.
 */
#include "sdk/test_ad_network.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace sdk {

using namespace engine;
using platform::AdInfo;
using platform::ErrorInfo;
using engine::ContentReader;

namespace {

constexpr const char* kSdk = "mediation";

// ---- the content file ---------------------------------------------------------------------------

constexpr double kHighestRevenue = 1000;  // USD per impression, far above any real one
// Upper limit in seconds for the delays and durations, in the file and in the overrides alike.
constexpr float kLongest = 3600;

// ---- the overlay ------------------------------------------------------------------------------

// Counts the advert down and tells the network when it has been watched to its end.
class TestAdCountdown : public Component {
 public:
  // Held weakly, since the overlay's component must not keep the network alive.
  std::weak_ptr<TestMediationNetwork> network;
  Ref<Text> countdown;
  // A point on the engine's real-time clock, not a remaining duration.
  double endsAt = 0;
  bool rewarded = false;

  // The advert runs on its own while the game under it is paused.
  bool UpdatesWhilePaused() const override { return true; }
  void Update() override {
    const double left = endsAt - Engine::Current().RealTime();
    // Rounding up shows 5 while 4.2 seconds are left, so the count goes down to 1 and then to the
    // final text without showing 0. The small tolerance stops a rounding remainder from counting
    // as another second.
    if (left > 1e-9) {
      if (Text* text = countdown.Get())
        text->text = Format(rewarded ? "Reward in {0}" : "Ad ends in {0}", static_cast<int>(std::ceil(left)));
      return;
    }
    // Update goes on running until the advert is closed; the flag makes the end take effect once.
    if (finished_) return;
    finished_ = true;
    if (Text* text = countdown.Get()) text->text = rewarded ? "Reward earned" : "Ad finished";
    if (auto n = network.lock()) n->WatchedToEnd();
  }

 private:
  bool finished_ = false;
};

// Anchors run from 0 at the left and bottom to 1 at the right and top, so TopRight is {1, 1}. A
// value outside the enumeration falls back to the bottom centre.
Vec2 AnchorOf(platform::BannerPosition position) {
  using P = platform::BannerPosition;
  switch (position) {
    case P::TopLeft: return {0, 1};
    case P::TopCenter: return {0.5f, 1};
    case P::TopRight: return {1, 1};
    case P::Centered: return {0.5f, 0.5f};
    case P::CenterLeft: return {0, 0.5f};
    case P::CenterRight: return {1, 0.5f};
    case P::BottomLeft: return {0, 0};
    case P::BottomCenter: return {0.5f, 0};
    case P::BottomRight: return {1, 0};
  }
  return {0.5f, 0};
}

}  // namespace

// Overwrites only the fields found in the JSON, so values already in `s` act as defaults. With
// `everyField` set, an absent field is looked up all the same, so that the reader reports it.
void ReadTestAdNetworkSettings(const nlohmann::json& j, TestAdNetworkSettings& s, const std::string& file,
                               bool everyField) {
  const ContentReader r(file, j);
  // A new setting has to be added to this list as well as read below. "type" is accepted here but
  // not read.
  r.AllowOnly({"type", "startupDelay", "loadLatency", "fillRate", "displayFailureRate", "watchSeconds",
               "bannerRefreshSeconds", "networkName", "interstitialRevenue", "rewardedRevenue", "bannerRevenue", "seed",
               "audioStartupDelay", "audioAdSeconds"});
  auto present = [&](const char* name) {
    if (r.Has(name)) return true;
    if (everyField) r.Field(name);  // names the missing field
    return false;
  };
  // Also serves the two rates, with 0 to 1 as their range.
  auto seconds = [&](const char* name, float& out, double min, double max) {
    if (present(name)) out = r.Number(name, min, max);
  };
  auto revenue = [&](const char* name, double& out) {
    if (present(name)) out = r.Double(name, 0, kHighestRevenue);
  };
  seconds("startupDelay", s.startupDelay, 0, kLongest);
  seconds("loadLatency", s.loadLatency, 0, kLongest);
  seconds("fillRate", s.fillRate, 0, 1);
  seconds("displayFailureRate", s.displayFailureRate, 0, 1);
  seconds("watchSeconds", s.watchSeconds, 0, kLongest);
  // The minimum is 1 rather than 0 because banners reload themselves at this interval; zero would
  // restart them almost continuously.
  seconds("bannerRefreshSeconds", s.bannerRefreshSeconds, 1, kLongest);
  revenue("interstitialRevenue", s.interstitialRevenue);
  revenue("rewardedRevenue", s.rewardedRevenue);
  revenue("bannerRevenue", s.bannerRevenue);
  seconds("audioStartupDelay", s.audioStartupDelay, 0, kLongest);
  seconds("audioAdSeconds", s.audioAdSeconds, 0, kLongest);
  if (present("networkName")) {
    s.networkName = r.String("networkName");
    if (s.networkName.empty()) r.Fail("networkName", "a name, not \"\"");
  }
  // The range check comes before the cast, so the seed fits 32 bits without being cut.
  if (present("seed")) s.seed = static_cast<uint32_t>(r.Integer("seed", 0, UINT32_MAX));
}

// Lets the resource loader accept a partial record: fields left out keep the values `s` came with.
void from_json(const nlohmann::json& j, TestAdNetworkSettings& s) { ReadTestAdNetworkSettings(j, s, "", false); }

// Later sources win: built-in values first, then the content record, then the overrides. An
// override outside its range throws instead of being clamped.
TestAdNetworkSettings LoadTestAdNetworkSettings(const TestNetworkOverrides& overrides) {
  TestAdNetworkSettings settings;
  auto found = Resources::LoadAll<TestAdNetworkSettings>("TestAdNetwork");
  // Two or more records are as unusable as none, since nothing says which should win; either way
  // the built-in values stay, with a warning.
  if (found.size() == 1) {
    settings = *found.front();
  } else {
    NativeLog(LogType::Warning, Format("TestAdNetwork: expected one TestAdNetwork record in {0}, found {1}; using the "
                                       "built-in test network settings",
                                       (Resources::Root() / "TestAdNetwork.json").string(), found.size()));
  }
  if (overrides.fillRate) {
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(*overrides.fillRate >= 0 && *overrides.fillRate <= 1))
      throw std::invalid_argument("--ad-fill: expected a rate from 0 to 1");
    settings.fillRate = *overrides.fillRate;
  }
  if (overrides.latency) {
    if (!(*overrides.latency >= 0 && *overrides.latency <= kLongest))
      throw std::invalid_argument("--ad-latency: expected seconds from 0 to 3600");
    settings.loadLatency = *overrides.latency;
  }
  if (overrides.watchSeconds) {
    if (!(*overrides.watchSeconds >= 0 && *overrides.watchSeconds <= kLongest))
      throw std::invalid_argument("--ad-watch: expected seconds from 0 to 3600");
    settings.watchSeconds = *overrides.watchSeconds;
  }
  return settings;
}

// ---- network ----------------------------------------------------------------------------------

TestMediationNetwork::TestMediationNetwork(TestAdNetworkSettings settings, StandInHost& host)
    : settings_(std::move(settings)), host_(&host), random_(settings_.seed) {}

// Removes what the network left on screen. The engine may already be gone, in which case there is
// nothing to clean up.
TestMediationNetwork::~TestMediationNetwork() {
  Engine* engine = Engine::TryCurrent();
  if (!engine) return;
  // With its overlay gone the advert can no longer be closed by its button, so the pause it caused
  // must be lifted here.
  if (showing_) engine->SetPaused(false, PauseReason::Overlay);
  if (GameObject* overlay = Overlay()) Destroy(overlay);
  for (auto& [id, banner] : banners_)
    if (GameObject* strip = banner.strip.Get()) Destroy(strip);
}

const char* TestMediationNetwork::Label(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial: return "INTER";
    case AdFormat::Rewarded: return "REWARDED";
    case AdFormat::Banner: return "BANNER";
  }
  return "";
}

// Builds the description that goes with the callbacks. Revenue is the fixed amount set for the
// format, the same for each impression, and a format that is neither interstitial nor rewarded
// takes the banner amount.
AdInfo TestMediationNetwork::Info(AdFormat format, const std::string& adUnitId, const std::string& placement) const {
  AdInfo info;
  info.adUnitIdentifier = adUnitId;
  info.adFormat = Label(format);
  info.networkName = settings_.networkName;
  info.placement = placement;
  info.revenue = format == AdFormat::Interstitial ? settings_.interstitialRevenue
                 : format == AdFormat::Rewarded   ? settings_.rewardedRevenue
                                                : settings_.bannerRevenue;
  return info;
}

// Anything but Rewarded maps to the interstitial events. Banners do not come this way; their code
// raises the Banner events directly. The cast gives both branches one base type, so a reference is
// returned and not a copy.
platform::FullscreenAdEvents& TestMediationNetwork::EventsOf(AdFormat format) {
  return format == AdFormat::Rewarded ? static_cast<platform::FullscreenAdEvents&>(Rewarded) : Interstitial;
}

std::map<std::string, TestMediationNetwork::UnitState, std::less<>>& TestMediationNetwork::UnitsOf(AdFormat format) {
  return format == AdFormat::Rewarded ? rewardeds_ : interstitials_;
}
const std::map<std::string, TestMediationNetwork::UnitState, std::less<>>& TestMediationNetwork::UnitsOf(
    AdFormat format) const {
  return format == AdFormat::Rewarded ? rewardeds_ : interstitials_;
}

// The route for delayed work. The queue holds the network weakly, so work for a destroyed network
// is skipped, and the locked pointer keeps it alive while the work runs. Without a host the work
// is dropped.
void TestMediationNetwork::After(float seconds, std::function<void(TestMediationNetwork&)> work) {
  StandInHost* host = host_.Get();
  if (!host) return;
  host->Schedule(seconds, [self = weak_from_this(), work = std::move(work)] {
    if (auto network = self.lock()) work(*network);
  });
}

void TestMediationNetwork::SetFaults(const TestNetworkFaults& faults) {
  TraceCall(kSdk, "SetFaults",
            {{"failDisplay", faults.failDisplay}, {"failLoadAfterDisplay", faults.failLoadAfterDisplay},
             {"callbacksTwice", faults.callbacksTwice}, {"callbackDelay", faults.callbackDelay},
             {"callbacksFromThread", faults.callbacksFromThread}});
  // Replaces the whole set at once. Callbacks already queued keep the repeat count and thread
  // choice they were queued with.
  faults_ = faults;
}

// Raises a callback under the current faults. It happens within the call only if `now` is set and
// no delay is configured; otherwise it is queued, and even a zero delay then means a later frame.
// With `now` and a delay of 2, for example, the listener hears of it about two seconds later.
void TestMediationNetwork::Deliver(std::function<void(TestMediationNetwork&)> raise, bool now) {
  const int times = faults_.callbacksTwice ? 2 : 1;
  auto deliver = [raise = std::move(raise), times, fromThread = faults_.callbacksFromThread](TestMediationNetwork& n) {
    // Repeats the whole of `raise`, so a step that raises two events gives A, B, A, B and not A,
    // A, B, B.
    for (int i = 0; i < times; ++i) {
      if (fromThread) {
        // The frame loop waits for the network's thread, so the network outlives the raise.
        std::thread([&] { raise(n); }).join();
      } else {
        raise(n);
      }
    }
  };
  if (now && faults_.callbackDelay <= 0) {
    deliver(*this);
  } else {
    After(faults_.callbackDelay, std::move(deliver));
  }
}

// Succeeds with probability `rate`: at 0.25 a draw of 0.2 passes and one of 0.25 does not. Rates
// of 1 and above or 0 and below are settled without a draw, so changing a rate to or from these
// ends shifts the sequence a given seed produces for later rolls.
bool TestMediationNetwork::Roll(float rate) {
  if (rate >= 1) return true;
  if (rate <= 0) return false;
  return std::uniform_real_distribution<float>(0, 1)(random_) < rate;
}

// ---- start-up and privacy -----------------------------------------------------------------------

void TestMediationNetwork::SetSdkKey(std::string_view key) {
  // The trace records whether a key is present, not the key itself.
  TraceCall(kSdk, "SetSdkKey", {{"keySet", !key.empty()}});
  sdkKey_ = std::string(key);
  testMode_ = sdkKey_.empty();
}

// A call made while another is pending is ignored. Once initialised, a further call skips the
// start-up delay and raises the initialised event again in a later frame, so a late caller gets
// its answer too.
void TestMediationNetwork::InitializeSdk(const std::vector<std::string>& adUnitIds) {
  TraceCall(kSdk, "InitializeSdk", {{"adUnitIds", adUnitIds}});
  if (initializing_) return;
  const bool first = !initialized_;
  initializing_ = true;
  // `first` is captured because initialized_ is already true by the time the test-mode message is
  // decided.
  After(first ? settings_.startupDelay : 0, [first](TestMediationNetwork& n) {
    n.initializing_ = false;
    n.initialized_ = true;
    if (first && n.testMode_)
      NativeLog(LogType::Log, "TestAdNetwork: no mediation SDK key is set in this build; running in test mode with "
                              "test adverts");
    platform::SdkConfiguration configuration;
    configuration.isSuccessfullyInitialized = true;
    configuration.isTestMode = n.testMode_;
    configuration.countryCode = "ZZ";
    n.OnSdkInitializedEvent.Raise(configuration);
  });
}

bool TestMediationNetwork::IsInitialized() const {
  TraceCall(kSdk, "IsInitialized", {{"result", initialized_}});
  return initialized_;
}

bool TestMediationNetwork::HasUserConsent() const {
  TraceCall(kSdk, "HasUserConsent", {{"result", consent_}});
  return consent_;
}

bool TestMediationNetwork::IsDoNotSell() const {
  TraceCall(kSdk, "IsDoNotSell", {{"result", doNotSell_}});
  return doNotSell_;
}

void TestMediationNetwork::SetHasUserConsent(bool hasUserConsent) {
  TraceCall(kSdk, "SetHasUserConsent", {{"value", hasUserConsent}});
  consent_ = hasUserConsent;
}

void TestMediationNetwork::SetDoNotSell(bool doNotSell) {
  TraceCall(kSdk, "SetDoNotSell", {{"value", doNotSell}});
  doNotSell_ = doNotSell;
}

// ---- full-screen adverts ------------------------------------------------------------------------

void TestMediationNetwork::LoadInterstitial(std::string_view adUnitId) {
  TraceCall(kSdk, "LoadInterstitial", {{"adUnitId", adUnitId}});
  Load(AdFormat::Interstitial, adUnitId);
}

bool TestMediationNetwork::IsInterstitialReady(std::string_view adUnitId) const {
  // Uses find rather than [], so asking about an unknown unit does not create an entry.
  auto it = interstitials_.find(adUnitId);
  const bool ready = it != interstitials_.end() && it->second == UnitState::Ready;
  TraceCall(kSdk, "IsInterstitialReady", {{"adUnitId", adUnitId}, {"result", ready}});
  return ready;
}

void TestMediationNetwork::ShowInterstitial(std::string_view adUnitId, std::string_view placement, std::string_view) {
  TraceCall(kSdk, "ShowInterstitial", {{"adUnitId", adUnitId}, {"placement", placement}});
  Show(AdFormat::Interstitial, adUnitId, placement);
}

void TestMediationNetwork::LoadRewardedAd(std::string_view adUnitId) {
  TraceCall(kSdk, "LoadRewardedAd", {{"adUnitId", adUnitId}});
  Load(AdFormat::Rewarded, adUnitId);
}

bool TestMediationNetwork::IsRewardedAdReady(std::string_view adUnitId) const {
  auto it = rewardeds_.find(adUnitId);
  const bool ready = it != rewardeds_.end() && it->second == UnitState::Ready;
  TraceCall(kSdk, "IsRewardedAdReady", {{"adUnitId", adUnitId}, {"result", ready}});
  return ready;
}

void TestMediationNetwork::ShowRewardedAd(std::string_view adUnitId, std::string_view placement, std::string_view) {
  TraceCall(kSdk, "ShowRewardedAd", {{"adUnitId", adUnitId}, {"placement", placement}});
  Show(AdFormat::Rewarded, adUnitId, placement);
}

// Starts a load only for an idle unit, which makes repeated calls harmless: a unit in any other
// state is left alone and no second callback comes.
void TestMediationNetwork::Load(AdFormat format, std::string_view adUnitId) {
  UnitState& state = UnitsOf(format)[std::string(adUnitId)];
  if (state != UnitState::Idle) return;  // already loading, loaded or on screen
  // The caller's view may not outlive this call, so the delayed work carries its own copy of the
  // id.
  const std::string id(adUnitId);
  // The unit stays idle, so it can be loaded again after start-up. This failure goes through After
  // directly and is not subject to the injected faults.
  if (!initialized_) {
    After(0, [format, id](TestMediationNetwork& n) {
      n.EventsOf(format).OnAdLoadFailedEvent.Raise(id, ErrorInfo{-5001, "The SDK has not been initialized"});
    });
    return;
  }
  // Set before queuing, so another Load during the latency returns early.
  state = UnitState::Loading;
  After(settings_.loadLatency, [format, id](TestMediationNetwork& n) { n.FinishLoad(format, id); });
}

// Settles a pending load in one of three ways: the injected failure, a fill, or no fill. The state
// changes before the callback in each case, so a listener that calls Load from a failure handler
// finds the unit idle and starts a new attempt.
void TestMediationNetwork::FinishLoad(AdFormat format, const std::string& adUnitId) {
  UnitState& state = UnitsOf(format)[adUnitId];
  if (state != UnitState::Loading) return;
  // Tested ahead of the fill roll, so the injected failure wins and uses up no random number.
  if (faults_.failLoadAfterDisplay && displayedOnce_) {
    state = UnitState::Idle;
    Deliver([format, adUnitId](TestMediationNetwork& n) {
      n.EventsOf(format).OnAdLoadFailedEvent.Raise(adUnitId, ErrorInfo{-1009, "The network is unreachable"});
    }, true);
  } else if (Roll(settings_.fillRate)) {
    state = UnitState::Ready;
    Deliver([format, adUnitId](TestMediationNetwork& n) {
      n.EventsOf(format).OnAdLoadedEvent.Raise(adUnitId, n.Info(format, adUnitId, ""));
    }, true);
  } else {
    state = UnitState::Idle;
    Deliver([format, adUnitId](TestMediationNetwork& n) {
      n.EventsOf(format).OnAdLoadFailedEvent.Raise(adUnitId, ErrorInfo{204, "No fill"});
    }, true);
  }
}

// Reports the failure and nothing more; whether the unit stays ready is up to Show.
void TestMediationNetwork::FailDisplay(AdFormat format, const std::string& adUnitId, const std::string& placement,
                                       int code, const std::string& message) {
  Deliver([format, adUnitId, placement, code, message](TestMediationNetwork& n) {
    n.EventsOf(format).OnAdDisplayFailedEvent.Raise(adUnitId, ErrorInfo{code, message},
                                                    n.Info(format, adUnitId, placement));
  });
}

// Checks run from the caller's mistakes to simulated failure. Asking for an unready unit, or while
// another advert is up, leaves the unit's state as it was, so a ready advert can still be shown
// later. A display failure, by contrast, puts the unit back to idle and it must be loaded again.
void TestMediationNetwork::Show(AdFormat format, std::string_view adUnitIdView, std::string_view placementView) {
  // Copied because the ids travel into callbacks that may run after the caller's strings are gone.
  const std::string adUnitId(adUnitIdView), placement(placementView);
  auto& units = UnitsOf(format);
  auto it = units.find(adUnitId);
  // The unit now on screen is Showing, not Ready, so showing it twice ends here with -24 and does
  // not reach the -23 check below.
  if (it == units.end() || it->second != UnitState::Ready) {
    FailDisplay(format, adUnitId, placement, -24, "The advert is not ready");
    return;
  }
  if (showing_) {
    FailDisplay(format, adUnitId, placement, -23, "Another advert is on screen");
    return;
  }
  // The injected fault comes first, so no random number is drawn when it is set.
  if (faults_.failDisplay || Roll(settings_.displayFailureRate)) {
    it->second = UnitState::Idle;  // the advert is used up
    FailDisplay(format, adUnitId, placement, -4205, "The advert failed to display");
    return;
  }
  it->second = UnitState::Showing;
  // Stays set from here on and arms the failLoadAfterDisplay fault in FinishLoad.
  displayedOnce_ = true;
  showing_ = Showing{format, adUnitId, placement, nullptr, false};
  showing_->overlay = BuildOverlay(format);
  // A full-screen advert pauses the game under it, as the phone pauses an app behind another
  // app's screen; what the network tells the game reaches it once it runs again.
  Engine::Current().SetPaused(true, PauseReason::Overlay);
  Deliver([format, adUnitId, placement](TestMediationNetwork& n) {
    // Displayed comes before revenue in one delivery, so a delay moves both together and keeps
    // their order.
    const AdInfo info = n.Info(format, adUnitId, placement);
    n.EventsOf(format).OnAdDisplayedEvent.Raise(adUnitId, info);
    n.EventsOf(format).OnAdRevenuePaidEvent.Raise(adUnitId, info);
  });
}

// Builds the advert screen and starts its countdown. The caller must already have filled showing_,
// and stores the returned canvas there so that CloseAdvert can destroy it.
GameObject* TestMediationNetwork::BuildOverlay(AdFormat format) {
  const bool rewarded = format == AdFormat::Rewarded;
  GameObject* canvas = MakeOverlayCanvas(rewarded ? "TestRewardedAd" : "TestInterstitialAd", kFullscreenSortingOrder);
  canvas->AddComponent<ModalPanel>();  // the game under the advert takes no taps
  GameObject* blocker = MakeStretched(*canvas, "AdBlocker");
  blocker->AddComponent<Image>()->color = {0.05f, 0.05f, 0.12f, 1};  // opaque: the game does not show through
  // In the font's own characters, and on two lines where one would run off the screen.
  Text* title = AddText(*MakeRect(*canvas, "AdTitle", {0.5f, 0.5f}, {0, 260}, {960, 220}),
                        Format("{0} - {1}", rewarded ? "Test Rewarded Ad" : "Test Interstitial Ad", settings_.networkName), 64);
  title->wrap = true;
  Text* countdown = AddText(*MakeRect(*canvas, "AdCountdown", {0.5f, 0.5f}, {0, 0}, {960, 120}), "", 56);
  // The button works from the start. Closing before the countdown ends is allowed and means a
  // rewarded advert pays no reward.
  MakeButton(*canvas, "AdClose", "X", {1, 1}, {-40, -40}, {150, 150}, [self = weak_from_this()] {
    if (auto n = self.lock()) n->CloseAdvert();
  });
  auto* timer = canvas->AddComponent<TestAdCountdown>();
  timer->network = weak_from_this();
  timer->countdown = countdown;
  timer->rewarded = rewarded;
  // With watchSeconds at 0 the first Update already counts the advert as watched.
  timer->endsAt = Engine::Current().RealTime() + settings_.watchSeconds;
  return canvas;
}

// Called by the countdown. It needs an advert on screen that has not been marked yet, which limits
// the reward to one delivery per showing. An interstitial is only marked as watched.
void TestMediationNetwork::WatchedToEnd() {
  if (!showing_ || showing_->watched) return;
  showing_->watched = true;
  TraceCall(kSdk, "WatchedToEnd", {{"adUnitId", showing_->adUnitId}, {"format", Label(showing_->format)}});
  if (showing_->format != AdFormat::Rewarded) return;
  // The ids are copied out of showing_, which may be reset by the time a delayed reward is
  // delivered.
  Deliver([adUnitId = showing_->adUnitId, placement = showing_->placement](TestMediationNetwork& n) {
    n.Rewarded.OnAdReceivedRewardEvent.Raise(adUnitId, platform::Reward{"coins", 1},
                                             n.Info(AdFormat::Rewarded, adUnitId, placement));
  });
}

void TestMediationNetwork::CloseAdvert() {
  if (!showing_) return;
  // A copy is taken because the reset on the next line destroys the original, while the id and
  // placement are still needed for the hidden callback.
  const Showing closed = *showing_;
  // Cleared first, so a second tap on the close button returns at once.
  showing_.reset();
  TraceCall(kSdk, "CloseAdvert", {{"adUnitId", closed.adUnitId}, {"watched", closed.watched}});
  if (GameObject* overlay = closed.overlay.Get()) Destroy(overlay);
  Engine::Current().SetPaused(false, PauseReason::Overlay);
  // The unit is idle before the hidden callback is delivered, so a listener can load the next
  // advert straight from it.
  UnitsOf(closed.format)[closed.adUnitId] = UnitState::Idle;
  Deliver([closed](TestMediationNetwork& n) {
    n.EventsOf(closed.format).OnAdHiddenEvent.Raise(closed.adUnitId, n.Info(closed.format, closed.adUnitId, closed.placement));
  });
}

// ---- banners ----------------------------------------------------------------------------------

void TestMediationNetwork::CreateBanner(std::string_view adUnitIdView, platform::BannerPosition position) {
  TraceCall(kSdk, "CreateBanner", {{"adUnitId", adUnitIdView}, {"position", static_cast<int>(position)}});
  const std::string adUnitId(adUnitIdView);
  BannerUnit& banner = banners_[adUnitId];
  banner.position = position;
  if (GameObject* old = banner.strip.Get()) Destroy(old);
  GameObject* canvas = MakeOverlayCanvas("TestBanner", kBannerSortingOrder);
  const Vec2 anchor = AnchorOf(position);
  GameObject* strip = MakeRect(*canvas, "TestBannerStrip", anchor, {0, 0}, {960, 150});
  strip->AddComponent<Image>()->color = {0.95f, 0.85f, 0.2f, 1};
  AddText(*MakeStretched(*strip, "TestBannerLabel"), Format("Test Banner - {0}", settings_.networkName), 48);
  // Stores the canvas and not the strip rectangle, so hiding or destroying it takes in everything
  // built under it.
  banner.strip = canvas;
  UpdateBannerVisibility(banner);
  // Raises the generation, which ends the refresh cycle started for the earlier strip.
  LoadBanner(adUnitId);
}

// May be called before the load finishes: the flag is remembered and the strip appears once it is
// loaded. An unknown id is ignored.
void TestMediationNetwork::ShowBanner(std::string_view adUnitId) {
  TraceCall(kSdk, "ShowBanner", {{"adUnitId", adUnitId}});
  auto it = banners_.find(adUnitId);
  if (it == banners_.end()) return;
  it->second.visible = true;
  UpdateBannerVisibility(it->second);
  // A banner that loaded while hidden has not been paid for yet, so its impression is counted on
  // first being shown. Hiding and showing it again does not pay twice for the same load.
  if (it->second.loaded && !it->second.impressionPaid) PayBannerImpression(it->first);
}

void TestMediationNetwork::HideBanner(std::string_view adUnitId) {
  TraceCall(kSdk, "HideBanner", {{"adUnitId", adUnitId}});
  auto it = banners_.find(adUnitId);
  if (it == banners_.end()) return;
  it->second.visible = false;
  UpdateBannerVisibility(it->second);
}

void TestMediationNetwork::DestroyBanner(std::string_view adUnitId) {
  TraceCall(kSdk, "DestroyBanner", {{"adUnitId", adUnitId}});
  auto it = banners_.find(adUnitId);
  if (it == banners_.end()) return;
  if (GameObject* strip = it->second.strip.Get()) Destroy(strip);
  // Work still queued for this id looks it up again and stops when it finds no entry.
  banners_.erase(it);
}

void TestMediationNetwork::UpdateBannerVisibility(BannerUnit& banner) {
  // Both conditions are needed: a visible banner with nothing loaded stays off screen, and so does
  // a loaded one that is hidden.
  if (GameObject* strip = banner.strip.Get()) strip->SetActive(banner.visible && banner.loaded);
}

// Starts one round of the banner cycle; the entry must exist, since at() throws otherwise. Each
// round takes a new generation, so work queued under 1 no longer matches once the entry is at 2.
void TestMediationNetwork::LoadBanner(const std::string& adUnitId) {
  BannerUnit& banner = banners_.at(adUnitId);
  banner.loading = true;
  const uint64_t generation = ++banner.generation;
  // Before start-up the round waits the longer refresh interval; FinishBannerLoad then looks at
  // initialized_ afresh, so a banner created too early recovers by itself.
  After(initialized_ ? settings_.loadLatency : settings_.bannerRefreshSeconds,
        [adUnitId, generation](TestMediationNetwork& n) { n.FinishBannerLoad(adUnitId, generation); });
}

void TestMediationNetwork::FinishBannerLoad(const std::string& adUnitId, uint64_t generation) {
  auto it = banners_.find(adUnitId);
  if (it == banners_.end() || it->second.generation != generation) return;  // destroyed or re-created since
  BannerUnit& banner = it->second;
  banner.loading = false;
  // A failed round leaves `loaded` as it was, so an advert from an earlier round stays on screen
  // during the retries.
  if (initialized_ && Roll(settings_.fillRate)) {
    banner.loaded = true;
    // A refreshed advert counts as a new impression, so it can be paid for again.
    banner.impressionPaid = false;
    UpdateBannerVisibility(banner);
    Banner.OnAdLoadedEvent.Raise(adUnitId, Info(AdFormat::Banner, adUnitId, ""));
    if (banner.visible) PayBannerImpression(adUnitId);
  } else {
    Banner.OnAdLoadFailedEvent.Raise(adUnitId, ErrorInfo{204, "No fill"});
  }
  // Banners refresh (and retry) by themselves.
  After(settings_.bannerRefreshSeconds, [adUnitId, generation](TestMediationNetwork& n) {
    auto b = n.banners_.find(adUnitId);
    // The next round starts only if no other has begun meanwhile. With a refresh of 30 seconds and
    // a latency of 1, loads finish about 31 seconds apart.
    if (b != n.banners_.end() && b->second.generation == generation) n.LoadBanner(adUnitId);
  });
}

void TestMediationNetwork::PayBannerImpression(const std::string& adUnitId) {
  // Marked as paid before the event is queued, so a ShowBanner call in between does not queue a
  // second payment. The event itself follows in a later frame.
  banners_.at(adUnitId).impressionPaid = true;
  After(0, [adUnitId](TestMediationNetwork& n) {
    n.Banner.OnAdRevenuePaidEvent.Raise(adUnitId, n.Info(AdFormat::Banner, adUnitId, ""));
  });
}

}  // namespace sdk
