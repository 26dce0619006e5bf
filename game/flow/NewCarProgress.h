#pragma once
// The progress towards the next car to be won, as the store keeps it: the progress step "NextCar"
// (the car in line is car NextCar + 1) and the fill of its picture "SliderFval". Each completed
// level fills a quarter; a car in line that is already owned is passed over and its progress
// dropped. A win's quarter is worked out here, at the win, so that it is saved in the same commit
// as the level it was won with, and the new-car panel shows what was saved.

#include <string>
#include <vector>

#include "platform/engine.h"

namespace game {

struct NewCarStep {
  int nextCar = 0;          // the progress step after the win
  float from = 0;           // the fill the picture had before the win's quarter
  float fVal = 0;           // the fill after it
  bool passedOver = false;  // the car in line was owned: the progress moved on to a later car
  bool carLeft = false;     // a car is left to win, and the panel shows it
  std::vector<engine::StoreEntry> entries;  // what the win changes in the store
};

// Reads the progress and the ownership of the cars (`carKeys`, the catalogue's keys by car number)
// from the store, and adds the win's quarter when a car is left to win among the first `steps` cars
// after the starting car. Writes nothing.
NewCarStep StepAfterWin(const std::vector<std::string>& carKeys, int steps);

}  // namespace game
