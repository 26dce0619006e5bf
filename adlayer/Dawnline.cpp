/*
 * Runs the ad layer's life from two engine start-up hooks to Shutdown. The first hook creates a
 * persistent object, loads the settings and swaps the global logger; the second starts the
 * mediation SDK and returns. The rest happens in OnMaxSdkInitialized, when the SDK reports back:
 * consent first, then revenue reporting, then AdsManager. Handlers are removed before they are
 * added, so repeated calls leave one subscription each.
 */
#include "adlayer/Dawnline.h"

#include <algorithm>

#include "adlayer/AdsManager.h"
#include "adlayer/DataProcessingBridge.h"
#include "adlayer/DawnlineLog.h"
#include "adlayer/FacebookInitializer.h"
#include "platform/sdk_keys.h"
#include "adlayer/SingularAdDataSender.h"
#include "platform/attribution.h"


namespace Corvane {

std::shared_ptr<DawnlineSettings> Dawnline::_settings;
std::shared_ptr<engine::Logger> Dawnline::_engineLogger;
// Created once and kept across runs; PrepareLogger and Shutdown compare the global logger with it
// to tell whether it is installed.
std::shared_ptr<DawnlineLogger> Dawnline::_dawnlineLogger = std::make_shared<DawnlineLogger>();
std::shared_ptr<engine::ILogger> Dawnline::_replacedLogger;
std::shared_ptr<platform::IMediationSdk> Dawnline::_mediation;

namespace {

// Lives in the persistent scene for the whole run; the engine going away ends the ad layer's run.
class DawnlineRun : public engine::Component {
 public:
  void OnDestroy() override { Dawnline::Shutdown(); }
};

// Checks only length and alphabet; a key that passes may still be refused by the SDK.
bool WellFormedMediationKey(std::string_view key) {
  return key.size() == 86 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

template <class Events>
void ForwardRevenue(Events& events) {
  // Without the removal, a second SDK report would have every payment sent twice.
  events.OnAdRevenuePaidEvent.Remove(&SingularAdDataSender::SendAdData);
  events.OnAdRevenuePaidEvent.Add(&SingularAdDataSender::SendAdData);
}

}  // namespace

// ---- before the first scene -----------------------------------------------------------------

void Dawnline::AfterAssembliesLoaded() {
  engine::GameObject* run = engine::CreateObject("Dawnline");
  run->AddComponent<DawnlineRun>();
  engine::DontDestroyOnLoad(run);
  LoadDawnlineSettings();
  PrepareLogger();
}

// The wide search runs only when the named one finds nothing; two assets found by name are already
// an error. Unless exactly one is found, _settings stays as it was, which is empty on a first run.
void Dawnline::LoadDawnlineSettings() {
  auto found = engine::Resources::LoadAll<DawnlineSettings>("DawnlineSettings");
  if (found.empty()) {
    Log::Info("NOT found, search all");
    found = engine::Resources::LoadAll<DawnlineSettings>("");
  }
  if (found.size() != 1) {
    Log::Error(std::string("[DAWNLINE] Found 0 or multiple ") + DawnlineSettings::kResourceType +
               "s in Resources folder. There should only be one.");
    return;
  }
  _settings = found.front();
}

void Dawnline::PrepareLogger() {
  std::shared_ptr<engine::ILogger> current = engine::Debug::LoggerPtr();
  // Installed twice, the filtering logger must not end up writing into itself.
  if (current == _dawnlineLogger) {
    current = _replacedLogger ? _replacedLogger : std::make_shared<engine::Logger>(engine::Debug::EngineHandler());
  } else {
    // Remembered for Shutdown, which puts it back, and for a repeated call of this method.
    _replacedLogger = current;
  }
  // Wraps the earlier logger, so messages sent through EngineLogger() bypass the filtering one.
  _engineLogger = std::make_shared<engine::Logger>(current);
  UseDawnlineLogger();
}

void Dawnline::UseDawnlineLogger() {
  // Written before the swap and through the earlier logger, so the filter has no say in it.
  _engineLogger->Log(engine::LogType::Log, "[DAWNLINE] Using Dawnline logger");
  AssignLogger(_dawnlineLogger);
}

void Dawnline::AssignLogger(std::shared_ptr<engine::ILogger> logger) { engine::Debug::SetLogger(std::move(logger)); }

void Dawnline::SetVerboseLogging(bool isVerbose) {
  // Has no effect until the settings asset is loaded.
  if (_settings) _settings->verboseLogging = isVerbose;
}

// ---- after the first scene ------------------------------------------------------------------

void Dawnline::AfterSceneLoad() {
  Log::Info("[DAWNLINE] Initialize..");
  Initialize();
}

void Dawnline::Initialize() {
  Log::Info("[DAWNLINE] Initializing MaxSDK");
  std::shared_ptr<platform::IMediationSdk> sdk = platform::MediationSlot::Shared();
  if (!sdk) {
    Log::Error("[DAWNLINE] No ad-mediation SDK is installed; adverts stay off");
    return;
  }
  // The slot may hold another SDK than at the last call; the old one must no longer report here.
  if (_mediation && _mediation != sdk) _mediation->OnSdkInitializedEvent.Remove(&Dawnline::OnMaxSdkInitialized);
  _mediation = sdk;
  sdk->OnSdkInitializedEvent.Remove(&Dawnline::OnMaxSdkInitialized);
  // Must precede InitializeSdk, which may lead to the event at any time after.
  sdk->OnSdkInitializedEvent.Add(&Dawnline::OnMaxSdkInitialized);
  const std::string_view key = platform::SdkKeys::Mediation();
  // A malformed key is logged but still handed to the SDK; an empty one is passed on without this
  // message.
  if (!key.empty() && !WellFormedMediationKey(key))
    Log::Error("[DAWNLINE] The mediation SDK key of this build is not 86 letters, digits, '-' or '_'");
  sdk->SetSdkKey(key);
  sdk->InitializeSdk();
}

void Dawnline::OnMaxSdkInitialized(const platform::SdkConfiguration& configuration) {
  // Comes first because the ad types created further down read the consent values.
  PrepareSettings(configuration);

  if (platform::IAttributionSdk* attribution = platform::Attribution()) {
    // An existing instance is reused, so a repeated report does not create a second host object.
    if (!attribution->Instance()) {
      engine::GameObject* host = engine::CreateObject(std::string(attribution->ComponentName()) + "Object");
      attribution->AddInstance(*host);
      engine::DontDestroyOnLoad(host);
    }
  } else {
    Log::Error("[DAWNLINE] No attribution SDK is installed; ad revenue is not reported");
  }

  if (_mediation) {
    ForwardRevenue(_mediation->Interstitial);
    ForwardRevenue(_mediation->Rewarded);
    ForwardRevenue(_mediation->Banner);
  }

  if (_settings) {
    // Settings go in before Initialize, whose routine would otherwise end without creating
    // anything.
    AdsManager::PrepareManager(_settings->adSettings);
    if (_settings->adSettings->initializeOnLoad) AdsManager::Initialize(AdType::All);
  } else {
    Log::Error("[DAWNLINE] No settings asset is loaded, so the Ads Manager is not prepared");
  }

  FacebookInitializer::Initialize();
}

void Dawnline::PrepareSettings(const platform::SdkConfiguration&) {
  if (_mediation) {
    // The mediation SDK gets its consent here directly; the other ad SDKs get theirs later from
    // the AdsManager fields set below.
    _mediation->SetHasUserConsent(true);
    _mediation->SetDoNotSell(false);
  }
  DataProcessingBridge::SetDataProcessingOptions({});
  AdsManager::PRIVACY_STRING = "1---";
  AdsManager::CONSENT_STATUS = true;
}

// ---- end of the run -------------------------------------------------------------------------

void Dawnline::Shutdown() {
  // Uses the stored SDK, not the slot's current one, since the handlers were added to the stored
  // one.
  if (_mediation) {
    _mediation->OnSdkInitializedEvent.Remove(&Dawnline::OnMaxSdkInitialized);
    _mediation->Interstitial.OnAdRevenuePaidEvent.Remove(&SingularAdDataSender::SendAdData);
    _mediation->Rewarded.OnAdRevenuePaidEvent.Remove(&SingularAdDataSender::SendAdData);
    _mediation->Banner.OnAdRevenuePaidEvent.Remove(&SingularAdDataSender::SendAdData);
    _mediation.reset();
  }
  AdsManager::Reset();
  SingularAdDataSender::ResetCounters();
  // Restored only while the filtering logger is still installed; a logger that someone set later
  // stays in place.
  if (engine::Debug::LoggerPtr() == _dawnlineLogger) engine::Debug::SetLogger(_replacedLogger);
  _replacedLogger.reset();
  _engineLogger.reset();
  _settings.reset();
}

ENGINE_STARTUP_HOOK(BeforeFirstScene, Dawnline::AfterAssembliesLoaded);
ENGINE_STARTUP_HOOK(AfterFirstSceneLoad, Dawnline::AfterSceneLoad);

}  // namespace Corvane
