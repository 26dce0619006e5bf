#pragma once
// The ad layer's entry class. It starts itself: before the first scene it loads the settings
// asset and installs the filtering logger; after the first scene has loaded it starts the
// mediation SDK, and once that SDK is ready it sets consent, connects revenue reporting and
// hands the ad settings to AdsManager.

#include <memory>

#include "adlayer/DawnlineLogger.h"
#include "adlayer/DawnlineSettings.h"
#include "platform/engine.h"
#include "platform/mediation.h"

namespace Corvane {

class Dawnline {
 public:
  // Before the first scene: LoadDawnlineSettings(), then PrepareLogger().
  static void AfterAssembliesLoaded();
  static void LoadDawnlineSettings();
  static void PrepareLogger();
  static void UseDawnlineLogger();
  static void AssignLogger(std::shared_ptr<engine::ILogger> logger);
  static void SetVerboseLogging(bool isVerbose);

  // After the first scene's objects are created: "[DAWNLINE] Initialize..", then Initialize().
  static void AfterSceneLoad();
  static void Initialize();
  static void OnMaxSdkInitialized(const platform::SdkConfiguration& configuration);
  static void PrepareSettings(const platform::SdkConfiguration& configuration);

  // The loaded settings asset, or none.
  static const std::shared_ptr<DawnlineSettings>& Settings() { return _settings; }
  static engine::ILogger* EngineLogger() { return _engineLogger.get(); }

  // Ends the ad layer's run (the engine going away): disposes the ad types, forgets settings,
  // counters and subscriptions, and gives the application back the logger it had before.
  static void Shutdown();

 private:
  static std::shared_ptr<DawnlineSettings> _settings;
  static std::shared_ptr<engine::Logger> _engineLogger;
  static std::shared_ptr<DawnlineLogger> _dawnlineLogger;
  // The global logger that was in place before the filtering logger.
  static std::shared_ptr<engine::ILogger> _replacedLogger;
  static std::shared_ptr<platform::IMediationSdk> _mediation;
};

}  // namespace Corvane
