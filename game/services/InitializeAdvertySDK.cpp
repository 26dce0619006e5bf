/*
 * Picks a camera, then starts the placement SDK, telling it nothing about the player's age or
 * gender.
 */
#include "game/services/InitializeAdvertySDK.h"

#include "platform/placement_ads.h"

namespace game {

void InitializeAdvertySDK::Start() {
  if (!GameCamera) GameCamera = Camera::Main();
  platform::IPlacementAdsSdk* sdk = platform::PlacementAds();
  if (!sdk) return;
  // The camera is handed over before Init; without one, Init still runs.
  if (Camera* camera = GameCamera.Get()) sdk->SetMainCamera(camera);
  sdk->Init(platform::PlacementUserData{platform::AgeSegment::Unknown, platform::Gender::Unknown});
}

}  // namespace game
