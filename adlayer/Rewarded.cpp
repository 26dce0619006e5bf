/*
 * Runs the load, show and reload cycle of one rewarded advert and pays out the pending reward. The
 * constructor subscribes and starts the first load, and the SDK's events then keep the cycle
 * going. Earning the reward and closing the advert are separate events: the first runs the
 * callback, the second runs the after-show step and loads the next advert.
 */
#include "adlayer/Rewarded.h"

#include "adlayer/DawnlineLog.h"

namespace Corvane {

Rewarded::Rewarded(const AdSettings& setting) {
  Log::Info("[DAWNLINE] Createing Rewarded Ad");
  _adUnitID = setting.AOS_RV_AdUnitID;
  auto& events = _sdk->Rewarded;
  events.OnAdLoadedEvent.Add(this, &Rewarded::OnRewardedAdLoaded);
  events.OnAdLoadFailedEvent.Add(this, &Rewarded::OnRewardedAdLoadFailed);
  events.OnAdDisplayFailedEvent.Add(this, &Rewarded::OnRewardedAdDisplayFailed);
  events.OnAdDisplayedEvent.Add(this, &Rewarded::OnRewardedAdDisplayed);
  events.OnAdHiddenEvent.Add(this, &Rewarded::OnRewardedAdHidden);
  events.OnAdReceivedRewardEvent.Add(this, &Rewarded::OnRewardedAdReceivedReward);
  // The handlers are in place by now, so the result of this first load reaches them.
  Load();
}

// The SDK's events hold this object's address, so the handlers must be gone before it is
// destroyed.
Rewarded::~Rewarded() { Unsubscribe(); }

bool Rewarded::IsReady() { return _sdk->IsRewardedAdReady(_adUnitID); }

void Rewarded::Load() {
  if (!IsReady()) _sdk->LoadRewardedAd(_adUnitID);
}

bool Rewarded::Show() {
  if (!IsReady()) {
    Log::Info("[DAWNLINE] Rewarded ad is not loaded yet");
    // A refused request also asks for a load, so a later try may succeed; the pending reward is
    // left as it is.
    Load();
    return false;
  }
  Log::Info("[DAWNLINE] Show Rewarded");
  // Goes before the SDK call so that the before-show step is done by the time a display event can
  // arrive.
  RunBeforeShow();
  _sdk->ShowRewardedAd(_adUnitID, "", "");
  return true;
}

void Rewarded::Dispose() {
  Log::Info("[DAWNLINE] Disposing Rewarded Ad");
  Unsubscribe();
}

void Rewarded::Unsubscribe() {
  _disposed = true;
  auto& events = _sdk->Rewarded;
  events.OnAdLoadedEvent.Remove(this, &Rewarded::OnRewardedAdLoaded);
  events.OnAdLoadFailedEvent.Remove(this, &Rewarded::OnRewardedAdLoadFailed);
  events.OnAdDisplayFailedEvent.Remove(this, &Rewarded::OnRewardedAdDisplayFailed);
  events.OnAdDisplayedEvent.Remove(this, &Rewarded::OnRewardedAdDisplayed);
  events.OnAdHiddenEvent.Remove(this, &Rewarded::OnRewardedAdHidden);
  events.OnAdReceivedRewardEvent.Remove(this, &Rewarded::OnRewardedAdReceivedReward);
}

// Ends a run of failures, so the next failed load counts its attempts from zero.
void Rewarded::OnRewardedAdLoaded(const std::string&, const platform::AdInfo&) { _retryAttempt = 0; }

void Rewarded::OnRewardedAdLoadFailed(const std::string&, const platform::ErrorInfo&) { RetryWithBackoff(); }

void Rewarded::OnRewardedAdDisplayFailed(const std::string&, const platform::ErrorInfo&, const platform::AdInfo&) {
  RunAfterShow();
  Load();
}

void Rewarded::OnRewardedAdDisplayed(const std::string&, const platform::AdInfo&) {}

void Rewarded::OnRewardedAdHidden(const std::string&, const platform::AdInfo&) {
  RunAfterShow();
  Load();
}

void Rewarded::OnRewardedAdReceivedReward(const std::string&, const platform::Reward&, const platform::AdInfo&) {
  // Cleared before it runs, so a callback that asks for another advert keeps its new reward.
  RewardCallback reward = std::move(_onRewarded);
  // A move alone need not leave the member empty; the explicit null makes HasPendingReward() false
  // and stops a second event from paying twice.
  _onRewarded = nullptr;
  if (reward) reward();
}

}  // namespace Corvane
