/*
 * Drives the failed panel from its showing to a retry or a skipped level. Enabling it resets what
 * the last showing changed, then starts a delayed call by name and the countdown tween side by
 * side. The reward path runs through the ad layer and comes back in GetReward, which moves the
 * level on and hides the panel.
 */
#include "game/screens/UIFail.h"

#include "adlayer/AdsManager.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"

namespace game {

void UIFail::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddLevelCompleted(this, &UIFail::LevelCompleted);
    bus->AddLevelFailed(this, &UIFail::LevelFailed);
    bus->AddOnPrepareLevel(this, &UIFail::PrepareLevel);
    bus->AddOnTapToPlay(this, &UIFail::TapToPlay);
  }
  // A countdown or retry left over from an earlier showing must not cut this one short.
  countdown_.Kill();
  CancelInvoke("OpenRetry");

  Image* countdown = countdownImage.Get();
  // The tween reads the fill through its getter, so the image is filled again before the tween is
  // made.
  if (countdown) countdown->fillAmount = 1;
  if (GameObject* offer = rewardButton.Get()) offer->SetActive(true);
  if (GameObject* face = emoji.Get()) DOPunchPosition(face->GetTransform(), {0, -50, 0}, 50, 1, 5, false);
  Invoke("OpenRetry", 1.0f);
  if (GameObject* retry = retryButton.Get()) {
    // The 0.1 s shrink is due to end well before OpenRetry starts growing the button at 1 s, so
    // the two scale tweens do not pull against each other.
    DOScale(retry->GetTransform(), Vec3(0.0f), 0.1f);
    retry->SetActive(false);
  }
  if (countdown) {
    Ref<GameObject> offer = rewardButton;
    // Linear easing makes the fill show the time left: 0.75 after 1 s, when RETRY starts to grow,
    // 0.5 after 2 s and 0 after 4 s, when the offer is hidden.
    countdown_ = To(
                     Ref<Object>(countdown), [countdown] { return countdown->fillAmount; },
                     [countdown](float v) { countdown->fillAmount = v; }, 0.0f, 4.0f)
                     .SetEase(Ease::Linear)
                     .OnComplete([offer] {
                       if (GameObject* o = offer.Get()) o->SetActive(false);
                     });
  }
}

void UIFail::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveLevelCompleted(this, &UIFail::LevelCompleted);
    bus->RemoveLevelFailed(this, &UIFail::LevelFailed);
    bus->RemoveOnPrepareLevel(this, &UIFail::PrepareLevel);
    bus->RemoveOnTapToPlay(this, &UIFail::TapToPlay);
  }
}

// Invoke and CancelInvoke find the method by this text, so the name here must match the one used
// in OnEnable.
const MethodTable* UIFail::InvokableMethods() const {
  static const MethodTable table = MethodTable::Of<UIFail>({{"OpenRetry", &UIFail::OpenRetry}});
  return &table;
}

void UIFail::WahtcAddAndLevelPassed() { Corvane::AdsManager::ShowRewarded(Corvane::WeakCallback(this, &UIFail::GetReward)); }

void UIFail::OpenRetry() {
  GameObject* retry = retryButton.Get();
  if (!retry) return;
  retry->SetActive(true);
  DOScale(retry->GetTransform(), Vec3(1.0f), 1.0f);
}

// Passed to the ad layer as the reward callback. The number is raised and saved before the level
// is prepared, so listeners already find the new one: after failing level 7 they prepare level 8.
// Without game data the same level is prepared again.
void UIFail::GetReward() {
  if (auto* gm = GameManager::Instance()) {
    if (LevelData* data = gm->datas.Get()) {
      data->LevelNumber += 1;
      data->SaveData();
    }
  }
  if (auto* bus = EventManager::Instance()) bus->PrepareLevel();
  GetGameObject().SetActive(false);
}

}  // namespace game
