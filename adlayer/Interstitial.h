#pragma once
// Keeps one interstitial advert loaded, refuses to show one sooner than the interval after the
// last full-screen advert closed, and reloads after every show.

#include "adlayer/AdTypeBase.h"
#include "adlayer/DawnlineSettings.h"

namespace Corvane {

class Interstitial : public FullscreenAdType {
 public:
  Interstitial(const AdSettings& setting, float interval);
  ~Interstitial() override;

  bool IsReady() override;
  bool Show() override;
  void Dispose() override;


 protected:
  void Load() override;

 private:
  void OnInterstitialLoaded(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void OnInterstitialLoadFailed(const std::string& adUnitId, const platform::ErrorInfo& errorInfo);
  void OnInterstitialDisplayFailed(const std::string& adUnitId, const platform::ErrorInfo& errorInfo,
                                   const platform::AdInfo& adInfo);
  void OnInterstitialHidden(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void OnRewardedHidden(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void Unsubscribe();

  float _interval;
  float _lastInterstitialTimestamp = 0;
};

}  // namespace Corvane
