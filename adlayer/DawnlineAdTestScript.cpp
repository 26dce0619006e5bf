/*
 * Turns button presses into AdsManager calls and drops their results, leaving the log to show what
 * happened. Its only own state is a subscription to OnRewardedAdLoaded, held from Start to
 * OnDestroy.
 */
#include "adlayer/DawnlineAdTestScript.h"

#include "adlayer/AdsManager.h"
#include "adlayer/DawnlineLog.h"

namespace Corvane {

namespace {
// One reward callback for every rewarded request of the panel.
const RewardCallback& SharedReward() {
  // Built on first use and kept for good. ShowRewarded takes its callback by value, so each press
  // hands over a copy and this one stays intact.
  static const RewardCallback reward = [] { Log::Info("-- grant reward --"); };
  return reward;
}
}  // namespace

void DawnlineAdTestScript::Start() {
  // Removing first keeps one log line per loaded advert, even if Start runs again.
  AdsManager::OnRewardedAdLoaded.Remove(this, &DawnlineAdTestScript::OnRewarededReady);
  AdsManager::OnRewardedAdLoaded.Add(this, &DawnlineAdTestScript::OnRewarededReady);
}

// The handler would be skipped once this panel is gone; removing it keeps the list short.
void DawnlineAdTestScript::OnDestroy() {
  AdsManager::OnRewardedAdLoaded.Remove(this, &DawnlineAdTestScript::OnRewarededReady);
}

void DawnlineAdTestScript::OnRewarededReady() { Log::Info("REWARED IS READY"); }
// Once the manager has accepted a request, a further press only logs an error.
void DawnlineAdTestScript::_InitializeAdsManager() { AdsManager::Initialize(AdType::All); }
void DawnlineAdTestScript::_ShowIS() { AdsManager::ShowInterstitial(); }
void DawnlineAdTestScript::_ShowRV() { AdsManager::ShowRewarded(SharedReward()); }
void DawnlineAdTestScript::_ShowBN() { AdsManager::ShowBanner(); }
void DawnlineAdTestScript::_HideBN() { AdsManager::HideBanner(); }
void DawnlineAdTestScript::_ShowAudioAd() { AdsManager::ShowAudioAd(); }
void DawnlineAdTestScript::_HideAudioAd() { AdsManager::HideAudioAd(); }
// Disabling lasts for the run: Initialize is refused by then, so the button above cannot bring the
// type back.
void DawnlineAdTestScript::_DisableIS() { AdsManager::DisableAdType(AdType::Interstitial); }
void DawnlineAdTestScript::_DisableRV() { AdsManager::DisableAdType(AdType::Rewarded); }
void DawnlineAdTestScript::_DisableBN() { AdsManager::DisableAdType(AdType::Banner); }

}  // namespace Corvane
