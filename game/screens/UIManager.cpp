/*
 * Switches the panels around a level in answer to bus events and button actions. A failure or a
 * completion ends play at once and brings its panel in with a delay; the buttons then finish the
 * old level and prepare the next over the bus. That second event comes back to PrepareLevel here,
 * which drops panels still due and shows tap to play again.
 */
#include "game/screens/UIManager.h"

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "platform/tween.h"

namespace game {

namespace {
void Show(const Ref<GameObject>& panel, bool shown) {
  if (GameObject* go = panel.Get()) go->SetActive(shown);
}
}  // namespace

void UIManager::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &UIManager::PrepareLevel);
    bus->AddLevelFailed(this, &UIManager::FailedUI);
    bus->AddLevelCompleted(this, &UIManager::CompletedUI);
  }
}

void UIManager::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &UIManager::PrepareLevel);
    bus->RemoveLevelFailed(this, &UIManager::FailedUI);
    bus->RemoveLevelCompleted(this, &UIManager::CompletedUI);
  }
}

const MethodTable* UIManager::InvokableMethods() const {
  // Invoke and CancelInvoke find methods by these strings, so a renamed entry must change in the
  // calls too. The table is static because callers receive a pointer to it.
  static const MethodTable table = MethodTable::Of<UIManager>({{"FailedUIOpen", &UIManager::FailedUIOpen},
                                                               {"CompleteUIOpen", &UIManager::CompleteUIOpen},
                                                               {"TutorialFalse", &UIManager::TutorialFalse}});
  return &table;
}

void UIManager::PrepareLevel() {
  // A result screen still due from the level before (a second crash a moment after the first
  // schedules the fail screen again) never opens over this one.
  CancelInvoke("FailedUIOpen");
  CancelInvoke("CompleteUIOpen");
  Show(UI_TapToPlay, true);
}

void UIManager::FailedUI() {
  // Play stops now but the panel opens a second later; until then PrepareLevel can still cancel
  // it.
  Invoke("FailedUIOpen", 1.0f);
  if (auto* gm = GameManager::Instance()) gm->IsPlayGame = false;
}

void UIManager::CompletedUI() {
  if (GameObject* panel = UI_SliderNextCar.Get()) {
    Ref<GameObject> handle(panel);
    // The panel is switched on only after its scale has reached 1, so it is already full size when
    // enabled.
    DOScale(panel->GetTransform(), Vec3(1.0f), 1.0f).SetEase(Ease::InOutElastic).OnComplete([handle] {
      if (GameObject* p = handle.Get()) p->SetActive(true);
    });
  }
  if (auto* gm = GameManager::Instance()) gm->IsPlayGame = false;
}

void UIManager::Tap_To_Play() {
  auto* gm = GameManager::Instance();
  // A second tap during play must not start the level again or reopen the tutorial.
  if (gm && gm->IsPlayGame) return;
  auto* bus = EventManager::Instance();
  if (!bus) return;
  bus->TapToPlay();
  Show(UI_TapToPlay, false);
  bus->TrafficLightChanged(false);
  Show(tutorialImage, true);
  Invoke("TutorialFalse", 2.0f);
}

void UIManager::NEXT_LEVEL() {
  auto* bus = EventManager::Instance();
  if (!bus) return;
  // The old level is finished before the new one is prepared. Without a bus nothing happens and
  // the panel stays open.
  bus->FinishLevel();
  Show(UI_Completed, false);
  bus->PrepareLevel();
}

void UIManager::RETRY_LEVEL() {
  auto* bus = EventManager::Instance();
  if (!bus) return;
  bus->FinishLevel();
  bus->PrepareLevel();
  // Hidden last, after the PrepareLevel event has had its chance to cancel a fail panel still due.
  Show(UI_Fail, false);
}

void UIManager::OpenCompletedUI() {
  // The completed panel is active about 1.5 s from here: 0.5 s of delay, then 1 s of scaling in
  // CompleteUIOpen. The new-car panel takes 1 s to shrink, so it is off by then.
  Invoke("CompleteUIOpen", 0.5f);
  if (GameObject* panel = UI_SliderNextCar.Get()) {
    Ref<GameObject> handle(panel);
    DOScale(panel->GetTransform(), Vec3(0.0f), 1.0f).SetEase(Ease::InOutElastic).OnComplete([handle] {
      if (GameObject* p = handle.Get()) p->SetActive(false);
    });
  }
}

void UIManager::FailedUIOpen() { Show(UI_Fail, true); }

void UIManager::CompleteUIOpen() {
  if (GameObject* panel = UI_Completed.Get()) {
    Ref<GameObject> handle(panel);
    // UICompleted starts its coin clock when enabled, so switching the panel on before the scaling
    // ended would run the count on a screen still growing.
    DOScale(panel->GetTransform(), Vec3(1.0f), 1.0f).SetEase(Ease::InOutElastic).OnComplete([handle] {
      if (GameObject* p = handle.Get()) p->SetActive(true);
    });
  }
}

void UIManager::TutorialFalse() { Show(tutorialImage, false); }

}  // namespace game
