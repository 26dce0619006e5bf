/*
 * Wraps one ad unit of the audio SDK, from creation through the SDK's asynchronous start to
 * showing and closing. The constructor sets up the unit and starts the SDK; OnInitialized then
 * passes on consent and installs the component that forwards application pauses.
 */
#include "adlayer/AudioAdType.h"

#include "adlayer/AdsManager.h"
#include "adlayer/DawnlineLog.h"
#include "platform/sdk_keys.h"

namespace Corvane {

// Needs an installed audio SDK, which AdsManager::CreateAudioAd checks before constructing this
// type.
AudioAdType::AudioAdType(const AdSettings& settings) {
  _adUnit = _sdk->CreateAudioLogoAdUnit();
  _adUnit->SetLogo(settings.audioAdLogoAnchor, settings.audioAdLogoOffset.x, settings.audioAdLogoOffset.y,
                   settings.audioAdLogoSize);
  // Subscribed before Initialize, so the report is not missed even if it comes during that call.
  _sdk->OnInitializationFinished.Add(this, &AudioAdType::OnInitialized);
  // The key comes from the build; the asset's field stays for older assets, read only when the
  // build has none.
  std::string_view key = platform::SdkKeys::AudioAd();
  if (key.empty() && !settings.audioAdAPIKey_Android.empty()) {
    Log::Warning("[DAWNLINE] The audio ad API key is read from the settings asset; set it in the build "
                 "(JUNCTION_AUDIO_AD_SDK_KEY) and leave the asset's field empty");
    key = settings.audioAdAPIKey_Android;
  }
  _sdk->Initialize(key, "");
}

// The subscription holds this object's address, so it must not outlive the object.
AudioAdType::~AudioAdType() { _sdk->OnInitializationFinished.Remove(this, &AudioAdType::OnInitialized); }

bool AudioAdType::IsReady() {
  if (_sdk->IsInitialized()) return true;
  Log::Info("[DAWNLINE] AudioAd is not initialized");
  return false;
}

bool AudioAdType::Show() {
  if (_adUnit && _adUnit->IsAdAvailable()) {
    Log::Info("[DAWNLINE] Show AudioAd");
    _adUnit->ShowAd();
    return true;
  }
  Log::Info("[DAWNLINE] AudioAd Ad Unit is not available yet");
  return false;
}

void AudioAdType::Hide() {
  Log::Info("[DAWNLINE] Hide AudioAD");
  if (_adUnit) _adUnit->CloseAd();
}

void AudioAdType::Dispose() {
  if (_adUnit) _adUnit->Dispose();
  // From here on Show answers false and Hide does nothing but log.
  _adUnit.reset();
}

void AudioAdType::OnInitialized() {
  // One report is enough; consent is passed on once per object.
  _sdk->OnInitializationFinished.Remove(this, &AudioAdType::OnInitialized);
  // The dispatcher can outlive this object, so an existing tracker is kept; a second would forward
  // each pause twice.
  if (engine::GameObject* dispatcher = _sdk->MainThreadDispatcher())
    if (!dispatcher->GetComponent<ApplicationLifecycleTracker>()) dispatcher->AddComponent<ApplicationLifecycleTracker>();
  _sdk->SetGdprConsent(AdsManager::CONSENT_STATUS);
  _sdk->SetDoNotSell(!AdsManager::CONSENT_STATUS, AdsManager::PRIVACY_STRING);
  _sdk->SetIsChildDirected(false);
}

void AudioAdType::ApplicationLifecycleTracker::OnApplicationPause(bool paused) {
  Log::Info(engine::Format("[DAWNLINE] AudioAd OnApplicationPause: {0}", paused));
  if (auto* sdk = platform::AudioAds()) sdk->OnApplicationPause(paused);
}

}  // namespace Corvane
