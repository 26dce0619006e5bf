#pragma once
// Ends the splash animation: shows the loading indicator, then, three frames later (so that it
// is drawn), hands over to the game scene.

#include "adlayer/splash/SplashScreen.h"
#include "platform/engine.h"

namespace Corvane {

class SplashScreenAnimationDelegate : public engine::Component {
 public:
  engine::Ref<engine::GameObject> _loading;  // inactive at first
  engine::Ref<SplashScreen> _logoSetter;

  void Awake() override;
  // Called by the event at the end of the splash animation.
  void OnAnimationComplete();

 private:
  engine::Routine TransferAfterThreeFrames();
};

}  // namespace Corvane
