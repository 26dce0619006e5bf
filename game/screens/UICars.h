#pragma once
// One car of the shop: chooses the car when it is unlocked; while it is locked, offers a rewarded
// advert that unlocks it or sells it for coins, as the item is set up, and shakes its price with
// "Not enough coins" when the coins fall short. Keeps its highlight in step with the chosen car
// and runs the loading overlay of the rewarded advert it asked for.

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/mediation.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UICars : public Component {
 public:
  int32_t CarInt = 0;
  std::shared_ptr<Sprite> selectUI;
  std::shared_ptr<Sprite> notSelectUI;
  std::shared_ptr<Sprite> carSprite;
  Ref<GameObject> priceText;
  Ref<GameObject> priceLabel;      // the price itself, under priceText; shaken when the coins fall short
  Ref<GameObject> notEnoughCoins;  // "Not enough coins", shown for a moment after such a tap
  Ref<Image> myImage;
  int32_t prices = 0;
  bool Open = false;
  bool paid = false;
  bool IsPrice = false;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  const MethodTable* InvokableMethods() const override;

  void ThisCar(int car);
  void GetReward(int car);
  void SelectUITap();
  void OnAdLoadedEvent(const std::string& adUnitId, const platform::AdInfo& adInfo);
  void OnAdLoadFailedEvent(const std::string& adUnitId, const platform::ErrorInfo& errorInfo);
  void CloseRewardedPanel();
  // Shows the car unlocked: no padlock or price, its background as chosen or not.
  void ShowUnlocked();
  void HideNotEnoughCoins();

  static constexpr float kNotEnoughCoinsSeconds = 1.5f;

 private:
  void ShowBackground(const std::shared_ptr<Sprite>& sprite);
  void NotEnoughCoins();
  bool subscribed_ = false;
  // The SDK whose notifications this item hears, so it unsubscribes from the same one.
  std::weak_ptr<platform::IMediationSdk> sdk_;
};

}  // namespace game
