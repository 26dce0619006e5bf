/*
 * Keeps the player's progress in memory and moves it to and from PlayerPrefs. Awake loads the
 * stored numbers, and from then on the fields are what the screens show and what a save writes.
 * Between OnEnable and OnDisable the bus drives the rest: preparing a level refreshes the texts,
 * the tap starts the coin count, and a win advances and saves.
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
  LevelStartCoin = Coin;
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

void LevelData::SaveData(const std::vector<StoreEntry>& alongWith) {
  std::vector<StoreEntry> save = {StoreEntry::Int("Level", LevelNumber), StoreEntry::Int("Coin", Coin),
                                  StoreEntry::Int("LevelSize", LevelSize)};
  save.insert(save.end(), alongWith.begin(), alongWith.end());
  PlayerPrefs::SetTogether(save);
}

void LevelData::SaveCoin() { PlayerPrefs::SetInt("Coin", Coin); }

void LevelData::SelectedCarSave(int cr, const std::vector<StoreEntry>& alongWith) {
  SelectedCar = cr;
  MyCar = cr;
  // The caller's entries go in first, so a car's owned flag precedes the numbers that choose it.
  std::vector<StoreEntry> save = alongWith;
  save.push_back(StoreEntry::Int("MyCar", cr));
  save.push_back(StoreEntry::Int("SelectCar", cr));
  PlayerPrefs::SetTogether(save);
}

void LevelData::PrepareLevel() {
  if (Text* coin = CoinText.Get()) coin->text = std::to_string(Coin);
  // Stored numbers start at 0, so 0 reads "LEVEL 1"; widening first keeps the +1 from overflowing
  // an int.
  const std::string title = "LEVEL " + std::to_string(int64_t{LevelNumber} + 1);
  if (Text* level = LevelText.Get()) {
    // TapToPlay hides this text during play, so each preparation has to bring it back.
    level->GetGameObject().SetActive(true);
    level->text = title;
  }
  if (Text* win = LevelWinText.Get()) win->text = title;
  LevelScore = 0;
}

// The win and the new-car quarter it earns are saved together; the new-car panel, which opens a
// second later, shows what was saved.
void LevelData::LevelCompleted() {
  LevelNumber = AddSaturating(LevelNumber, 1, 0, kMaxLevelNumber);
  NewCarStep step = StepAfterWin(carKeys, newCarSteps);
  NextCar = step.nextCar;
  SaveData(step.entries);
  // Moved only after SaveData has read its entries.
  newCarWin = std::move(step);
}

void LevelData::TapToPlay() {
  // Coins gained between loading and the tap are left out of the level's earnings.
  LevelStartCoin = Coin;
  if (Text* level = LevelText.Get()) level->GetGameObject().SetActive(false);
}

}  // namespace game
