/*
 * Fakes for the mediation, audio, placement, attribution and social SDK interfaces, kept in public
 * fields that a test reads and writes directly. AdLayerTest puts one of each into the platform
 * slots in its constructor, so they are in place before Start prepares and initialises AdsManager.
 * Requests from the ad layer end up in the fakes' fields, and answers travel back through
 * readiness flags and raised events. Time moves only as frames run, which RunSeconds does, so
 * recorded load times are exact and repeatable.
 */
#pragma once
// SDKs that a test drives event by event: they record what the ad layer asked of them and
// answer readiness as the test sets it; the test raises their events itself. Plus a fixture that
// installs them around a headless engine on 0.25 s frames and collects the log.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adlayer/AdsManager.h"
#include "adlayer/Dawnline.h"
#include "engine/app/engine_kit.h"
#include "platform/attribution.h"
#include "platform/audio_ads.h"
#include "platform/engine.h"
#include "platform/java_bridge.h"
#include "platform/mediation.h"
#include "platform/placement_ads.h"
#include "platform/social.h"

namespace adtest {

using namespace engine;

// IsInitialized is true from the start, but InitializeSdk only records its call:
// OnSdkInitializedEvent comes only when a test raises it. doNotSell starts true and key starts as
// "unset", so a test can tell a setter that ran with false from one that never ran.
struct ScriptedMediation : platform::IMediationSdk {
  std::vector<std::string> calls;  // "LoadInterstitial is", "ShowRewardedAd rv", ...
  // Each load adds one entry here and one to calls, so the size tells how many loads were asked
  // for and back() when the latest was.
  std::vector<double> interstitialLoads, rewardedLoads;  // real time of each load request
  bool interstitialReady = false, rewardedReady = false;
  bool consent = false, doNotSell = true;
  std::string key = "unset";

  void Record(std::string call) { calls.push_back(std::move(call)); }
  // Compares whole entries, so the search text needs the unit identifier too: "LoadInterstitial"
  // alone counts nothing, "LoadInterstitial is" does.
  size_t Count(const std::string& call) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), call)); }

  void SetSdkKey(std::string_view k) override { key = std::string(k); }
  void InitializeSdk(const std::vector<std::string>&) override { Record("InitializeSdk"); }
  bool IsInitialized() const override { return true; }
  void SetHasUserConsent(bool v) override { consent = v; }
  bool HasUserConsent() const override { return consent; }
  void SetDoNotSell(bool v) override { doNotSell = v; }
  bool IsDoNotSell() const override { return doNotSell; }
  void LoadInterstitial(std::string_view id) override {
    Record("LoadInterstitial " + std::string(id));
    interstitialLoads.push_back(Engine::Current().RealTime());
  }
  bool IsInterstitialReady(std::string_view) const override { return interstitialReady; }
  // Raises no display or close event and leaves interstitialReady as it is, so a second show can
  // succeed until the test changes the flag or raises the close.
  void ShowInterstitial(std::string_view id, std::string_view, std::string_view) override {
    Record("ShowInterstitial " + std::string(id));
  }
  void LoadRewardedAd(std::string_view id) override {
    Record("LoadRewardedAd " + std::string(id));
    rewardedLoads.push_back(Engine::Current().RealTime());
  }
  bool IsRewardedAdReady(std::string_view) const override { return rewardedReady; }
  void ShowRewardedAd(std::string_view id, std::string_view, std::string_view) override {
    Record("ShowRewardedAd " + std::string(id));
  }
  // The entry ends with the numeric value of the position, so a search for "CreateBanner bn"
  // without that number finds nothing.
  void CreateBanner(std::string_view id, platform::BannerPosition position) override {
    Record("CreateBanner " + std::string(id) + " " + std::to_string(static_cast<int>(position)));
  }
  void ShowBanner(std::string_view id) override { Record("ShowBanner " + std::string(id)); }
  void HideBanner(std::string_view id) override { Record("HideBanner " + std::string(id)); }
  void DestroyBanner(std::string_view id) override { Record("DestroyBanner " + std::string(id)); }

  // The events a real network would send.
  void RewardEarned() { Rewarded.OnAdReceivedRewardEvent.Raise("rv", platform::Reward{"coins", 1}, {}); }
  // Returns the event itself by reference, so Raise reaches the handlers added to this SDK. Any
  // format other than "INTER" and "REWARDED" selects the banner event.
  platform::SdkEvent<const std::string&, const platform::AdInfo&>& RevenueEvent(const std::string& format) {
    if (format == "INTER") return Interstitial.OnAdRevenuePaidEvent;
    if (format == "REWARDED") return Rewarded.OnAdRevenuePaidEvent;
    return Banner.OnAdRevenuePaidEvent;
  }
  // The event's own argument is "unit" while the AdInfo starts with "unit-" and the format, such
  // as "unit-INTER", so a test can tell which of the two was passed on.
  void Paid(const std::string& format) {
    RevenueEvent(format).Raise("unit", platform::AdInfo{"unit-" + format, format, "TestNet", "place", 0.5});
  }
};

