#pragma once
// The game scene's state: whether a level is being played, the container of everything a level
// spawns, and the progress record. Also the game's own start-up calls into the ad layer.

#include "game/flow/LevelData.h"
#include "platform/engine.h"
#include "platform/singleton.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class GameManager : public Singleton<GameManager> {
 public:
  Ref<LevelData> datas;
  Ref<Transform> Garbage;
  bool IsPlayGame = false;
  Ref<GameObject> RewardScreen;
  Ref<Text> RewardUI;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void LevelCompete();
  void Faillevel();
  void MiniGame();
  void TapToPlay();
};

}  // namespace game
