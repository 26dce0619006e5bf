/*
 * Shows the saved car's model in place of the default one. Start reads the number into MyCar, and
 * both Start and SkinChange ask Chosen for the model first, so nothing is hidden until a
 * replacement has been found.
 */
#include "game/screens/CarSkinMap.h"

#include <string>

#include "game/flow/EventManager.h"

namespace game {

void CarSkinMap::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddOnSelectedUITap(this, &CarSkinMap::SkinChange);
}

void CarSkinMap::OnDisable() {
  if (auto* bus = EventManager::Instance()) bus->RemoveOnSelectedUITap(this, &CarSkinMap::SkinChange);
}

void CarSkinMap::Start() {
  MyCar = PlayerPrefs::GetInt("MyCar");
  if (MyCar == 0) return;
  // A stored number without a model here keeps the default car rather than showing none.
  GameObject* chosen = Chosen();
  if (!chosen) return;
  if (GameObject* fallback = MyCars.Get()) fallback->SetActive(false);
  chosen->SetActive(true);
}

void CarSkinMap::SkinChange() {
  GameObject* chosen = Chosen();
  if (!chosen) return;
  for (const Ref<GameObject>& skin : Skins)
    if (GameObject* model = skin.Get()) model->SetActive(false);
  chosen->SetActive(true);
}

GameObject* CarSkinMap::Chosen() const {
  // The number must lie inside Skins and its entry must be set. With three models 0 to 2 can pass,
  // while 3 or -1 warns and gives null.
  if (MyCar < 0 || MyCar >= static_cast<int>(Skins.size()) || !Skins[static_cast<size_t>(MyCar)]) {
    Debug::LogWarning("CarSkinMap has no model for car " + std::to_string(MyCar) + "; the default car stays");
    return nullptr;
  }
  return Skins[static_cast<size_t>(MyCar)].Get();
}

}  // namespace game
