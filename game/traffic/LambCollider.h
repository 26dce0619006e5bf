#pragma once
// Marks the stop-line zone in front of a light; the cars react to the zone themselves.

#include "platform/engine.h"

namespace game {

using namespace engine;

class LambCollider : public Component {
 public:
  static constexpr const char* strTagMyCar = "MyCar";
  int nLayerMyCar = 0;

  void Start() override;
};

}  // namespace game
