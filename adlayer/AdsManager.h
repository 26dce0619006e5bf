#pragma once
// The ad layer's static facade: the one place through which the game asks for adverts. It is
// handed the ad settings by the start-up sequence, creates the ad types one after another in
// the configured order, and answers show, hide, readiness and disable requests. Every call made
// before Initialize has been accepted is refused with a log line and answers false.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "adlayer/AdTypeBase.h"
#include "adlayer/AudioAdType.h"
#include "adlayer/Banner.h"
#include "adlayer/DawnlineSettings.h"
#include "adlayer/Interstitial.h"
#include "adlayer/Rewarded.h"
#include "platform/engine.h"
#include "platform/mediation.h"

namespace Corvane {

enum class AdType : uint8_t { Banner = 1, Interstitial = 2, Rewarded = 4, All = 7 };
constexpr AdType operator|(AdType a, AdType b) {
  return static_cast<AdType>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr AdType operator&(AdType a, AdType b) {
  return static_cast<AdType>(static_cast<uint8_t>(a) & static_cast<uint8_t>(b));
}
constexpr AdType operator~(AdType a) { return static_cast<AdType>(~static_cast<uint8_t>(a) & 7); }
constexpr bool HasFlag(AdType set, AdType flag) { return (set & flag) == flag; }

// A reward callback that does nothing once `owner` (a screen, a panel) has been destroyed.
template <class T>
RewardCallback WeakCallback(T* owner, void (T::*method)()) {
  return [ref = engine::Ref<T>(owner), method] {
    if (T* target = ref.Get()) (target->*method)();
  };
}

class AdsManager {
 public:
  // Raised each time a rewarded advert has finished loading. Handlers of scene objects and
  // components (Add(this, &T::Method)) are skipped once their target is destroyed.
  static platform::SdkEvent<> OnRewardedAdLoaded;
  static std::string PRIVACY_STRING;
  static bool CONSENT_STATUS;

  static void Initialize(AdType activeAdTypes);
  static void ShowBanner();
  static void HideBanner();
  static bool ShowInterstitial();
  static bool IsRewardedReady();
  static bool ShowRewarded(RewardCallback rewardCallback);
  static bool ShowAudioAd();
  static void HideAudioAd();
  static void DisableAdType(AdType adType);
  static void DisableBanner();
  static void DisableInterstitial();
  static void DisableRewarded();

  // Used inside the ad layer.
  static void PrepareManager(std::shared_ptr<AdSettings> settings);
  static void InternalLoadedCallback(const std::string& adUnitId, const platform::AdInfo& adInfo);

  // What the manager holds, for the test panel and tests.
  static bool IsInitialized() { return _isInitialized; }
  static Interstitial* CurrentInterstitial() { return _interstitial.get(); }
  static Rewarded* CurrentRewarded() { return _rewarded.get(); }
  static Banner* CurrentBanner() { return _banner.get(); }
  static AudioAdType* CurrentAudioAd() { return _audioAd.get(); }

  // Back to the state of a fresh application (Dawnline::Shutdown); the ad types are dropped.
  static void Reset();

 private:
  static bool Refused();
  static engine::Routine InitializeAds();
  static void CreateBanner();
  static void CreateInterstitial();
  static void CreateRewarded();
  static void CreateAudioAd();
  static void CreateAdverty();
  static void AudioAdTime(const std::string& adUnitId, const platform::AdInfo& adInfo);

  static bool _isInitialized;
  static std::shared_ptr<AdSettings> _settings;
  static AdType _activeAdTypes;
  static std::shared_ptr<Interstitial> _interstitial;
  static std::shared_ptr<Rewarded> _rewarded;
  static std::shared_ptr<Banner> _banner;
  static std::shared_ptr<AudioAdType> _audioAd;
  static int count;
  // The SDK the loaded relay and the audio pacing are subscribed to.
  static std::shared_ptr<platform::IMediationSdk> _mediation;
  static engine::RoutineHandle _creation;
};

}  // namespace Corvane
