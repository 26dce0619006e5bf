/*
 * Starts analytics by one of two routes, chosen when the program is built. Where permission is
 * asked for, initialising waits for the listener callback; elsewhere it happens directly in Start.
 */
#include "game/services/GAnalitickManager.h"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace game {

namespace {

#if defined(__APPLE__) && TARGET_OS_IPHONE
// TARGET_OS_IPHONE is 0 on a Mac, so desktop Apple builds take the other branch and do not ask.
constexpr bool kAsksForTracking = true;
#else
constexpr bool kAsksForTracking = false;
#endif

void Initialize() {
  if (auto* sdk = platform::Analytics()) sdk->Initialize();
}

}  // namespace

void GAnalitickManager::Start() {
  auto* sdk = platform::Analytics();
  if (!sdk) return;
  if (kAsksForTracking) {
    sdk->RequestTrackingAuthorization(this);
  } else {
    sdk->Initialize();
  }
}

void GAnalitickManager::TrackingNotDetermined() { Initialize(); }
void GAnalitickManager::TrackingRestricted() { Initialize(); }
void GAnalitickManager::TrackingDenied() { Initialize(); }
void GAnalitickManager::TrackingAuthorized() { Initialize(); }

}  // namespace game