// The -1 values mean SetLogo has not run yet. Showing and closing only count; available stays as
// the test set it.
struct ScriptedAudioUnit : platform::IAudioAdUnit {
  bool available = true;
  int shows = 0, closes = 0;
  platform::LogoAnchor anchor{};
  int x = -1, y = -1, size = -1;
  void SetLogo(platform::LogoAnchor a, int ox, int oy, int s) override {
    anchor = a;
    x = ox;
    y = oy;
    size = s;
  }
  bool IsAdAvailable() const override { return available; }
  void ShowAd() override { ++shows; }
  void CloseAd() override { ++closes; }
  void Dispose() override {}
};

struct ScriptedAudioAds : platform::IAudioAdsSdk {
  // Every CreateAudioLogoAdUnit call hands out this same unit, so its counts add up over repeated
  // creations and a test can inspect it directly.
  std::shared_ptr<ScriptedAudioUnit> unit = std::make_shared<ScriptedAudioUnit>();
  bool initialized = false;
  std::string apiKey = "unset";
  bool consent = false, doNotSellApplies = true, childDirected = true;
  std::string consentString;
  std::vector<bool> pauses;
  Ref<GameObject> dispatcher;

  std::shared_ptr<platform::IAudioAdUnit> CreateAudioLogoAdUnit() override { return unit; }
  // Keeps the key but leaves initialized false; a test decides when start-up ends by calling
  // FinishInitialization.
  void Initialize(std::string_view key, std::string_view) override { apiKey = std::string(key); }
  bool IsInitialized() const override { return initialized; }
  void SetGdprConsent(bool v) override { consent = v; }
  void SetDoNotSell(bool applies, std::string_view s) override {
    doNotSellApplies = applies;
    consentString = std::string(s);
  }
  void SetIsChildDirected(bool v) override { childDirected = v; }
  void OnApplicationPause(bool paused) override { pauses.push_back(paused); }
  GameObject* MainThreadDispatcher() override { return dispatcher.Get(); }

  void FinishInitialization() {
    // Set before the event is raised, so a handler that asks IsInitialized already gets true.
    initialized = true;
    OnInitializationFinished.Raise();
  }
};

struct ScriptedPlacement : platform::IPlacementAdsSdk {
  int inits = 0;
  bool keyed = false, restrict = true, localFeatures = true;
  Ref<Camera> camera;
  std::vector<platform::PlacementSurface> surfaces;
  void Init(const platform::PlacementUserData&) override { ++inits; }
  // Both overloads raise inits, but only this one sets keyed, so inits of 1 with keyed false means
  // the other overload was used. The key's text is dropped.
  void Init(std::string_view key, platform::AdvertyMode, bool restrictUserData, const platform::PlacementUserData&,
            bool withLocalFeatures) override {
    ++inits;
    keyed = true;
    (void)key;
    restrict = restrictUserData;
    localFeatures = withLocalFeatures;
  }
  void SetMainCamera(Camera* c) override { camera = c; }
  std::vector<platform::PlacementSurface>& PlacementSurfaces() override { return surfaces; }
};

struct ScriptedAttributionComponent : Component {
  // A function static shared by the whole test program, so it outlives each test's engine; Awake
  // replaces its content with the newest component.
  static Ref<ScriptedAttributionComponent>& instance() {
    static Ref<ScriptedAttributionComponent> slot;
    return slot;
  }
  void Awake() override { instance() = this; }
};

struct ScriptedAttribution : platform::IAttributionSdk {
  std::vector<platform::AttributionAdRevenue> revenue;
  std::vector<std::string> events;
  std::string_view ComponentName() const override { return "ScriptedAttribution"; }
  Component* Instance() const override { return ScriptedAttributionComponent::instance().Get(); }
  Component* AddInstance(GameObject& host) override { return host.AddComponent<ScriptedAttributionComponent>(); }
  void AdRevenue(const platform::AttributionAdRevenue& r) override { revenue.push_back(r); }
  void Event(std::string_view name) override { events.emplace_back(name); }
  // Drops the parameters and appends to the same list as the plain overload, which keeps the order
  // of events across both.
  void Event(std::string_view name, const std::map<std::string, std::string>&) override { events.emplace_back(name); }
};

struct ScriptedSocial : platform::ISocialSdk {
  bool initialized = false;
  int inits = 0, activations = 0;
  bool IsInitialized() const override { return initialized; }
  // Runs the callback before returning, so the caller's completion code executes inside its own
  // Init call and already sees initialized as true.
  void Init(std::function<void()> done) override {
    ++inits;
    initialized = true;
    done();
  }
  void ActivateApp() override { ++activations; }
};

