#pragma once
// The splash screen: shows the company logo of the settings asset, and loads the game scene
// named in the settings when asked.

#include <memory>

#include "adlayer/DawnlineSettings.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace Corvane {

// Its object also carries the Image that shows the logo.
class SplashScreen : public engine::Component {
 public:
  std::shared_ptr<DawnlineSettings> _settings;
  engine::Ref<engine::Image> _companyLogoImage;

  void Awake() override;
  void TransferToGameScene();
};

}  // namespace Corvane
