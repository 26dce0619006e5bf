// A game left alone: at the tap-to-play prompt, on the fail screen or on the complete screen of
// level 20 for ten game minutes, the junction holds no more computer cars than it did in the
// first minute, so a phone left on a screen costs no more per frame the longer it waits.
#include <algorithm>
#include <string>

#include "engine/physics/physics.h"
#include "game/traffic/CarEnemy.h"
#include "tests/game/game_fixture.h"

using namespace engine;

namespace {

class IdleScreen : public GameFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void BeforeBoot() override { engine_.Store().SetInt("Level", 19); }

  // Every computer car in the scene, driving, standing or switched off.
  size_t ComputerCars() {
    size_t cars = 0;
    for (auto& go : engine_.ActiveScene().Objects())
      if (!go->IsDoomed() && go->GetComponent<game::CarEnemy>()) ++cars;
    return cars;
  }
  // From the prompt to the screen left open.
  void Reach(const std::string& screen) {
    if (screen == "prompt") return;
    Tap("UI_TapToPlay");
    RunSeconds(3);  // traffic on the road
    Press(screen == "fail screen" ? Key::L : Key::W);
  }
};

TEST_P(IdleScreen, HoldsNoMoreComputerCarsAfterTenMinutesThanInItsFirst) {
  RunSeconds(0.5);
  Reach(GetParam());
  size_t firstMinuteCars = 0, firstMinuteColliders = 0;
  for (int second = 10; second <= 60; second += 10) {
    RunSeconds(10);
    firstMinuteCars = std::max(firstMinuteCars, ComputerCars());
    firstMinuteColliders = std::max(firstMinuteColliders, physics_.ColliderCount());
  }
  ASSERT_GT(firstMinuteColliders, 0u);
  for (int second = 70; second <= 600; second += 10) {
    RunSeconds(10);
    SCOPED_TRACE("at " + std::to_string(second) + " s");
    // A minute's worth of traffic comes and goes; what is on the road does not keep growing.
    ASSERT_LE(ComputerCars(), firstMinuteCars + 6);
    ASSERT_LE(physics_.ColliderCount(), firstMinuteColliders + 12);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, IdleScreen, ::testing::Values("prompt", "fail screen", "complete screen"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
