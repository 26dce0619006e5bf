#include "game/flow/GameManager.h"

#include "game/flow/EventManager.h"

namespace game {

void GameManager::Awake() {}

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

void GameManager::Start() {}

void GameManager::LevelCompete() { IsPlayGame = false; }
void GameManager::Faillevel() { IsPlayGame = false; }
void GameManager::MiniGame() { IsPlayGame = false; }
void GameManager::TapToPlay() { IsPlayGame = true; }

}  // namespace game
