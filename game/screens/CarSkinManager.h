#pragma once
// Makes a car object look like the player's chosen car: one model per car number under one
// parent, exactly the chosen one shown, switched at once whenever a car is chosen.

#include <vector>

#include "platform/engine.h"

namespace game {

using namespace engine;

class CarSkinManager : public Component {
 public:
  std::vector<Ref<GameObject>> Skins;
  Ref<GameObject> MyCar;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void SkinChange();

 private:
  static int ChosenCar();
};

}  // namespace game
