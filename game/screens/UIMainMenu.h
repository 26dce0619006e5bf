#pragma once
// The menu layer of the game scene and the holder of the car catalogue that the shop and the
// new-car progress share: one store key per car (index = car number), the in-memory copy of
// their values (1 = unlocked), and the picture of the chosen car.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/singleton.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace game {

using namespace engine;

class UIMainMenu : public Singleton<UIMainMenu> {
 public:
  Ref<Transform> storeGoTransform, mapGoTransform, settingGoTransform;
  Ref<GameObject> storeObject, mapObject, settingObject;
  Ref<GameObject> SettingPanel;
  Ref<GameObject> ShopPanel;
  Ref<Scrollbar> verticalBar;
  Ref<Image> mainCarImage;
  std::vector<std::string> carList;
  std::vector<int32_t> carIntList;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void PrepareLevel();
  void TapToPlay();
  void LevelCompleted() {}
  void LevelFailed() {}

  void ShopButon();
  void SettingButon();
  void ClosePanel();
  void MapButon();

  // Whether car `car` is unlocked in the in-memory copy; false for numbers outside the catalogue.
  bool IsUnlocked(int car) const;
  // Every unlock (coins, advert, new-car claim) ends here, so it shows at once wherever the car
  // shows: the in-memory copy, the car's shop card (padlock and price gone) and, for the chosen
  // car, the menu's picture. The store key is the caller's to write.
  void UnlockCar(int car);

  // The cars every player owns from the first start.
  static constexpr int kFreeCars[] = {0, 11, 12, 13, 14};

 private:
  void ReloadCars();
  // Slides a menu button to a point of the canvas (units of the 1080 × 1920 canvas).
  static void SlideTo(const Ref<GameObject>& button, Vec3 canvasPoint);
};

}  // namespace game
