#pragma once
// The record of progress and level settings: level number, score, coins, the chosen car and
// the light state. Loads its saved part when created and writes it back when a level is won.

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

  void SaveData();
  void SaveCoin();
  void SelectedCarSave(int cr);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  void PrepareLevel();
  void LevelCompleted();
  void TapToPlay();
};

}  // namespace game