// Installs the scripted SDKs, collects every log line that reaches the output, and ends the ad
// layer's run (static state, logger) when the test ends.
class AdLayerTest : public ::testing::Test {
 protected:
  // A quarter is exact in binary, so sums of frame times carry no rounding error and tests can
  // compare times for equality.
  static constexpr double kFrame = 0.25;

  AdLayerTest() : AdLayerTest(EngineOptions{}) {}
  explicit AdLayerTest(EngineOptions options) : kit(WithFrame(std::move(options)), kNoSubsystems) {
    Debug::SetEcho(false);
    listener = Debug::AddListener([this](const LogLine& line) { lines.push_back(line); });
    GameObject* dispatcherObject = engine.CreateObject("AudioDispatcher");
    engine.DontDestroyOnLoad(*dispatcherObject);
    audio->dispatcher = dispatcherObject;
    GameObject* cameraObject = engine.CreateObject("Main Camera");
    engine.DontDestroyOnLoad(*cameraObject);  // objects made before Boot would go with the first scene
    camera = cameraObject->AddComponent<Camera>();
    platform::MediationSlot::Set(mediation);
    platform::AudioAdsSlot::Set(audio);
    platform::PlacementAdsSlot::Set(placement);
    platform::AttributionSlot::Set(attribution);
    platform::SocialSlot::Set(social);
  }
  ~AdLayerTest() override {
    // Runs while the slots still hold the fakes and the engine is alive, so calls made during
    // shutdown still have a target. The listener goes next because it captures this and writes to
    // lines.
    Corvane::Dawnline::Shutdown();
    Debug::RemoveListener(listener);
    Debug::SetEcho(true);
    platform::MediationSlot::Set(nullptr);
    platform::AudioAdsSlot::Set(nullptr);
    platform::PlacementAdsSlot::Set(nullptr);
    platform::AttributionSlot::Set(nullptr);
    platform::SocialSlot::Set(nullptr);
    // The constructor never fills this slot, but a test may, and its bridge must not reach the
    // next test.
    platform::JavaBridgeSlot::Set(nullptr);
  }

  // Replaces whatever frame length the caller chose, since RunSeconds counts in kFrame. It is
  // static because it runs before any member exists.
  static EngineOptions WithFrame(EngineOptions options) {
    options.virtualFrameSeconds = kFrame;
    return options;
  }

  // Every switch on, with ad unit identifiers, a 2 s pause and audio ads.
  static Corvane::AdSettings AllOn() {
    Corvane::AdSettings s;
    s.AOS_has_IS = s.AOS_has_RV = s.AOS_has_BN = true;
    s.AOS_IS_AdUnitID = "is";
    s.AOS_RV_AdUnitID = "rv";
    s.AOS_BN_AdUnitID = "bn";
    s.hasAudioAd = true;
    return s;
  }
  // Prepares the manager with `settings` and initialises it with every type.
  std::shared_ptr<Corvane::AdSettings> Start(const Corvane::AdSettings& settings) {
    // The settings are copied, and the returned pointer is the very object given to
    // PrepareManager; changing the caller's struct afterwards has no effect on it.
    auto shared = std::make_shared<Corvane::AdSettings>(settings);
    Corvane::AdsManager::PrepareManager(shared);
    Corvane::AdsManager::Initialize(Corvane::AdType::All);
    return shared;
  }
  // Rounds to the nearest frame: 12.5 s gives 50.5, cut to 50 frames, while 0.1 s gives 0.9 and so
  // runs none.
  void RunSeconds(double seconds) { engine.RunFrames(static_cast<int>(seconds / kFrame + 0.5)); }
  double Now() { return engine.RealTime(); }

  // Counts lines whose whole text is equal, whatever their log type; use LinesStartingWith when
  // the ending varies.
  size_t Logged(const std::string& text) const {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
  }
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const LogLine& l : lines)
      if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
  }

  // The engine bare; a test adds the subsystems it needs (kit.Add).
  EngineKit kit;
  // Must stay below kit, which its initialiser reads. As the first member, kit is also destroyed
  // last, after the fakes' pointers.
  Engine& engine = kit.GetEngine();
  std::shared_ptr<ScriptedMediation> mediation = std::make_shared<ScriptedMediation>();
  std::shared_ptr<ScriptedAudioAds> audio = std::make_shared<ScriptedAudioAds>();
  std::shared_ptr<ScriptedPlacement> placement = std::make_shared<ScriptedPlacement>();
  std::shared_ptr<ScriptedAttribution> attribution = std::make_shared<ScriptedAttribution>();
  std::shared_ptr<ScriptedSocial> social = std::make_shared<ScriptedSocial>();
  Camera* camera = nullptr;
  std::vector<LogLine> lines;
  int listener = 0;
};

}  // namespace adtest
