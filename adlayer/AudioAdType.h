#pragma once
// The audio-logo advert: a short audio advert with a small logo, usable once its SDK reports
// that it has initialised.

#include <memory>

#include "adlayer/AdTypeBase.h"
#include "adlayer/DawnlineSettings.h"
#include "platform/audio_ads.h"

namespace Corvane {

class AudioAdType : public AdTypeBase {
 public:
  explicit AudioAdType(const AdSettings& settings);
  ~AudioAdType() override;

  bool IsReady() override;
  bool Show() override;
  void Dispose() override;
  void Hide();
  void OnInitialized();

  // Passes the application's pause and resume on to the audio-logo-ad SDK.
  class ApplicationLifecycleTracker : public engine::Component {
   public:
    void OnApplicationPause(bool paused) override;
  };

 private:
  std::shared_ptr<platform::IAudioAdsSdk> _sdk = platform::AudioAdsSlot::Shared();
  std::shared_ptr<platform::IAudioAdUnit> _adUnit;
};

}  // namespace Corvane
