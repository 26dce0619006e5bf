#pragma once
// The level-failed screen: a face punched down as it opens, an offer to watch a rewarded
// advert and skip the level while its countdown empties (4 s), and RETRY growing in after a
// second. Everything starts anew each time the panel is shown.

#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UIFail : public Component {
 public:
  Ref<GameObject> retryButton;
  Ref<GameObject> rewardButton;
  Ref<GameObject> emoji;
  Ref<Image> countdownImage;

  void OnEnable() override;
  void OnDisable() override;
  const MethodTable* InvokableMethods() const override;

  void WahtcAddAndLevelPassed();
  void GetReward();
  void OpenRetry();

  void LevelCompleted() {}
  void LevelFailed() {}
  void PrepareLevel() {}
  void TapToPlay() {}

 private:
  Tween countdown_;
};

}  // namespace game
