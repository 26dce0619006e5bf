#pragma once
// The audio-logo-ad SDK: a short audio advert with a small logo on screen. Ad units of the
// audio-logo type are created by the SDK; its notifications arrive through its main-thread
// dispatcher, whose scene object also receives the application's pause calls.

#include <memory>
#include <string_view>

#include "engine/core/game_object.h"
#include "platform/mediation.h"

namespace platform {

// Where the logo sits (the numbers are what settings files store; 3 and 4 differ from banners).
enum class LogoAnchor {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  CenterLeft = 3,
  Centered = 4,
  CenterRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8
};

class IAudioAdUnit {
 public:
  virtual ~IAudioAdUnit() = default;
  virtual void SetLogo(LogoAnchor anchor, int offsetX, int offsetY, int size) = 0;
  virtual bool IsAdAvailable() const = 0;
  virtual void ShowAd() = 0;
  virtual void CloseAd() = 0;
  virtual void Dispose() = 0;
};

class IAudioAdsSdk {
 public:
  virtual ~IAudioAdsSdk() = default;

  virtual std::shared_ptr<IAudioAdUnit> CreateAudioLogoAdUnit() = 0;
  // The API key is a secret: implementations never log or trace it.
  virtual void Initialize(std::string_view apiKey, std::string_view storeId) = 0;
  virtual bool IsInitialized() const = 0;

  virtual void SetGdprConsent(bool consent) = 0;
  virtual void SetDoNotSell(bool applies, std::string_view consentString) = 0;
  virtual void SetIsChildDirected(bool childDirected) = 0;
  virtual void OnApplicationPause(bool paused) = 0;

  // The scene object of the SDK's main-thread dispatcher (it survives scene loads).
  virtual engine::GameObject* MainThreadDispatcher() = 0;

  SdkEvent<> OnInitializationFinished;
};

using AudioAdsSlot = SdkSlot<IAudioAdsSdk>;
inline IAudioAdsSdk* AudioAds() { return AudioAdsSlot::Get(); }

}  // namespace platform
