#pragma once
// Opens and closes the full-screen panels that frame a level (tap to play, failed, new car,
// completed) and owns the tap-to-play, next-level and retry actions.

#include "platform/engine.h"

namespace game {

using namespace engine;

class UIManager : public Component {
 public:
  Ref<GameObject> UI_Fail;
  Ref<GameObject> UI_Completed;
  Ref<GameObject> UI_TapToPlay;
  Ref<GameObject> tutorialImage;
  Ref<GameObject> UI_SliderNextCar;

  void OnEnable() override;
  void OnDisable() override;
  const MethodTable* InvokableMethods() const override;

  void PrepareLevel();
  void FailedUI();
  void CompletedUI();

  void Tap_To_Play();
  void NEXT_LEVEL();
  void RETRY_LEVEL();
  void OpenCompletedUI();

  void FailedUIOpen();
  void CompleteUIOpen();
  void TutorialFalse();
};

}  // namespace game
