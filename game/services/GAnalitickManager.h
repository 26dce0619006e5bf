#pragma once
// Starts the analytics SDK when the scene starts; on the iPhone it first asks the player for
// tracking authorisation and starts the SDK whatever the answer.

#include "platform/analytics.h"
#include "platform/engine.h"

namespace game {

using namespace engine;

class GAnalitickManager : public Component, public platform::ITrackingAuthorizationListener {
 public:
  void Start() override;

  void TrackingNotDetermined() override;
  void TrackingRestricted() override;
  void TrackingDenied() override;
  void TrackingAuthorized() override;
};

}  // namespace game
