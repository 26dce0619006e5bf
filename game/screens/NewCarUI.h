#pragma once
// The new-car panel shown after every completed level: each win fills a quarter of the next
// car's picture; a full picture can be claimed by watching a rewarded advert, or declined once
// "No thanks" has woken up. Cars are won in catalogue order (car 1, car 2, ...), passing over
// cars already unlocked. Every outcome hands over to the complete screen.

#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UIManager;

class NewCarUI : public Component {
 public:
  Ref<UIManager> UImanager;
  Ref<Image> CarsOpenUI;
  Ref<Image> CarsCloseUI;
  // Indexed by the progress step NextCar: the pictures of car NextCar + 1.
  std::vector<std::shared_ptr<Sprite>> CarClosesSprite;
  std::vector<std::shared_ptr<Sprite>> CarOpenSprite;
  float fVal = 0;
  Ref<GameObject> Shine;
  Ref<GameObject> ClaimButton;
  Ref<Button> NoThanksButton;
  Ref<Text> NoThanksText;
  // The progress told plainly beside the picture: a bar in four quarters and "25 %", "50 %", ...,
  // both following the picture's fill.
  Ref<Image> ProgressBar;
  Ref<Text> ProgressText;

  void OnEnable() override;
  void OnDisable() override;

  void ClaimCar();
  void NoThanks();
  void GetReward();
  void RewardedAdLoaded();
  Routine NoThanksButtonAvtivate();

 private:
  int& NextCar();
  void ShowPictures(float fill);
  // The fill of the picture, the bar and the label at once.
  static void ShowFill(const Ref<Image>& picture, const Ref<Image>& bar, const Ref<Text>& label, float fill);
  void ProgressStep();
  // Hands over to the complete screen and hides this panel.
  void HandOver();
  bool noThanksAwake_ = false;  // "No thanks" has woken up this showing
};

}  // namespace game
