/*
 * Raises the level events: each raise method first writes a trace record, then calls the handlers
 * of its one event with the same arguments. Tracing first keeps the record in causal order,
 * because a handler may raise another event before Raise returns. Handlers run synchronously in
 * the order they were added, so their effects are in place when the raise method returns.
 */
#include "game/flow/EventManager.h"

namespace game {

// Compares the name with each event in turn; the names differ, so at most one list sets the count,
// and an unknown name gives 0. A new event needs its own line here to be counted.
size_t EventManager::HandlerCount(std::string_view event, const Component* target) const {
  size_t count = 0;
  auto count_on = [&](std::string_view name, const auto& list) {
    if (name == event) count = list.CountOf(target);
  };
  count_on("OnPrepareLevel", OnPrepareLevel);
  count_on("LevelCompleted", LevelCompleted);
  count_on("LevelFailed", LevelFailed);
  count_on("OnMiniGame", OnMiniGame);
  count_on("OnTapToPlay", OnTapToPlay);
  count_on("OnPlayer", OnPlayer);
  count_on("OnLevelFinish", OnLevelFinish);
  count_on("OnLevelProgressValueChanged", OnLevelProgressValueChanged);
  count_on("OnBaleProgressValueChanged", OnBaleProgressValueChanged);
  count_on("OnLightChanged", OnLightChanged);
  count_on("OnEnemyLightChanged", OnEnemyLightChanged);
  count_on("OnLightDetected", OnLightDetected);
  count_on("OnCoinDetected", OnCoinDetected);
  count_on("OnSpawnCar", OnSpawnCar);
  count_on("OnSelectedUITap", OnSelectedUITap);
  return count;
}

void EventManager::PrepareLevel() {
  Trace::Event("OnPrepareLevel");
  OnPrepareLevel.Raise();
}
void EventManager::Level_Complete() {
  Trace::Event("LevelCompleted");
  LevelCompleted.Raise();
}
void EventManager::Level_Failed() {
  Trace::Event("LevelFailed");
  LevelFailed.Raise();
}
void EventManager::MiniGame() {
  Trace::Event("OnMiniGame");
  OnMiniGame.Raise();
}
void EventManager::TapToPlay() {
  Trace::Event("OnTapToPlay");
  OnTapToPlay.Raise();
}
void EventManager::Player(GameObject* gm) {
  // A null player is traced as an empty name, and the handlers still receive the null.
  Trace::Event("OnPlayer", nlohmann::json::array({gm ? gm->Name() : std::string()}));
  OnPlayer.Raise(gm);
}
void EventManager::FinishLevel() {
  Trace::Event("OnLevelFinish");
  OnLevelFinish.Raise();
}
void EventManager::ChangeLevelProgressValue(float fMin, float fMax, float fVal) {
  Trace::Event("OnLevelProgressValueChanged", {fMin, fMax, fVal});
  OnLevelProgressValueChanged.Raise(fMin, fMax, fVal);
}
void EventManager::ChangeBaleProgressValue(float fMin, float fMax, float fVal) {
  Trace::Event("OnBaleProgressValueChanged", {fMin, fMax, fVal});
  OnBaleProgressValueChanged.Raise(fMin, fMax, fVal);
}
void EventManager::TrafficLightChanged(bool Lg) {
  // The explicit array records a lone argument as a list of one, such as [true].
  Trace::Event("OnLightChanged", nlohmann::json::array({Lg}));
  OnLightChanged.Raise(Lg);
}
void EventManager::TrafficEnemyLightChanged(bool Lg) {
  Trace::Event("OnEnemyLightChanged", nlohmann::json::array({Lg}));
  OnEnemyLightChanged.Raise(Lg);
}
void EventManager::TrafficLightDetected() {
  Trace::Event("OnLightDetected");
  OnLightDetected.Raise();
}
void EventManager::CoinCollect() {
  Trace::Event("OnCoinDetected");
  OnCoinDetected.Raise();
}
void EventManager::SpawnCar() {
  Trace::Event("OnSpawnCar");
  OnSpawnCar.Raise();
}
void EventManager::SelectedUITAPTAP() {
  Trace::Event("OnSelectedUITap");
  OnSelectedUITap.Raise();
}

void EventManager::Update() {
  // The key takes the same path as a real win, so LevelData advances and saves the level. If both
  // keys go down in one frame, completion is raised before failure.
  if (Input::GetKeyDown(Key::W)) Level_Complete();
  if (Input::GetKeyDown(Key::L)) Level_Failed();
}

}  // namespace game
