// The new-car panel pictures the next car the player wins by progress, as the store stands
// when the panel is shown.
#include <ostream>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"

using namespace engine;

namespace {

struct OwnedCase {
  const char* name;
  std::vector<std::string> owned;  // store keys set to 1 before the game starts
  std::string shown;               // the pictured car, empty when the picture is hidden
  friend void PrintTo(const OwnedCase& c, std::ostream* os) { *os << c.name; }
};

class NextCarPanel : public GameFixture {
 protected:
  // Wins the level on screen and waits for the new-car panel.
  void WinLevel() {
    Tap("UI_TapToPlay");
    Press(Key::W);
    for (int i = 0; i < 120 && !engine_.Find("UI_SliderNextCar"); ++i) engine_.Frame();
    ASSERT_TRUE(engine_.Find("UI_SliderNextCar"));
  }
  // The car on the panel's picture; empty when the picture is not shown.
  std::string PicturedCar() const {
    GameObject* picture = engine_.Find("NextCarImage");
    if (!picture) return {};
    const auto& sprite = picture->GetComponent<Image>()->sprite;
    EXPECT_TRUE(sprite && sprite->model) << "the picture is drawn from the car's model";
    return sprite ? sprite->name : std::string("no sprite");
  }
};

class NextCarPanelOwned : public NextCarPanel, public ::testing::WithParamInterface<OwnedCase> {
  void BeforeBoot() override {
    for (const std::string& key : GetParam().owned) engine_.Store().SetInt(key, 1);
  }
};

TEST_P(NextCarPanelOwned, PicturesTheFirstProgressCarNotOwned) {
  RunSeconds(0.5);
  WinLevel();
  EXPECT_EQ(PicturedCar(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cars, NextCarPanelOwned,
                         ::testing::Values(OwnedCase{"nothing_won_yet", {}, "Pebble"},
                                           OwnedCase{"a_later_one_owned", {"Car_Dune"}, "Pebble"},
                                           OwnedCase{"two_owned", {"Car_Pebble", "Car_Dune"}, "Box"},
                                           OwnedCase{"all_owned", {"Car_Pebble", "Car_Dune", "Car_Box"}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NextCarPanel, AfterTheCarIsWonTheNextPanelShowsTheFollowingOne) {
  RunSeconds(0.5);
  WinLevel();
  EXPECT_EQ(PicturedCar(), "Pebble");
  RunSeconds(3.0);
  Tap("NextButton");
  engine_.Store().SetInt("Car_Pebble", 1);
  RunSeconds(0.5);
  WinLevel();
  EXPECT_EQ(PicturedCar(), "Dune");
}

}  // namespace
