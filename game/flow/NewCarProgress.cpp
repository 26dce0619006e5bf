#include "game/flow/NewCarProgress.h"

#include <algorithm>

namespace game {

using engine::PlayerPrefs;
using engine::StoreEntry;

NewCarStep StepAfterWin(const std::vector<std::string>& carKeys, int steps) {
  const auto owned = [&](int car) {
    return car >= 0 && static_cast<size_t>(car) < carKeys.size() && PlayerPrefs::GetInt(carKeys[static_cast<size_t>(car)]) == 1;
  };
  NewCarStep step;
  step.nextCar = std::max(0, PlayerPrefs::GetInt("NextCar"));
  step.from = PlayerPrefs::GetFloat("SliderFval");
  // Bought in the shop or unlocked by an advert since: its progress is dropped.
  while (owned(step.nextCar + 1)) {
    step.nextCar += 1;
    step.from = 0;
    step.passedOver = true;
  }
  step.carLeft = step.nextCar < steps && static_cast<size_t>(step.nextCar) + 1 < carKeys.size();
  // A picture left full when the game was closed stays full: the car can still be claimed or declined.
  step.fVal = step.carLeft ? std::min(1.0f, step.from + 0.25f) : step.from;
  if (step.passedOver) step.entries.push_back(StoreEntry::Int("NextCar", step.nextCar));
  if (step.passedOver || step.carLeft) step.entries.push_back(StoreEntry::Float("SliderFval", step.fVal));
  return step;
}

}  // namespace game
