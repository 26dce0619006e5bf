#pragma once
// Car numbers in the store follow the catalogue's order; a car's own key (its owned flag) does
// not. When a release puts the catalogue in a new order, a save written under an earlier order
// still names its chosen car and its new-car progress by the old numbers. "CarOrder" says which
// order the stored numbers follow (absent: the first); the carry-over rewrites them for the
// current order once, before anything reads them, so every save keeps the very same cars.

#include <string>
#include <vector>

namespace game {

// `formerOrders` are the earlier orders as car keys by number, oldest first; the current order
// (`carKeys`) is the one after the last of them. `progressCars` is how many cars after the
// starting car the new-car progress offers. Rewrites "MyCar", "SelectCar", "NextCar" and
// "CarOrder" in one commit when the save follows an earlier order; returns the keys it rewrote.
std::vector<std::string> CarryOverCarNumbers(const std::vector<std::vector<std::string>>& formerOrders,
                                             const std::vector<std::string>& carKeys, int progressCars);

}  // namespace game
