#pragma once
// The ad layer's test screen: each operation is bound to one button, so a tester can initialise
// the ads manager, show and hide every ad type and disable them one by one; the results are in
// the log.

#include "platform/engine.h"

namespace Corvane {

class DawnlineAdTestScript : public engine::Component {
 public:
  void Start() override;
  void OnDestroy() override;

  void OnRewarededReady();
  void _InitializeAdsManager();
  void _ShowIS();
  void _ShowRV();
  void _ShowBN();
  void _HideBN();
  void _ShowAudioAd();
  void _HideAudioAd();
  void _DisableIS();
  void _DisableRV();
  void _DisableBN();
};

}  // namespace Corvane
