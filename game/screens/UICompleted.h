#pragma once
// The level-complete screen. Its own behaviour is the shine behind the result, turning slowly
// about its Z axis while no level is being played; its next button calls UIManager.NEXT_LEVEL.

#include "platform/engine.h"

namespace game {

using namespace engine;

class UICompleted : public Component {
 public:
  Ref<GameObject> shineEffect;

  // Degrees per second.
  static constexpr float kShineSpeed = 25;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void LevelCompleted() {}
  void LevelFailed() {}
  void PrepareLevel() {}
  void TapToPlay() {}
};

}  // namespace game
