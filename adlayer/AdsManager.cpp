/*
 * Collects two independent events, the game's Initialize request and the arrival of settings
 * through PrepareManager, and starts the coroutine that creates the ad types. If Initialize comes
 * first, its routine ends at once for lack of settings, and PrepareManager starts it again unless
 * the settings have initializeOnLoad set. Two handlers subscribed on the mediation SDK then drive
 * the rest: one relays loaded rewarded adverts to OnRewardedAdLoaded, the other paces audio
 * adverts by hidden interstitials. A show, hide or readiness request for a type that does not
 * exist only logs, and _activeAdTypes keeps a disabled type from being created again.
 */
#include "adlayer/AdsManager.h"

#include "adlayer/DawnlineLog.h"
#include "platform/sdk_keys.h"
#include "platform/placement_ads.h"

namespace Corvane {

platform::SdkEvent<> AdsManager::OnRewardedAdLoaded;
std::string AdsManager::PRIVACY_STRING;
bool AdsManager::CONSENT_STATUS = false;
// True once Initialize has been accepted; the ad types may still be waiting for settings or for
// their turn.
bool AdsManager::_isInitialized = false;
std::shared_ptr<AdSettings> AdsManager::_settings;
AdType AdsManager::_activeAdTypes = AdType::All;
std::shared_ptr<Interstitial> AdsManager::_interstitial;
std::shared_ptr<Rewarded> AdsManager::_rewarded;
std::shared_ptr<Banner> AdsManager::_banner;
std::shared_ptr<AudioAdType> AdsManager::_audioAd;
// Turn counter of AudioAdTime: an audio advert is tried when it reaches an even value.
int AdsManager::count = 0;
std::shared_ptr<platform::IMediationSdk> AdsManager::_mediation;
// The creation routine started last, kept so that Reset can stop it in the middle of a pause.
engine::RoutineHandle AdsManager::_creation;

namespace {
constexpr const char* kNotPrepared =
    "[DAWNLINE] Ads Manager is not prepared. It will continue initialization after settings are loaded.";
}  // namespace

bool AdsManager::Refused() {
  if (_isInitialized) return false;
  Log::Info("[DAWNLINE] Ads Manager is NOT initialized!");
  return true;
}

void AdsManager::Initialize(AdType activeAdTypes) {
  if (_isInitialized) {
    Log::Error("[DAWNLINE] AdsManager is already initialized!");
    return;
  }
  Log::Info("[DAWNLINE] Initializing AdsManager..");
  // Set before the routine starts, so that a second call is refused and a later PrepareManager
  // knows that creation was asked for.
  _isInitialized = true;
  _activeAdTypes = activeAdTypes;
  _creation = engine::StartAsync(InitializeAds());
}

void AdsManager::PrepareManager(std::shared_ptr<AdSettings> settings) {
  Log::Info("[DAWNLINE] Preparing Ads Manager");
  _settings = std::move(settings);
  // With initializeOnLoad set, nothing starts here: Dawnline calls Initialize itself right after
  // this.
  if (_isInitialized && _settings && !_settings->initializeOnLoad) _creation = engine::StartAsync(InitializeAds());
}

engine::Routine AdsManager::InitializeAds() {
  if (!_settings) {
    Log::Info(kNotPrepared);
    co_return;
  }
  if (!platform::Mediation()) {
    Log::Error("[DAWNLINE] No ad-mediation SDK is installed; no ad type is created");
    co_return;
  }
  // A negative delay counts as none.
  const float pause = _settings->delay > 0 ? _settings->delay : 0;
  struct Step {
    void (*run)();
    const char* name;
  };
  // The position in this table is the number used in the packed order: 0 banner, 1 interstitial, 2
  // rewarded. Moving an entry changes what stored settings mean.
  static constexpr Step kSteps[] = {
      {&AdsManager::CreateBanner, "CreateBanner"},
      {&AdsManager::CreateInterstitial, "CreateInterstitial"},
      {&AdsManager::CreateRewarded, "CreateRewarded"},
  };
  // The order packs three two-bit indexes into kSteps, at bits 7, 4 and 1, and each must be 0 to
  // 2. For example, 160 gives 160 >> 7 = 1, (160 >> 4) & 3 = 2 and (160 >> 1) & 3 = 0:
  // interstitial, rewarded, banner.
  const unsigned order = static_cast<unsigned>(_settings->adInitializationOrder);
  const Step& first = kSteps[(order >> 7) & 3];
  const Step& second = kSteps[(order >> 4) & 3];
  const Step& third = kSteps[(order >> 1) & 3];

  first.run();
  Log::Info(std::string("[DAWNLINE] First ad type: ") + first.name);
  // A zero pause goes on at once, within this call.
  if (pause > 0) co_await engine::WaitForSecondsRealtime(pause);
  second.run();
  Log::Info(std::string("[DAWNLINE] Second Ad Type: ") + second.name);
  if (pause > 0) co_await engine::WaitForSecondsRealtime(pause);
  third.run();
  Log::Info(std::string("[DAWNLINE] Third Ad Type: ") + third.name);
  // Audio and in-game placement adverts have no place in the configured order; they follow the
  // third type without a pause.
  CreateAudioAd();
  CreateAdverty();
}

void AdsManager::CreateBanner() {
  if (_banner) {
    Log::Warning("[DAWNLINE] Banner is already initialized!");
    return;
  }
  // Needs both the flag and an ad unit ID. The flag is tested at the type's turn, so it reflects
  // what has been disabled by then.
  if (HasFlag(_activeAdTypes, AdType::Banner) && _settings->HasBannerAdUnitID()) {
    _banner = std::make_shared<Banner>(*_settings, _settings->showBannerOnLoad);
  } else {
    Log::Info("[DAWNLINE] Skipping banner initialization");
  }
}

void AdsManager::CreateInterstitial() {
  if (_interstitial) {
    Log::Warning("[DAWNLINE] Interstitial is already initialized!!");
    return;
  }
  if (HasFlag(_activeAdTypes, AdType::Interstitial) && _settings->HasInterstitialAdUnitID()) {
    _interstitial = std::make_shared<Interstitial>(*_settings, _settings->interstitialInterval);
  } else {
    Log::Info("[DAWNLINE] Skipping intersitial initialization");
  }
}

void AdsManager::CreateRewarded() {
  if (_rewarded) {
    Log::Warning("[DAWNLINE] Rewarded is already initialized!");
    return;
  }
  if (HasFlag(_activeAdTypes, AdType::Rewarded) && _settings->HadRewardedAdUnitID()) {
    _rewarded = std::make_shared<Rewarded>(*_settings);
    // Keeps the SDK that was subscribed to, so that DisableRewarded and Reset remove the handler
    // from that same object.
    _mediation = platform::MediationSlot::Shared();
    _mediation->Rewarded.OnAdLoadedEvent.Add(&AdsManager::InternalLoadedCallback);
  } else {
    Log::Info("[DAWNLINE] Skipping rewarded initialization");
  }
}

void AdsManager::CreateAudioAd() {
  if (_audioAd) {
    Log::Warning("[DAWNLINE] AudioAd is already initialized!");
    return;
  }
  // Audio adverts have no AdType bit; this setting alone turns them on.
  if (!_settings->hasAudioAd) {
    Log::Info("[DAWNLINE] Skipping AudioAd initialization");
    return;
  }
  if (!platform::AudioAds()) {
    Log::Error("[DAWNLINE] No audio-logo-ad SDK is installed; skipping AudioAd initialization");
    return;
  }
  _audioAd = std::make_shared<AudioAdType>(*_settings);
  _mediation = platform::MediationSlot::Shared();
  // AudioAdTime is driven by interstitials being hidden, so without interstitials an audio advert
  // appears only through ShowAudioAd.
  _mediation->Interstitial.OnAdHiddenEvent.Add(&AdsManager::AudioAdTime);
}

void AdsManager::CreateAdverty() {
  platform::IPlacementAdsSdk* placement = platform::PlacementAds();
  if (!placement) {
    Log::Error("[DAWNLINE] No in-game ad placement SDK is installed");
    return;
  }
  const platform::PlacementUserData userData{platform::AgeSegment::Unknown, platform::Gender::Unknown};
  // Consent is read once, here, so CONSENT_STATUS must be set before the types are created;
  // Dawnline does so before it calls PrepareManager.
  placement->Init(platform::SdkKeys::Placement(), platform::AdvertyMode::Mobile, !CONSENT_STATUS, userData,
                  /*localFeatures=*/false);
  placement->SetMainCamera(engine::Camera::Main());
}

void AdsManager::InternalLoadedCallback(const std::string&, const platform::AdInfo&) { OnRewardedAdLoaded.Raise(); }

void AdsManager::AudioAdTime(const std::string&, const platform::AdInfo&) {
  if (!_audioAd) return;
  ++count;
  // Every second hidden interstitial tries an audio advert. A failed try takes its step back: at
  // the second one count is 2, a failure returns it to 1, and the third makes it 2 again and
  // retries. After a success at 2, the next try comes at 4.
  if (count % 2 == 0 && !_audioAd->Show()) --count;
}

// ---- requests -------------------------------------------------------------------------------

void AdsManager::ShowBanner() {
  if (Refused()) return;
  if (_banner) {
    _banner->Show();
    return;
  }
  // Remembers the wish in the shared settings: CreateBanner passes this value to the banner, which
  // then shows itself as soon as it is created.
  if (_settings) _settings->showBannerOnLoad = true;
  Log::Info("[DAWNLINE] ShowBanner is called but banner ad is not created or has been destroyed");
}

void AdsManager::HideBanner() {
  if (Refused()) return;
  if (_banner) {
    _banner->Hide();
    return;
  }
  // Cancels a ShowBanner made before the banner exists, or the configured show on load.
  if (_settings) _settings->showBannerOnLoad = false;
  Log::Info("[DAWNLINE] HideBanner is called but banner ad is not created or has been destroyed");
}

bool AdsManager::ShowInterstitial() {
  if (Refused()) return false;
  if (_interstitial) return _interstitial->Show();
  Log::Info("[DAWNLINE] ShowInterstitial is called but interstitial ad is not created or has been destroyed");
  return false;
}

bool AdsManager::IsRewardedReady() {
  if (Refused()) return false;
  if (_rewarded) return _rewarded->IsReady();
  Log::Info("[DAWNLINE] IsRewardedReady is called but rewarded ad is not created or has been destroyed");
  return false;
}

bool AdsManager::ShowRewarded(RewardCallback rewardCallback) {
  if (Refused()) return false;
  if (!_rewarded) {
    Log::Info("[DAWNLINE] ShowRewarded is called but rewarded ad is not created or has been destroyed!");
    return false;
  }
  // Refused before anything is shown, so a player never watches an advert that has no reward
  // attached.
  if (!rewardCallback) {
    Log::Info("[DAWNLINE] Rewarding callback is not set properly!");
    return false;
  }
  // The reward is handed over before Show, so it is in place while the advert runs.
  _rewarded->SetReward(std::move(rewardCallback));
  return _rewarded->Show();
}

bool AdsManager::ShowAudioAd() {
  if (Refused()) return false;
  if (!_audioAd) {
    Log::Info("[DAWNLINE] ShowAudioAd is called but AudioAd is not created or has been destroyed");
    return false;
  }
  // Two separate conditions: IsReady tells whether the SDK has initialised, and Show itself fails
  // when no advert is available.
  return _audioAd->IsReady() && _audioAd->Show();
}

void AdsManager::HideAudioAd() {
  if (Refused()) return;
  if (!_audioAd) {
    Log::Info("[DAWNLINE] HideAudioAd is called but AudioAd is not created or has been destroyed");
    return;
  }
  if (_audioAd->IsReady()) _audioAd->Hide();
}

// Takes a combination: AdType::All disables all three types. The audio advert has no flag and
// stays.
void AdsManager::DisableAdType(AdType adType) {
  if (Refused()) return;
  if (HasFlag(adType, AdType::Banner)) DisableBanner();
  if (HasFlag(adType, AdType::Rewarded)) DisableRewarded();
  if (HasFlag(adType, AdType::Interstitial)) DisableInterstitial();
}

void AdsManager::DisableBanner() {
  if (Refused()) return;
  if (!_banner) return;
  _banner->Dispose();
  _banner.reset();
  // With the flag cleared, a later run of InitializeAds skips the banner instead of creating it
  // anew.
  _activeAdTypes = _activeAdTypes & ~AdType::Banner;
}

void AdsManager::DisableInterstitial() {
  if (Refused()) return;
  if (!_interstitial) return;
  _interstitial->Dispose();
  _interstitial.reset();
  _activeAdTypes = _activeAdTypes & ~AdType::Interstitial;
}

void AdsManager::DisableRewarded() {
  if (Refused()) return;
  if (!_rewarded) return;
  _rewarded->Dispose();
  _rewarded.reset();
  _activeAdTypes = _activeAdTypes & ~AdType::Rewarded;
  // _mediation itself is kept, because the audio pacing may still be subscribed through it.
  if (_mediation) _mediation->Rewarded.OnAdLoadedEvent.Remove(&AdsManager::InternalLoadedCallback);
}

void AdsManager::Reset() {
  // Stopped before _settings is dropped: a routine resuming from its pause would read the settings
  // through a null pointer. Without a running engine there is nothing to stop it with.
  if (engine::Engine::TryCurrent() && _creation) engine::StopRoutine(_creation);
  _creation = {};
  // Dropped, not disposed: the run is over, so nothing is hidden or logged on the way out.
  if (_mediation) {
    // The handlers are static functions, so they do not go away with the ad types and must be
    // removed here.
    _mediation->Rewarded.OnAdLoadedEvent.Remove(&AdsManager::InternalLoadedCallback);
    _mediation->Interstitial.OnAdHiddenEvent.Remove(&AdsManager::AudioAdTime);
  }
  _banner.reset();
  _rewarded.reset();
  _interstitial.reset();
  _audioAd.reset();
  _mediation.reset();
  _settings.reset();
  // Lets Initialize be accepted again in a new run.
  _isInitialized = false;
  _activeAdTypes = AdType::All;
  count = 0;
  PRIVACY_STRING.clear();
  CONSENT_STATUS = false;
  OnRewardedAdLoaded.Clear();
}

}  // namespace Corvane
