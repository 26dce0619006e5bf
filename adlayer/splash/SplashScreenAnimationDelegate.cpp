/*
 * Shows the loading object when the splash animation ends, waits three frames and then asks the
 * SplashScreen found in Awake() to change scene.
 */
#include "adlayer/splash/SplashScreenAnimationDelegate.h"

namespace Corvane {

void SplashScreenAnimationDelegate::Awake() { _logoSetter = GetComponentInChildren<SplashScreen>(); }

void SplashScreenAnimationDelegate::OnAnimationComplete() {
  if (engine::GameObject* loading = _loading.Get()) loading->SetActive(true);
  StartCoroutine(TransferAfterThreeFrames());
}

engine::Routine SplashScreenAnimationDelegate::TransferAfterThreeFrames() {
  co_await engine::NextFrame();
  co_await engine::NextFrame();
  co_await engine::NextFrame();
  // Looked up after the wait, not before, because the splash may have gone in the meantime.
  if (SplashScreen* splash = _logoSetter.Get()) splash->TransferToGameScene();
}

}  // namespace Corvane
