#pragma once
// The saved progress checked before any component reads it, and the arithmetic on saved numbers.
// A store edited by hand, written by an older build or damaged in a way the store cannot see may
// hold a level below zero, a car number past the catalogue or a float where a whole number belongs;
// each such value is replaced by the nearest sound one, written back, and named in one warning.

#include <climits>
#include <string>
#include <vector>

namespace game {

// The highest level number: its title shows LevelNumber + 1, which must still fit.
constexpr int kMaxLevelNumber = INT_MAX - 1;
constexpr int kMaxCoin = INT_MAX;

// value + amount, held inside [low, high] instead of overflowing.
int AddSaturating(int value, int amount, int low = INT_MIN, int high = INT_MAX);

// Checks "Level", "Coin", "MyCar", "SelectCar", "NextCar", "SliderFval", "Sound" and the owned flag
// of every car (its key in the catalogue order) in the store. Returns the keys it replaced.
std::vector<std::string> CheckSavedValues(const std::vector<std::string>& carKeys);

}  // namespace game
