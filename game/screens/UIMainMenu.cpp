#include "game/screens/UIMainMenu.h"

#include "game/flow/EventManager.h"

namespace game {

void UIMainMenu::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &UIMainMenu::PrepareLevel);
    bus->AddOnTapToPlay(this, &UIMainMenu::TapToPlay);
    bus->AddLevelCompleted(this, &UIMainMenu::LevelCompleted);
    bus->AddLevelFailed(this, &UIMainMenu::LevelFailed);
  }
}

void UIMainMenu::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &UIMainMenu::PrepareLevel);
    bus->RemoveOnTapToPlay(this, &UIMainMenu::TapToPlay);
    bus->RemoveLevelCompleted(this, &UIMainMenu::LevelCompleted);
    bus->RemoveLevelFailed(this, &UIMainMenu::LevelFailed);
  }
}

void UIMainMenu::Start() {
  // The free cars are written once per start, and mirrored at once, so the shop shows them
  // unlocked from its first showing whichever preparation came first.
  for (int car : kFreeCars) {
    const auto i = static_cast<size_t>(car);
    if (i >= carList.size()) continue;
    PlayerPrefs::SetInt(carList[i], 1);
    if (i < carIntList.size()) carIntList[i] = 1;
  }
}

void UIMainMenu::PrepareLevel() { ReloadCars(); }

void UIMainMenu::ReloadCars() {
  for (size_t i = 0; i < carIntList.size() && i < carList.size(); ++i) carIntList[i] = PlayerPrefs::GetInt(carList[i]);
}

bool UIMainMenu::IsUnlocked(int car) const {
  return car >= 0 && static_cast<size_t>(car) < carIntList.size() && carIntList[static_cast<size_t>(car)] == 1;
}

}  // namespace game
