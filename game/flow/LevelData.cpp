/*
 * Keeps the player's progress in step with PlayerPrefs and the level texts. Awake loads the saved
 * values, PrepareLevel fills the texts and resets the score, and LevelCompleted advances the level
 * and saves.
 */
#include "game/flow/LevelData.h"

#include <cstdint>
#include <string>

#include "game/flow/EventManager.h"
#include "game/flow/SavedValues.h"

namespace game {

void LevelData::Awake() {
  LevelNumber = PlayerPrefs::GetInt("Level");
  Coin = PlayerPrefs::GetInt("Coin");
  MyCar = PlayerPrefs::GetInt("MyCar");
  SelectedCar = PlayerPrefs::GetInt("SelectCar");
}

void LevelData::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &LevelData::PrepareLevel);
    bus->AddLevelCompleted(this, &LevelData::LevelCompleted);
    bus->AddOnTapToPlay(this, &LevelData::TapToPlay);
  }
}

void LevelData::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &LevelData::PrepareLevel);
    bus->RemoveLevelCompleted(this, &LevelData::LevelCompleted);
    bus->RemoveOnTapToPlay(this, &LevelData::TapToPlay);
  }
}

void LevelData::SaveData() {
  PlayerPrefs::SetInt("Level", LevelNumber);
  PlayerPrefs::SetInt("Coin", Coin);
  PlayerPrefs::SetInt("LevelSize", LevelSize);
}

void LevelData::SaveCoin() { PlayerPrefs::SetInt("Coin", Coin); }

void LevelData::SelectedCarSave(int cr) {
  SelectedCar = cr;
  // Both fields and both keys take the same car, so they agree after each selection.
  MyCar = cr;
  PlayerPrefs::SetInt("MyCar", cr);
  PlayerPrefs::SetInt("SelectCar", cr);
}

void LevelData::PrepareLevel() {
  if (Text* coin = CoinText.Get()) coin->text = std::to_string(Coin);
  // Levels count from 0 but show from 1, so 0 reads "LEVEL 1". Widening to 64 bits keeps the
  // addition from overflowing.
  const std::string title = "LEVEL " + std::to_string(int64_t{LevelNumber} + 1);
  if (Text* level = LevelText.Get()) {
    level->GetGameObject().SetActive(true);
    level->text = title;
  }
  // Set before the level is won, so the win text names the level being played, not the next one.
  if (Text* win = LevelWinText.Get()) win->text = title;
  LevelScore = 0;
}

void LevelData::LevelCompleted() {
  // Raised before saving, so the stored number is the next level to play.
  LevelNumber = AddSaturating(LevelNumber, 1, 0, kMaxLevelNumber);
  SaveData();
}

void LevelData::TapToPlay() {
  if (Text* level = LevelText.Get()) level->GetGameObject().SetActive(false);
}

}  // namespace game
