/*
 * Moves the menu buttons on and off the canvas as levels are prepared and begun, opens and closes
 * the shop and settings panels, and keeps the list of unlocked cars. The bus reaches PrepareLevel
 * and TapToPlay only while the menu is enabled. carList and carIntList are matched by index:
 * ReloadCars refreshes the copy from the store, while UnlockCar changes the copy and the shop
 * cards but not the store.
 */
#include "game/screens/UIMainMenu.h"

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/screens/UICars.h"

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
    // With 12 names in carList, cars 0 and 11 are written and 12 to 14 are skipped. The copy has
    // its own check because the two lists may differ in length.
    if (i >= carList.size()) continue;
    PlayerPrefs::SetInt(carList[i], 1);
    if (i < carIntList.size()) carIntList[i] = 1;
  }
}

void UIMainMenu::SlideTo(const Ref<GameObject>& button, Vec3 canvasPoint) {
  if (GameObject* go = button.Get()) DOCanvasMove(*go, canvasPoint, 1.0f).SetEase(Ease::InFlash);
}

void UIMainMenu::PrepareLevel() {
  const std::pair<const Ref<GameObject>*, const Ref<Transform>*> slides[] = {
      {&storeObject, &storeGoTransform}, {&mapObject, &mapGoTransform}, {&settingObject, &settingGoTransform}};
  // A button whose goal is missing stays where it is.
  for (const auto& [button, place] : slides)
    if (Transform* goal = place->Get()) SlideTo(*button, CanvasPoint(goal->GetGameObject()));
  ReloadCars();
}

void UIMainMenu::TapToPlay() {
  // Shop and map leave to the right, settings to the left.
  const std::pair<const Ref<GameObject>*, float> slides[] = {{&storeObject, 2000.0f}, {&mapObject, 2000.0f}, {&settingObject, -1000.0f}};
  for (const auto& [button, x] : slides)
    if (GameObject* go = button->Get()) {
      // Only x is replaced, so the button leaves at the height it has now.
      Vec3 p = CanvasPoint(*go);
      p.x = x;
      SlideTo(*button, p);
    }
}

void UIMainMenu::ShopButon() {
  GameObject* shop = ShopPanel.Get();
  if (!shop) return;
  shop->SetActive(true);
  // The callback runs half a second later, so it holds its own handle and looks the scrollbar up
  // again rather than rely on a raw pointer or on this menu.
  Ref<Scrollbar> bar = verticalBar;
  DOScale(shop->GetTransform(), Vec3(1.0f), 0.5f).SetEase(Ease::OutElastic).OnComplete([bar] {
    if (Scrollbar* b = bar.Get()) b->SetValue(1);
  });
}

void UIMainMenu::SettingButon() {
  GameObject* panel = SettingPanel.Get();
  if (!panel) return;
  panel->SetActive(true);
  DOScale(panel->GetTransform(), Vec3(1.0f), 0.5f).SetEase(Ease::OutElastic);
}

void UIMainMenu::ClosePanel() {
  // Both panels are shrunk, whichever is open. Switching off waits for the end of the tween, since
  // an inactive panel would not be seen shrinking.
  for (const Ref<GameObject>* panel : {&SettingPanel, &ShopPanel}) {
    GameObject* go = panel->Get();
    if (!go) continue;
    Ref<GameObject> handle = *panel;
    DOScale(go->GetTransform(), Vec3(0.0f), 0.5f).SetEase(Ease::InElastic).OnComplete([handle] {
      if (GameObject* p = handle.Get()) p->SetActive(false);
    });
  }
}

void UIMainMenu::MapButon() {
  // Coins picked up since the last save live only in the progress record, which the map's load
  // replaces: keep them first, so a visit to the map never costs the player coins.
  if (GameManager::HasInstance())
    if (LevelData* data = GameManager::Instance()->datas.Get()) data->SaveCoin();
  SceneManager::LoadSceneAsync(2);
}

void UIMainMenu::ReloadCars() {
  // The store wins here: an unlock whose key the caller did not write is lost from the copy at the
  // next PrepareLevel.
  for (size_t i = 0; i < carIntList.size() && i < carList.size(); ++i) carIntList[i] = PlayerPrefs::GetInt(carList[i]);
}

bool UIMainMenu::IsUnlocked(int car) const {
  return car >= 0 && static_cast<size_t>(car) < carIntList.size() && carIntList[static_cast<size_t>(car)] == 1;
}

void UIMainMenu::UnlockCar(int car) {
  // A number outside the list is ignored altogether, so no shop card changes either.
  if (car < 0 || static_cast<size_t>(car) >= carIntList.size()) return;
  carIntList[static_cast<size_t>(car)] = 1;
  // The search does not stop at the first match: each card carrying this number is updated.
  if (GameObject* shop = ShopPanel.Get())
    for (UICars* item : shop->GetComponentsInChildren<UICars>(true))
      if (item->CarInt == car) item->ShowUnlocked();
}

}  // namespace game
