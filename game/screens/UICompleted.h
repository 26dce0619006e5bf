#pragma once
// The level-complete screen. The shine behind the result turns slowly about its Z axis while no
// level is being played; its next button calls UIManager.NEXT_LEVEL. The reward is counted out:
// the coins this level earned ("+30") fly one after another as coin icons into the screen's coin
// counter, which counts up from what the player had before the level to the total.

#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UICompleted : public Component {
 public:
  Ref<GameObject> shineEffect;
  Ref<Text> LevelCoinText;     // "+30": what this level earned
  Ref<Text> CoinTotalText;     // the counter, counting up to the total
  Ref<Transform> CoinFrom;     // where the flying coins set off (the earned row's coin)
  Ref<Transform> CoinTo;       // where they land (the counter's coin)
  std::vector<Ref<GameObject>> flyingCoins;

  // Degrees per second.
  static constexpr float kShineSpeed = 25;
  // The screen has grown in when it is enabled; the first coin sets off a moment later.
  static constexpr float kFirstCoinAfter = 0.35f;
  static constexpr float kBetweenCoins = 0.12f;
  static constexpr float kFlight = 0.45f;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  void LevelCompleted() {}
  void LevelFailed() {}
  void PrepareLevel() {}
  void TapToPlay() {}

 private:
  void CountCoins(float dt);
  void ShowCount(int shown);
  float since_ = 0;  // seconds since the screen opened
  int before_ = 0;   // coins before the level
  int earned_ = 0;
  int shown_ = -1;   // the count on the counter
};

}  // namespace game
