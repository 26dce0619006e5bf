#pragma once
// Reports the player's progress to the analytics SDK: a level started (the first touch after
// the level was prepared), completed or failed, named by the level number.

#include <string>

#include "platform/engine.h"
#include "platform/mediation.h"
#include "platform/singleton.h"

namespace game {

using namespace engine;

class AnalyticsGA : public Singleton<AnalyticsGA> {
 public:
  bool isGameStarted = false;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;

  void OnPrepareNewGame();
  void OnFirstTouchOccured();
  void OnLevelFailed();
  void OnLevelCompleted();

  void InitAndActivate();
  // Meant for the end of the whole game; nothing calls it and it reports nothing.
  void OnFinishGame();
  void HandleInterstitialOpened(const std::string& sender, const platform::AdInfo& args);
  void HandleUserEarnedReward(const std::string& sender, const platform::Reward& reward);
};

}  // namespace game
