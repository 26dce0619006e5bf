#include "game/flow/CarOrder.h"

#include <algorithm>
#include <set>

#include "platform/engine.h"

namespace game {

using engine::PlayerPrefs;
using engine::StoreEntry;

namespace {

// The number `key` has in `order`; a car no longer sold becomes the starting car.
int NumberOf(const std::vector<std::string>& order, const std::string& key) {
  const auto it = std::find(order.begin(), order.end(), key);
  return it == order.end() ? 0 : static_cast<int>(it - order.begin());
}

}  // namespace

std::vector<std::string> CarryOverCarNumbers(const std::vector<std::vector<std::string>>& formerOrders,
                                             const std::vector<std::string>& carKeys, int progressCars) {
  const int current = static_cast<int>(formerOrders.size());
  const int stored = PlayerPrefs::GetInt("CarOrder");
  if (stored == current) return {};
  std::vector<StoreEntry> carried;
  std::vector<std::string> rewritten;
  // A save from a later release than this one, or a damaged value: its numbers cannot be read
  // against any known order, so they stay as they are for the saved values' own check.
  if (stored >= 0 && stored < current && !carKeys.empty()) {
    const std::vector<std::string>& former = formerOrders[static_cast<size_t>(stored)];
    const auto keyAt = [&former](int number) {
      return number >= 0 && static_cast<size_t>(number) < former.size() ? former[static_cast<size_t>(number)] : former[0];
    };
    for (const char* chosen : {"MyCar", "SelectCar"}) {
      if (!PlayerPrefs::HasKey(chosen)) continue;
      carried.push_back(StoreEntry::Int(chosen, NumberOf(carKeys, keyAt(PlayerPrefs::GetInt(chosen)))));
      rewritten.emplace_back(chosen);
    }
    if (PlayerPrefs::HasKey("NextCar")) {
      // The progress had gone over the former cars 1 to NextCar (won, declined or passed). In the
      // new order it goes on from the first car of its line it has not gone over and that is not
      // owned; the quarters towards the car in line stay with the new car in line.
      const int step = std::clamp(PlayerPrefs::GetInt("NextCar"), 0, static_cast<int>(former.size()) - 1);
      const std::set<std::string> passed(former.begin() + 1, former.begin() + 1 + step);
      int next = 0;
      while (next < progressCars && static_cast<size_t>(next) + 1 < carKeys.size()) {
        const std::string& key = carKeys[static_cast<size_t>(next) + 1];
        if (!passed.count(key) && PlayerPrefs::GetInt(key) != 1) break;
        ++next;
      }
      carried.push_back(StoreEntry::Int("NextCar", next));
      rewritten.emplace_back("NextCar");
    }
  }
  carried.push_back(StoreEntry::Int("CarOrder", current));
  PlayerPrefs::SetTogether(carried);
  return rewritten;
}

}  // namespace game
