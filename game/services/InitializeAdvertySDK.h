#pragma once
// Starts the in-game ad placement SDK, which shows adverts on surfaces inside the scene and
// sees them through the scene's camera.

#include "platform/engine.h"

namespace game {

using namespace engine;

class InitializeAdvertySDK : public Component {
 public:
  Ref<Camera> GameCamera;  // empty: the scene's main camera

  void Start() override;
};

}  // namespace game
