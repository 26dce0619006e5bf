#pragma once
// The overlay shown while a rewarded advert for a car loads (the game state's RewardScreen). A
// network that is slow or silent never holds the shop: after a bounded wait the overlay gives up
// with the failed-load message and closes a second later, and a tap beside its panel closes it
// at once. The shop items show it and close it when the ad layer reports the load.

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UIRewardScreen : public Component {
 public:
  // The longest wait for the advert, in seconds of real time, as the ad layer counts its own.
  static constexpr float kLongestLoad = 10;

  Ref<Text> RewardUI;

  void OnEnable() override;

  // Bound to the dimmed screen around the panel.
  void CloseRewardScreen();

 private:
  Routine GiveUpLoading();
};

}  // namespace game
