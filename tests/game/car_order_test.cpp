// Saves written while the catalogue had its first order keep their cars in the current one: the
// chosen car and the new-car progress are carried over by the cars' keys, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/loaders/car_catalogue.h"
#include "game/flow/CarOrder.h"
#include "platform/engine.h"

namespace {

using engine::PlayerPrefs;

const std::filesystem::path kContent = JUNCTION_CONTENT_DIR;

class CarOrderTest : public ::testing::Test {
 protected:
  CarOrderTest()
      : cars_(content::LoadCarCatalogue(kContent / "cars.json")),
        former_(content::LoadFormerCarOrders(kContent / "car_orders.json")) {
    engine::Debug::SetEcho(false);
    for (const auto& car : cars_) keys_.push_back(car.key);
  }
  ~CarOrderTest() override { engine::Debug::SetEcho(true); }
  std::vector<std::string> CarryOver() { return game::CarryOverCarNumbers(former_, keys_, content::ProgressCars(cars_)); }
  void Clear() const {
    for (const char* key : {"MyCar", "SelectCar", "NextCar", "SliderFval", "CarOrder"}) PlayerPrefs::DeleteKey(key);
    for (const std::string& key : keys_) PlayerPrefs::DeleteKey(key);
  }
  const std::string& FirstOrderKey(int number) const { return former_.at(0).at(static_cast<size_t>(number)); }
  int Current() const { return static_cast<int>(former_.size()); }

  engine::Engine engine_;
  std::vector<content::CarEntry> cars_;
  std::vector<std::vector<std::string>> former_;
  std::vector<std::string> keys_;
};

TEST_F(CarOrderTest, EveryChosenCarOfTheFirstOrderIsTheSameCarAfterwards) {
  ASSERT_GE(former_.size(), 1u);
  for (int old = 0; old < static_cast<int>(former_[0].size()); ++old) {
    SCOPED_TRACE(FirstOrderKey(old));
    Clear();
    PlayerPrefs::SetInt("MyCar", old);
    PlayerPrefs::SetInt("SelectCar", old);
    CarryOver();
    EXPECT_EQ(keys_.at(static_cast<size_t>(PlayerPrefs::GetInt("MyCar"))), FirstOrderKey(old));
    EXPECT_EQ(keys_.at(static_cast<size_t>(PlayerPrefs::GetInt("SelectCar"))), FirstOrderKey(old));
    EXPECT_EQ(PlayerPrefs::GetInt("CarOrder", -1), Current());
  }
}

// The progress goes on from the first car of its line it had not gone over yet.
struct Progress {
  const char* name;
  int oldNextCar;
  std::vector<std::string> owned;  // car keys held as owned
  std::string inLine;              // the car in line after the carry-over; "" when none is left
};

TEST_F(CarOrderTest, TheNewCarProgressGoesOnFromTheFirstCarItHadNotGoneOver) {
  const Progress cases[] = {
      {"nothing gone over", 0, {}, "Car_Pebble"},
      // The first order's cars 1 to 5: Scout, Comet, Cabby, Bolt and Pebble.
      {"past Pebble and Cabby", 5, {}, "Car_Dune"},
      {"past Dune and Siren too", 8, {}, "Car_Box"},
      {"past every car", 15, {}, ""},
      {"an owned car is gone over", 0, {"Car_Pebble", "Car_Cabby"}, "Car_Dune"},
  };
  for (const Progress& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    PlayerPrefs::SetInt("NextCar", c.oldNextCar);
    PlayerPrefs::SetFloat("SliderFval", 0.5f);
    for (const std::string& key : c.owned) PlayerPrefs::SetInt(key, 1);
    CarryOver();
    const int step = PlayerPrefs::GetInt("NextCar");
    if (c.inLine.empty()) {
      EXPECT_EQ(step, content::ProgressCars(cars_));
    } else {
      EXPECT_EQ(keys_.at(static_cast<size_t>(step) + 1), c.inLine);
    }
    EXPECT_EQ(PlayerPrefs::GetFloat("SliderFval"), 0.5f) << "the quarters won stay";
  }
}

TEST_F(CarOrderTest, ASaveIsCarriedOverOnceAndAFreshOneIsLeftAsItIs) {
  PlayerPrefs::SetInt("MyCar", 1);  // Scout in the first order
  EXPECT_EQ(CarryOver(), (std::vector<std::string>{"MyCar"}));
  const int scout = PlayerPrefs::GetInt("MyCar");
  EXPECT_EQ(keys_.at(static_cast<size_t>(scout)), "Car_Scout");
  EXPECT_TRUE(CarryOver().empty()) << "numbers of the current order are not moved again";
  EXPECT_EQ(PlayerPrefs::GetInt("MyCar"), scout);

  Clear();
  EXPECT_TRUE(CarryOver().empty());
  EXPECT_FALSE(PlayerPrefs::HasKey("MyCar"));
  EXPECT_FALSE(PlayerPrefs::HasKey("NextCar"));
  EXPECT_EQ(PlayerPrefs::GetInt("CarOrder", -1), Current()) << "a fresh save is numbered by the current order";
}

}  // namespace
