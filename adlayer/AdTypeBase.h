#pragma once
// The common base of the ad types, and the base of the two full-screen types (interstitial and
// rewarded), which keep one advert loaded and retry failed loads with a doubling delay.

#include <functional>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/mediation.h"

namespace Corvane {

using RewardCallback = std::function<void()>;

class AdTypeBase {
 public:
  AdTypeBase() = default;
  virtual ~AdTypeBase() = default;
  AdTypeBase(const AdTypeBase&) = delete;
  AdTypeBase& operator=(const AdTypeBase&) = delete;

  virtual bool IsReady() = 0;
  virtual bool Show() = 0;
  virtual void Dispose() = 0;


 protected:
  std::string _adUnitID;
};

class FullscreenAdType : public AdTypeBase, public std::enable_shared_from_this<FullscreenAdType> {
 public:
  void SetOnBeforeShow(std::function<void()> callback) { _onBeforeShow = std::move(callback); }
  void SetOnAfterShow(std::function<void()> callback) { _onAfterShow = std::move(callback); }

 protected:
  // Asks for an advert unless one is ready.
  virtual void Load() = 0;
  // A failed load: retries after 2, 4, 8 ... seconds of real time; only a load success resets it.
  void RetryWithBackoff();
  void RunBeforeShow() {
    if (_onBeforeShow) _onBeforeShow();
  }
  void RunAfterShow() {
    if (_onAfterShow) _onAfterShow();
  }

  int _retryAttempt = 0;
  std::function<void()> _onBeforeShow;
  std::function<void()> _onAfterShow;
  bool _disposed = false;
  // The SDK this type is subscribed to; kept so that Dispose unsubscribes from the same one.
  std::shared_ptr<platform::IMediationSdk> _sdk = platform::MediationSlot::Shared();

 private:
  static engine::Routine LoadAfter(std::weak_ptr<FullscreenAdType> self, float seconds);
};

}  // namespace Corvane
