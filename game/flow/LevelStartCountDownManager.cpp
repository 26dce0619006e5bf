/*
 * Counts cars of one layer through a trigger volume and turns the count into the level's result. A
 * hit that passes the checks in OnTriggerEnter raises the shared LevelScore, redraws the
 * "score/goal" label and is announced on the event bus, which in turn calls Finish when the level
 * completes or fails. The score lives in GameManager's data and the goal in
 * PlayerControllerManager, so this component keeps no count of its own.
 */
#include "game/flow/LevelStartCountDownManager.h"

#include <string>

#include "platform/physics.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/traffic/PlayerControllerManager.h"
#include "platform/tween.h"

namespace game {

namespace {
int WinCount() {
  auto* light = PlayerControllerManager::Instance();
  return light ? light->LevelWinCount : 0;
}
}  // namespace

void LevelStartCountDownManager::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddLevelCompleted(this, &LevelStartCountDownManager::Finish);
    bus->AddLevelFailed(this, &LevelStartCountDownManager::Finish);
  }
}

void LevelStartCountDownManager::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveLevelCompleted(this, &LevelStartCountDownManager::Finish);
    bus->RemoveLevelFailed(this, &LevelStartCountDownManager::Finish);
  }
}

void LevelStartCountDownManager::Start() {
  nLayerMyCar = LayerMask::NameToLayer(strTagMyCar);
  WriteScore();
}

void LevelStartCountDownManager::WriteScore() {
  auto* gm = GameManager::Instance();
  const int score = gm && gm->datas ? gm->datas->LevelScore : 0;
  if (Text* text = LevelCount.Get()) text->text = std::to_string(score) + "/" + std::to_string(WinCount());
}

void LevelStartCountDownManager::OnTriggerEnter(Collider* other) {
  auto* gm = GameManager::Instance();
  if (!gm || !gm->IsPlayGame || !other) return;
  if (other->GetGameObject().Layer() != nLayerMyCar) return;
  LevelData* data = gm->datas.Get();
  if (!data) return;
  // The score goes up before ProgressBarOpen, because WriteScore reads it back from the same data.
  // With 4 stored and a goal of 5, the label shows 5/5 and the comparison below completes the
  // level.
  data->LevelScore += 1;
  ProgressBarOpen();
  auto* bus = EventManager::Instance();
  if (!bus) return;
  bus->TrafficLightDetected();
  if (data->LevelScore >= WinCount()) bus->Level_Complete();
}

void LevelStartCountDownManager::ProgressBarOpen() {
  WriteScore();
  GameObject* bar = ProgressBar.Get();
  if (!bar) return;
  // The bar may be gone when the first tween ends, so the callback keeps a handle and looks the
  // object up again.
  Ref<GameObject> handle(bar);
  DOScale(bar->GetTransform(), Vec3(1.25f), 0.25f).SetEase(Ease::InOutExpo).OnComplete([handle] {
    if (GameObject* b = handle.Get()) DOScale(b->GetTransform(), Vec3(1.0f), 0.25f).SetEase(Ease::InOutExpo);
  });
}

void LevelStartCountDownManager::Finish() {
  if (GameObject* bar = ProgressBar.Get()) DOScale(bar->GetTransform(), Vec3(0.0f), 1.0f).SetEase(Ease::OutBounce);
}

}  // namespace game
