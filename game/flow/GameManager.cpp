#include "game/flow/GameManager.h"

#include "adlayer/AdsManager.h"
#include "game/flow/EventManager.h"
#include "platform/placement_ads.h"

namespace game {

// Disposes the banner and interstitial types the ad layer has created so far, for good.
void GameManager::Awake() {
  Corvane::AdsManager::DisableBanner();
  Corvane::AdsManager::DisableInterstitial();
}

void GameManager::OnEnable() {
  auto* bus = EventManager::Instance();
  if (!bus) return;
  // Reaches only the components enabled before this one.
  bus->PrepareLevel();
  bus->AddLevelCompleted(this, &GameManager::LevelCompete);
  bus->AddLevelFailed(this, &GameManager::Faillevel);
  bus->AddOnMiniGame(this, &GameManager::MiniGame);
  bus->AddOnTapToPlay(this, &GameManager::TapToPlay);
}

void GameManager::OnDisable() {
  auto* bus = EventManager::Instance();
  if (!bus) return;
  bus->RemoveLevelCompleted(this, &GameManager::LevelCompete);
  bus->RemoveLevelFailed(this, &GameManager::Faillevel);
  bus->RemoveOnMiniGame(this, &GameManager::MiniGame);
  bus->RemoveOnTapToPlay(this, &GameManager::TapToPlay);
}

void GameManager::Start() {
  // Shows a live banner; without one the ad layer only notes the request.
  Corvane::AdsManager::ShowBanner();
  if (platform::IPlacementAdsSdk* placement = platform::PlacementAds()) {
    placement->Init(platform::PlacementUserData{platform::AgeSegment::Unknown, platform::Gender::Unknown});
    if (Camera* camera = Camera::Main()) placement->SetMainCamera(camera);
  }
}

void GameManager::LevelCompete() { IsPlayGame = false; }
void GameManager::Faillevel() { IsPlayGame = false; }
void GameManager::MiniGame() { IsPlayGame = false; }
void GameManager::TapToPlay() { IsPlayGame = true; }

}  // namespace game
