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
  if (!_settings) {
    Log::Error("[DAWNLINE] SplashScreen has no settings asset, so it does not know the game scene");
    return;
  }
  engine::SceneManager::LoadScene(_settings->gameSceneName);
}

}  // namespace Corvane
