#pragma once
// Keeps one rewarded advert loaded, shows it on request and, when the viewer has earned the
// reward, runs the pending reward callback once.

#include "adlayer/AdTypeBase.h"
#include "adlayer/DawnlineSettings.h"

namespace Corvane {

class Rewarded : public FullscreenAdType {
 public:
  explicit Rewarded(const AdSettings& setting);
  ~Rewarded() override;

  // Replaces any pending reward.
  void SetReward(RewardCallback callback) { _onRewarded = std::move(callback); }
  bool HasPendingReward() const { return static_cast<bool>(_onRewarded); }

  bool IsReady() override;
  bool Show() override;
  void Dispose() override;

 protected:
  void Load() override;

 private:
  void OnRewardedAdLoaded(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void OnRewardedAdLoadFailed(const std::string& adUnitId, const platform::ErrorInfo& errorInfo);
  void OnRewardedAdDisplayFailed(const std::string& adUnitId, const platform::ErrorInfo& errorInfo,
                                 const platform::AdInfo& adInfo);
  void OnRewardedAdDisplayed(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void OnRewardedAdHidden(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void OnRewardedAdReceivedReward(const std::string& adUnitId, const platform::Reward& reward,
                                  const platform::AdInfo& adInfo);
  void Unsubscribe();

  RewardCallback _onRewarded;
};

}  // namespace Corvane
