#pragma once
// The audio-logo-ad SDK's local stand-in: starts after a delay, keeps its ad units' adverts
// available after a load latency, and plays an advert as a short sound (recorded until the audio
// device comes) with the logo image at the ad unit's anchor, offset and size.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_ads.h"
#include "sdk/stand_in_host.h"
#include "sdk/test_ad_network.h"

namespace sdk {

class AudioLogoAds;

class AudioLogoAdUnit : public platform::IAudioAdUnit, public std::enable_shared_from_this<AudioLogoAdUnit> {
 public:
  explicit AudioLogoAdUnit(std::weak_ptr<AudioLogoAds> sdk) : sdk_(std::move(sdk)) {}
  ~AudioLogoAdUnit() override;

  void SetLogo(platform::LogoAnchor anchor, int offsetX, int offsetY, int size) override;
  bool IsAdAvailable() const override;
  void ShowAd() override;
  void CloseAd() override;
  void Dispose() override;

  bool IsPlaying() const { return static_cast<bool>(logo_); }

 private:
  friend class AudioLogoAds;
  void Reload();
  void Finish(uint64_t play);

  std::weak_ptr<AudioLogoAds> sdk_;
  platform::LogoAnchor anchor_ = platform::LogoAnchor::TopLeft;
  engine::Vec2 offset_{0, 150};
  int size_ = 64;
  bool available_ = false;
  bool loading_ = false;
  bool disposed_ = false;
  uint64_t plays_ = 0;
  engine::Ref<engine::GameObject> logo_;
};

class AudioLogoAds : public platform::IAudioAdsSdk, public std::enable_shared_from_this<AudioLogoAds> {
 public:
  static constexpr int kLogoSortingOrder = 29500;

  AudioLogoAds(const TestAdNetworkSettings& settings, StandInHost& host);

  std::shared_ptr<platform::IAudioAdUnit> CreateAudioLogoAdUnit() override;
  void Initialize(std::string_view apiKey, std::string_view storeId) override;
  bool IsInitialized() const override;
  void SetGdprConsent(bool consent) override;
  void SetDoNotSell(bool applies, std::string_view consentString) override;
  void SetIsChildDirected(bool childDirected) override;
  void OnApplicationPause(bool paused) override;
  engine::GameObject* MainThreadDispatcher() override;

  // Sounds played so far, oldest first (the audio device plays them once it exists).
  const std::vector<std::string>& PlayedSounds() const { return played_; }

 private:
  friend class AudioLogoAdUnit;
  void After(float seconds, std::function<void()> work);

  TestAdNetworkSettings settings_;
  engine::Ref<StandInHost> host_;
  engine::Ref<engine::GameObject> dispatcher_;
  bool initializing_ = false;
  bool initialized_ = false;
  bool testMode_ = true;
  bool consent_ = false;
  bool doNotSell_ = false;
  std::string consentString_;
  bool childDirected_ = false;
  bool paused_ = false;
  std::vector<std::weak_ptr<AudioLogoAdUnit>> units_;
  std::vector<std::string> played_;
};

}  // namespace sdk
