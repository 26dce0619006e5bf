/*
 * Keeps the visible model in step with the car number in GameManager's data. Start swaps the
 * default model for the chosen one, and later the event bus calls SkinChange, so a new number must
 * be stored before that event is raised.
 */
#include "game/screens/CarSkinManager.h"

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"

namespace game {

void CarSkinManager::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddOnSelectedUITap(this, &CarSkinManager::SkinChange);
}

void CarSkinManager::OnDisable() {
  if (auto* bus = EventManager::Instance()) bus->RemoveOnSelectedUITap(this, &CarSkinManager::SkinChange);
}

// Without a GameManager or its data the answer is car 0, which makes Start leave the default model
// alone.
int CarSkinManager::ChosenCar() {
  auto* gm = GameManager::Instance();
  LevelData* data = gm ? gm->datas.Get() : nullptr;
  return data ? data->MyCar : 0;
}

void CarSkinManager::Start() {
  const int car = ChosenCar();
  // A car number with no model (a catalogue that shrank) keeps the default model.
  if (car == 0 || car < 0 || static_cast<size_t>(car) >= Skins.size() || !Skins[static_cast<size_t>(car)]) return;
  if (GameObject* standard = MyCar.Get()) standard->SetActive(false);
  Skins[static_cast<size_t>(car)]->SetActive(true);
}

void CarSkinManager::SkinChange() {
  const int car = ChosenCar();
  if (car < 0 || static_cast<size_t>(car) >= Skins.size()) return;
  for (const Ref<GameObject>& skin : Skins)
    if (GameObject* s = skin.Get()) s->SetActive(false);
  if (GameObject* chosen = Skins[static_cast<size_t>(car)].Get()) chosen->SetActive(true);
}

}  // namespace game
