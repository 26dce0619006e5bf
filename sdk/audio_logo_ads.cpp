/*
 * Simulates an advert network whose adverts show a logo and end on a timer. Initialize sets off a
 * delayed start, which makes the units known by then load; after that ShowAd uses up the loaded
 * advert, and Finish or CloseAd removes the logo and loads the next. Delays go through After to
 * the host's scheduler. The SDK and its units refer to each other weakly and the timers hold weak
 * pointers too, so a callback first checks that its object still exists. The SDK must itself be
 * owned by a shared_ptr, or those weak pointers are empty.
 */
#include "sdk/audio_logo_ads.h"

namespace sdk {

using namespace engine;

namespace {
constexpr const char* kSdk = "audio_ads";

// Anchors are fractions of the parent, with y = 1 at the top: TopRight is {1, 1}, BottomCenter
// {0.5, 0}. A value outside the enum falls through to the top left.
Vec2 AnchorOf(platform::LogoAnchor anchor) {
  using A = platform::LogoAnchor;
  switch (anchor) {
    case A::TopLeft: return {0, 1};
    case A::TopCenter: return {0.5f, 1};
    case A::TopRight: return {1, 1};
    case A::CenterLeft: return {0, 0.5f};
    case A::Centered: return {0.5f, 0.5f};
    case A::CenterRight: return {1, 0.5f};
    case A::BottomLeft: return {0, 0};
    case A::BottomCenter: return {0.5f, 0};
    case A::BottomRight: return {1, 0};
  }
  return {0, 1};
}
}  // namespace

// ---- ad unit ----------------------------------------------------------------------------------

AudioLogoAdUnit::~AudioLogoAdUnit() {
  // A unit may outlive the engine; the logo is destroyed only while there is a current one.
  if (Engine::TryCurrent())
    if (GameObject* logo = logo_.Get()) Destroy(logo);
}

// Only stores the layout. ShowAd reads it when it builds the logo, so a change made during a play
// shows from the next play on.
void AudioLogoAdUnit::SetLogo(platform::LogoAnchor anchor, int offsetX, int offsetY, int size) {
  TraceCall(kSdk, "SetLogo", {{"anchor", static_cast<int>(anchor)}, {"x", offsetX}, {"y", offsetY}, {"size", size}});
  anchor_ = anchor;
  offset_ = {static_cast<float>(offsetX), static_cast<float>(offsetY)};
  size_ = size;
}

bool AudioLogoAdUnit::IsAdAvailable() const {
  const bool available = available_ && !disposed_;
  TraceCall(kSdk, "IsAdAvailable", {{"result", available}});
  return available;
}

// Starts a load only when none is running, no advert is waiting or playing, and the SDK has
// started. Callers can therefore call it freely; a call before the start does nothing, as
// Initialize calls it again for the units.
void AudioLogoAdUnit::Reload() {
  auto sdk = sdk_.lock();
  if (!sdk || disposed_ || loading_ || available_ || IsPlaying() || !sdk->initialized_) return;
  loading_ = true;
  sdk->After(sdk->settings_.loadLatency, [self = weak_from_this()] {
    // Dispose may have come during the latency, so disposed_ is tested again before the advert is
    // offered.
    if (auto unit = self.lock(); unit && !unit->disposed_) {
      unit->loading_ = false;
      unit->available_ = true;
    }
  });
}

void AudioLogoAdUnit::ShowAd() {
  TraceCall(kSdk, "ShowAd", {{"available", available_ && !disposed_}});
  auto sdk = sdk_.lock();
  if (!sdk || !available_ || disposed_) return;
  available_ = false;
  // Numbers this play so that its timer can tell whether it still applies. If play 1 is closed,
  // plays_ becomes 2 and the next ShowAd makes it 3; the timer holding 1 then ends nothing.
  const uint64_t play = ++plays_;
  // Recorded when the play starts, so an advert closed early counts too.
  sdk->played_.push_back("audio_logo_ad");

  // The logo: a square at the anchor, moved inward from its corner or edge by the offset.
  const Vec2 anchor = AnchorOf(anchor_);
  // Flips the offset on the right and top sides. The default, TopLeft with {0, 150}, gives {0,
  // -150}, which is downwards; BottomRight with {10, 20} gives {-10, 20}. On a centred axis a
  // positive offset goes right or up.
  const Vec2 inward{anchor.x > 0.5f ? -1.0f : 1.0f, anchor.y > 0.5f ? -1.0f : 1.0f};
  GameObject* canvas = MakeOverlayCanvas("AudioAdLogo", AudioLogoAds::kLogoSortingOrder);
  GameObject* logo = MakeRect(*canvas, "AudioAdLogoImage", anchor, offset_ * inward,
                              {static_cast<float>(size_), static_cast<float>(size_)});
  auto* image = logo->AddComponent<Image>();
  image->sprite = std::make_shared<Sprite>(Sprite{"AudioAdLogo", {static_cast<float>(size_), static_cast<float>(size_)}});
  image->raycastTarget = false;
  // Holds the canvas, not the image, so that destroying it removes both. IsPlaying() reads this
  // reference.
  logo_ = canvas;
  sdk->After(sdk->settings_.audioAdSeconds, [self = weak_from_this(), play] {
    if (auto unit = self.lock()) unit->Finish(play);
  });
}

void AudioLogoAdUnit::Finish(uint64_t play) {
  if (play != plays_ || !IsPlaying()) return;  // closed, or a later play is on
  if (GameObject* logo = logo_.Get()) Destroy(logo);
  // Must be cleared before Reload, which refuses while IsPlaying() is true.
  logo_ = nullptr;
  Reload();
}

void AudioLogoAdUnit::CloseAd() {
  TraceCall(kSdk, "CloseAd", {{"playing", IsPlaying()}});
  if (!IsPlaying()) return;
  ++plays_;  // the timed end of the play that was on does nothing now
  if (GameObject* logo = logo_.Get()) Destroy(logo);
  logo_ = nullptr;
  Reload();
}

void AudioLogoAdUnit::Dispose() {
  TraceCall(kSdk, "Dispose");
  // Nothing sets this back, so the unit stays unusable. A play timer still pending finds no logo
  // and returns from Finish.
  disposed_ = true;
  available_ = false;
  if (GameObject* logo = logo_.Get()) Destroy(logo);
  logo_ = nullptr;
}

// ---- SDK --------------------------------------------------------------------------------------

AudioLogoAds::AudioLogoAds(const TestAdNetworkSettings& settings, StandInHost& host) : settings_(settings), host_(&host) {
  GameObject* dispatcher = Engine::Current().CreateObject("AudioAdsMainThreadDispatcher");
  Engine::Current().DontDestroyOnLoad(*dispatcher);
  dispatcher_ = dispatcher;
}

bool AudioLogoAds::IsInitialized() const {
  TraceCall(kSdk, "IsInitialized", {{"result", initialized_}});
  return initialized_;
}

GameObject* AudioLogoAds::MainThreadDispatcher() {
  TraceCall(kSdk, "MainThreadDispatcher");
  return dispatcher_.Get();
}

// Once the host is gone the work is dropped without being called.
void AudioLogoAds::After(float seconds, std::function<void()> work) {
  if (StandInHost* host = host_.Get()) host->Schedule(seconds, std::move(work));
}

std::shared_ptr<platform::IAudioAdUnit> AudioLogoAds::CreateAudioLogoAdUnit() {
  TraceCall(kSdk, "CreateAudioLogoAdUnit");
  auto unit = std::make_shared<AudioLogoAdUnit>(weak_from_this());
  // The list does not keep the unit alive; the caller owns it. A unit made before the start gets
  // its first load from Initialize's callback.
  units_.push_back(unit);
  if (initialized_) unit->Reload();
  return unit;
}

void AudioLogoAds::Initialize(std::string_view apiKey, std::string_view storeId) {
  TraceCall(kSdk, "Initialize", {{"keySet", !apiKey.empty()}, {"storeId", storeId}});
  // A repeated call is ignored, both during the start-up delay and after it, and its key is not
  // looked at.
  if (initialized_ || initializing_) return;
  initializing_ = true;
  testMode_ = apiKey.empty();
  After(settings_.audioStartupDelay, [self = weak_from_this()] {
    auto sdk = self.lock();
    if (!sdk) return;
    sdk->initializing_ = false;
    // Set before the units reload, since Reload returns early until it is true. The event is
    // raised last, so its listeners see a started SDK whose units are already loading.
    sdk->initialized_ = true;
    if (sdk->testMode_) NativeLog(LogType::Log, "AudioLogoAds: no API key is set; running in test mode");
    std::erase_if(sdk->units_, [](auto& u) { return u.expired(); });
    for (auto& weak : sdk->units_)
      if (auto unit = weak.lock()) unit->Reload();
    sdk->OnInitializationFinished.Raise();
  });
}

void AudioLogoAds::SetGdprConsent(bool consent) {
  TraceCall(kSdk, "SetGdprConsent", {{"value", consent}});
  consent_ = consent;
}

void AudioLogoAds::SetDoNotSell(bool applies, std::string_view consentString) {
  TraceCall(kSdk, "SetDoNotSell", {{"applies", applies}, {"consentString", consentString}});
  doNotSell_ = applies;
  consentString_ = std::string(consentString);
}

void AudioLogoAds::SetIsChildDirected(bool childDirected) {
  TraceCall(kSdk, "SetIsChildDirected", {{"value", childDirected}});
  childDirected_ = childDirected;
}

void AudioLogoAds::OnApplicationPause(bool paused) {
  TraceCall(kSdk, "OnApplicationPause", {{"paused", paused}});
  paused_ = paused;
}

}  // namespace sdk
