/*
 * Runs the load, show and reload cycle of one interstitial and spaces adverts out in time. The
 * constructor subscribes to the SDK's events and starts the first load; after that the events
 * drive the cycle, with a close or failed display loading the next advert and a failed load going
 * to RetryWithBackoff(). Closing either kind of full-screen advert restarts the interval that
 * Show() checks.
 */
#include "adlayer/Interstitial.h"

#include "adlayer/DawnlineLog.h"

namespace Corvane {

namespace {
float Now() { return engine::Time::RealtimeSinceStartup(); }
}  // namespace

Interstitial::Interstitial(const AdSettings& setting, float interval) : _interval(interval) {
  Log::Info("[DAWNLINE] Createing Interstitial Ad");
  _adUnitID = setting.AOS_IS_AdUnitID;
  // Zero counts as an advert closed at start-up, so the first one must wait too: with an interval
  // of 45, a request at 30 s is refused with 15 s left.
  _lastInterstitialTimestamp = 0;
  auto& events = _sdk->Interstitial;
  events.OnAdLoadedEvent.Add(this, &Interstitial::OnInterstitialLoaded);
  events.OnAdLoadFailedEvent.Add(this, &Interstitial::OnInterstitialLoadFailed);
  events.OnAdDisplayFailedEvent.Add(this, &Interstitial::OnInterstitialDisplayFailed);
  events.OnAdHiddenEvent.Add(this, &Interstitial::OnInterstitialHidden);
  // A rewarded advert also restarts the interval, so an interstitial cannot follow straight after
  // it.
  _sdk->Rewarded.OnAdHiddenEvent.Add(this, &Interstitial::OnRewardedHidden);
  // Comes after the subscriptions so that no event of the first load is missed.
  Load();
}

Interstitial::~Interstitial() { Unsubscribe(); }

bool Interstitial::IsReady() { return _sdk->IsInterstitialReady(_adUnitID); }

void Interstitial::Load() {
  if (!IsReady()) _sdk->LoadInterstitial(_adUnitID);
}

bool Interstitial::Show() {
  if (!IsReady()) {
    Log::Info("[DAWNLINE] Interstitial ad is not loaded yet");
    Load();
    return false;
  }
  // An advert closed at 100 s with an interval of 45 allows the next from exactly 145 s.
  if (Now() < _lastInterstitialTimestamp + _interval) {
    const float remaining = (_lastInterstitialTimestamp + _interval) - Now();
    Log::Info(engine::Format(
        "[DAWNLINE] You are trying to show interstitial ad too frequently.\nPlease wait {0} seconds before showing another Interstitial",
        Log::FloatText(remaining)));
    return false;
  }
  RunBeforeShow();
  Log::Info("[DAWNLINE] Show Interstitial");
  _sdk->ShowInterstitial(_adUnitID, "", "");
  return true;
}

void Interstitial::Dispose() {
  Log::Info("[DAWNLINE] Disposing Interstitial Ad");
  Unsubscribe();
}

void Interstitial::Unsubscribe() {
  _disposed = true;
  auto& events = _sdk->Interstitial;
  events.OnAdLoadedEvent.Remove(this, &Interstitial::OnInterstitialLoaded);
  events.OnAdLoadFailedEvent.Remove(this, &Interstitial::OnInterstitialLoadFailed);
  events.OnAdDisplayFailedEvent.Remove(this, &Interstitial::OnInterstitialDisplayFailed);
  events.OnAdHiddenEvent.Remove(this, &Interstitial::OnInterstitialHidden);
  _sdk->Rewarded.OnAdHiddenEvent.Remove(this, &Interstitial::OnRewardedHidden);
}

void Interstitial::OnInterstitialLoaded(const std::string&, const platform::AdInfo&) { _retryAttempt = 0; }

void Interstitial::OnInterstitialLoadFailed(const std::string&, const platform::ErrorInfo&) { RetryWithBackoff(); }

void Interstitial::OnInterstitialDisplayFailed(const std::string&, const platform::ErrorInfo&, const platform::AdInfo&) {
  // The timestamp stays as it was, since nothing was seen: a failed display costs the player no
  // new waiting time.
  RunAfterShow();
  Load();
}

void Interstitial::OnInterstitialHidden(const std::string&, const platform::AdInfo&) {
  RunAfterShow();
  _lastInterstitialTimestamp = Now();
  Load();
}

void Interstitial::OnRewardedHidden(const std::string&, const platform::AdInfo&) { _lastInterstitialTimestamp = Now(); }

}  // namespace Corvane
