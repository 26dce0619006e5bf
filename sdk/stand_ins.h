#pragma once
// Installs the local SDK stand-ins as the current implementations of every SDK kind. The app
// calls InstallStandIns once the engine exists and before it boots the first scene (the ad layer
// starts the mediation SDK right after the first scene is built).

#include <memory>

#include "sdk/audio_logo_ads.h"
#include "sdk/event_sinks.h"
#include "sdk/java_bridge.h"
#include "sdk/notifications.h"
#include "sdk/placement_ads.h"
#include "sdk/store_review.h"
#include "sdk/test_ad_network.h"

namespace sdk {

// What was installed, for tools and tests that look inside.
struct StandIns {
  std::shared_ptr<TestMediationNetwork> mediation;
  std::shared_ptr<AudioLogoAds> audioAds;
  std::shared_ptr<PlacementAds> placementAds;
  std::shared_ptr<AttributionEvents> attribution;
  std::shared_ptr<AnalyticsEvents> analytics;
  std::shared_ptr<SocialEvents> social;
  std::shared_ptr<RatingPrompt> storeReview;
  std::shared_ptr<LocalNotifications> notifications;
  std::shared_ptr<AbsentJavaBridge> javaBridge;
};

// Reads content/resources/TestAdNetwork.json, applies `overrides` (std::invalid_argument when
// one is out of range), installs every stand-in and shows the notifications that came due. The
// stand-ins uninstall themselves when the engine shuts down.
StandIns InstallStandIns(engine::Engine& engine, const TestNetworkOverrides& overrides = {});

}  // namespace sdk
