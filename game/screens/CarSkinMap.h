#pragma once
// The player's car on the world map: one model per car number under one parent, showing the
// model of the car chosen when the map opened (read once from the store).

#include <vector>

#include "platform/engine.h"

namespace game {

using namespace engine;

class CarSkinMap : public Component {
 public:
  std::vector<Ref<GameObject>> Skins;
  Ref<GameObject> MyCars;
  int MyCar = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void SkinChange();

 private:
  // The model of the chosen car, or none when the number has no model here.
  GameObject* Chosen() const;
};

}  // namespace game
