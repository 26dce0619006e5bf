#pragma once
// The ad-mediation SDK as the ad layer sees it: SDK key, start-up with a ready event, consent
// flags, interstitial, rewarded and banner adverts with their events, and revenue-paid events.
// Also the event type and the install slot that every SDK header of this folder shares.
// Events are delivered on the main thread, even when an SDK raises them on a thread of its own.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/main_thread.h"
#include "platform/handler_list.h"

namespace platform {

// An SDK's event: the shared handler list (platform/handler_list.h), raised on the main thread.
template <class... Args>
class SdkEvent : public HandlerList<Args...> {
 public:
  SdkEvent() = default;
  // A copy takes the handlers, never the original's lifetime.
  SdkEvent(const SdkEvent& other) : HandlerList<Args...>(other) {}
  SdkEvent& operator=(const SdkEvent& other) {
    HandlerList<Args...>::operator=(other);
    return *this;
  }

  // An SDK may call back on a thread of its own; the handlers then run on the main thread at the
  // start of the next frame, those still added by then, and only while this event exists.
  void Raise(Args... args) const {
    if (!engine::MainThread::IsCurrent()) {
      engine::MainThread::Post([this, alive = std::weak_ptr<const char>(alive_),
                                copied = std::make_tuple(std::decay_t<Args>(args)...)] {
        if (alive.lock()) std::apply([self = this](const auto&... a) { self->RaiseHere(a...); }, copied);
      });
      return;
    }
    this->RaiseHere(args...);
  }

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');  // ends with this event, never shared
};

// The current implementation of one SDK kind: tests install scripted ones, the app the stand-ins.
template <class Interface>
class SdkSlot {
 public:
  static Interface* Get() { return Slot().get(); }
  static std::shared_ptr<Interface> Shared() { return Slot(); }
  static void Set(std::shared_ptr<Interface> implementation) { Slot() = std::move(implementation); }
  // Clears the slot only while `implementation` is the one installed.
  static void Release(const Interface* implementation) {
    if (Slot().get() == implementation) Slot().reset();
  }

 private:
  static std::shared_ptr<Interface>& Slot() {
    static std::shared_ptr<Interface> slot;
    return slot;
  }
};

// ---------------------------------------------------------------------------------------------

// Screen positions a banner can take (the numbers are what settings files store).
enum class BannerPosition {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  Centered = 3,
  CenterLeft = 4,
  CenterRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8
};

// What the SDK reports about one advert impression.
struct AdInfo {
  std::string adUnitIdentifier;
  std::string adFormat;  // "INTER", "REWARDED" or "BANNER"
  std::string networkName;
  std::string placement;
  double revenue = 0;
};

struct ErrorInfo {
  int code = 0;
  std::string message;
};

struct Reward {
  std::string label;
  int amount = 0;
};

struct SdkConfiguration {
  bool isSuccessfullyInitialized = false;
  bool isTestMode = false;
  std::string countryCode;
};

// Events of a full-screen format (interstitial or rewarded).
struct FullscreenAdEvents {
  SdkEvent<const std::string&, const AdInfo&> OnAdLoadedEvent;
  SdkEvent<const std::string&, const ErrorInfo&> OnAdLoadFailedEvent;
  SdkEvent<const std::string&, const ErrorInfo&, const AdInfo&> OnAdDisplayFailedEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdDisplayedEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdHiddenEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdClickedEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;
};

struct RewardedAdEvents : FullscreenAdEvents {
  SdkEvent<const std::string&, const Reward&, const AdInfo&> OnAdReceivedRewardEvent;
};

struct BannerAdEvents {
  SdkEvent<const std::string&, const AdInfo&> OnAdLoadedEvent;
  SdkEvent<const std::string&, const ErrorInfo&> OnAdLoadFailedEvent;
  SdkEvent<const std::string&, const AdInfo&> OnAdRevenuePaidEvent;
};

class IMediationSdk {
 public:
  virtual ~IMediationSdk() = default;

  // The key is a secret: implementations never log or trace it.
  virtual void SetSdkKey(std::string_view key) = 0;
  virtual void InitializeSdk(const std::vector<std::string>& adUnitIds = {}) = 0;
  virtual bool IsInitialized() const = 0;

  virtual void SetHasUserConsent(bool hasUserConsent) = 0;
  virtual bool HasUserConsent() const = 0;
  virtual void SetDoNotSell(bool doNotSell) = 0;
  virtual bool IsDoNotSell() const = 0;

  virtual void LoadInterstitial(std::string_view adUnitId) = 0;
  virtual bool IsInterstitialReady(std::string_view adUnitId) const = 0;
  virtual void ShowInterstitial(std::string_view adUnitId, std::string_view placement = {},
                                std::string_view customData = {}) = 0;

  virtual void LoadRewardedAd(std::string_view adUnitId) = 0;
  virtual bool IsRewardedAdReady(std::string_view adUnitId) const = 0;
  virtual void ShowRewardedAd(std::string_view adUnitId, std::string_view placement = {},
                              std::string_view customData = {}) = 0;

  virtual void CreateBanner(std::string_view adUnitId, BannerPosition position) = 0;
  virtual void ShowBanner(std::string_view adUnitId) = 0;
  virtual void HideBanner(std::string_view adUnitId) = 0;
  virtual void DestroyBanner(std::string_view adUnitId) = 0;

  SdkEvent<const SdkConfiguration&> OnSdkInitializedEvent;
  FullscreenAdEvents Interstitial;
  RewardedAdEvents Rewarded;
  BannerAdEvents Banner;
};

using MediationSlot = SdkSlot<IMediationSdk>;
// The installed mediation SDK, or none.
inline IMediationSdk* Mediation() { return MediationSlot::Get(); }

}  // namespace platform
