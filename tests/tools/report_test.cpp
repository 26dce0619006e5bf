// The difficulty report over hand-made plays: what it counts as a win, its win rate, and what it
// says failed each play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/report.h"

namespace {

using Play = content::Autoplay::Attempt;

Play Won(int crossed) { return {.level = 1, .completed = true, .crossed = crossed, .seconds = 20, .failedBy = ""}; }
// An empty `by` stands for a play whose cause was not seen; the table expects it to be counted
// under "other".
Play Failed(int crossed, const std::string& by) {
  return {.level = 1, .completed = false, .crossed = crossed, .seconds = 9, .failedBy = by};
}

struct Case {
  const char* story;
  std::vector<Play> plays;
  int wins;
  double winRate;
  // Each failed play falls under one cause, so in every row these three add up to the plays less
  // the wins: 4 - 1 = 3 in the last row, whose win rate is 1 / 4 = 0.25.
  int byComputerCar, byWalker, byOther;
};

TEST(DifficultyReport, CountsWinsWinRateAndFailuresByCause) {
  const Case cases[] = {
      {"a win", {Won(4)}, 1, 1.0, 0, 0, 0},
      {"a failure by a computer car after crossings", {Failed(3, "computer car")}, 0, 0.0, 1, 0, 0},
      {"a failure by a walker", {Failed(0, "walker")}, 0, 0.0, 0, 1, 0},
      {"a failure with no cause seen", {Failed(1, "")}, 0, 0.0, 0, 0, 1},
      {"all four on one level",
       {Won(4), Failed(3, "computer car"), Failed(0, "walker"), Failed(1, "")},
       1, 0.25, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.story);
    const nlohmann::json data = report::Gather({{1, c.plays}}, 1, 1.0);
    // Fatal, since element 0 is read next; a failure here also ends the test before the remaining
    // rows run.
    ASSERT_EQ(data["perLevel"].size(), 1u);
    const nlohmann::json& level = data["perLevel"][0];
    EXPECT_EQ(level["plays"], c.plays.size());
    EXPECT_EQ(level["wins"], c.wins);
    EXPECT_DOUBLE_EQ(level["winRate"].get<double>(), c.winRate);
    // `level` is const, and the const operator[] of nlohmann::json needs the key to exist, so a
    // cause must be present even when its count is 0.
    EXPECT_EQ(level["failedBy"]["computer car"], c.byComputerCar);
    EXPECT_EQ(level["failedBy"]["walker"], c.byWalker);
    EXPECT_EQ(level["failedBy"]["other"], c.byOther);
  }
}

}  // namespace
