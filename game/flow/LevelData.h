#pragma once
// The record of progress and level settings: level number, score, coins, the chosen car and
// the light state. Loads its saved part when created and writes it back when a level is won.
// Every save that belongs together is one commit: a game closed or killed right after keeps all of
// it or none.

#include <optional>
#include <string>
#include <vector>

#include "game/flow/NewCarProgress.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class LevelData : public Component {
 public:
  int LevelSize = 0;
  int LevelNumber = 0;
  int LevelScore = 0;
  int Coin = 0;
  // The coins held when the level in play started: what it has earned is Coin minus these.
  int LevelStartCoin = 0;
  int levelSpawnCar = 0;
  float EnemySpawnIntervalUp = 0;
  float EnemySpawnIntervalDown = 0;
  Ref<Text> LevelText;
  Ref<Text> LevelWinText;
  Ref<Text> CoinText;
  bool IsTraficLightGreen = false;
  bool IsNight = false;
  int MyCar = 0;
  int NextCar = 0;
  int SelectedCar = 0;
  // Set in the scene: the catalogue's car keys by car number, and how many cars the new-car
  // progress offers (cars 1 to that number), for the quarter each win adds.
  std::vector<std::string> carKeys;
  int newCarSteps = 0;
  // The new-car progress the last win saved, until the new-car panel shows it.
  std::optional<NewCarStep> newCarWin;

  // "Level", "Coin" and "LevelSize", with `alongWith` in the same commit.
  void SaveData(const std::vector<StoreEntry>& alongWith = {});
  void SaveCoin();
  // The chosen car, stored under "MyCar" and "SelectCar" in one commit after `alongWith` (the car's
  // own key when it has just become owned): the chosen car is never stored before it is owned.
  void SelectedCarSave(int cr, const std::vector<StoreEntry>& alongWith = {});

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void PrepareLevel();
  void LevelCompleted();
  void TapToPlay();
};

}  // namespace game
