#pragma once
// Schedules a local notification six hours ahead that invites the player back. Every start of
// the scene schedules one more; earlier ones stay as they are.

#include "platform/engine.h"

namespace game {

using namespace engine;

class MobileNatification : public Component {
 public:
  static constexpr const char* kChannelId = "channel_id";

  void Start() override;
};

}  // namespace game
