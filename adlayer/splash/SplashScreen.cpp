#include "adlayer/splash/SplashScreen.h"

#include "adlayer/DawnlineLog.h"

namespace Corvane {

void SplashScreen::Awake() {
  _companyLogoImage = GetComponent<engine::Image>();
  if (!_companyLogoImage || !_settings) {
    Log::Error("[DAWNLINE] SplashScreen needs an Image on its object and the settings asset");
    return;
  }
  _companyLogoImage->sprite = std::make_shared<engine::Sprite>(engine::Sprite{_settings->companyLogo, {512, 512}});
}

void SplashScreen::TransferToGameScene() {
  if (_settings && engine::Engine::Current().LoadScene(_settings->gameSceneName)) return;
  // Without a game scene to go to, the splash goes on to the next scene of the build rather than
  // wait forever; with none, the application ends.
  engine::Engine& engine = engine::Engine::Current();
  const int next = engine.ActiveScene().BuildIndex() + 1;
  Log::Error(_settings ? "[DAWNLINE] SplashScreen cannot load the game scene '" + _settings->gameSceneName + "'"
                       : std::string("[DAWNLINE] SplashScreen has no settings asset, so it does not know the game scene"));
  if (engine.HasScene(next)) {
    engine.LoadScene(next);
  } else {
    engine::Application::Quit();
  }
}

}  // namespace Corvane
