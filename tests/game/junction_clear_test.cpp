// Every shipped level with walkers, played headless on a few seeds: no computer car (nor a walker of
// a street of walkers) ever stands still inside the junction, between its stop line and the far
// one, while the level is played. One held there under its own red light would stand in the own
// cars' way where the player can neither cross it nor tell why.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "content/loaders/level_piece.h"
#include "game/flow/GameManager.h"
#include "game/traffic/CarEnemy.h"
#include "platform/spline.h"
#include "tests/game/game_fixture.h"
#include "tools/autoplay.h"

using namespace engine;

namespace {
struct Play {
  int level;  // the title number
  unsigned seed;
};

// The levels with walkers on the own lane or a street of walkers, and level 14, each on three seeds.
std::vector<Play> PlaysWithWalkers() {
  const auto pieces = content::LoadLevelPieces(std::filesystem::path(JUNCTION_CONTENT_DIR) / "levels");
  std::vector<Play> plays;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& kinds = pieces[i].enemyKinds;
    const bool street = std::find(kinds.begin(), kinds.end(), "stickman") != kinds.end();
    const int level = static_cast<int>(i) + 1;
    if (street || !pieces[i].pedestrians.empty() || level == 14)
      for (unsigned seed : {1u, 2u, 3u}) plays.push_back({level, seed});
  }
  return plays;
}

// How far past its own stop line a computer car may stand: the nose of one halted at the line.
constexpr float kHaltedAtTheLine = 1.0f;
}  // namespace

class JunctionClear : public GameFixture, public ::testing::WithParamInterface<Play> {
 protected:
  JunctionClear() : GameFixture(GetParam().seed), quiet_(std::tmpfile()), bot_(1, quiet_, content::Autoplay::Style::Careful) {}
  ~JunctionClear() override { std::fclose(quiet_); }
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam().level - 1); }
  void SetUp() override {
    GameFixture::SetUp();
    engine_.AddSubsystem(&bot_);
  }
  void TearDown() override { engine_.RemoveSubsystem(&bot_); }

  // Where a computer car stands that it should not: "x 2.5 (3.1 past its line) at 12.4 s", or empty.
  std::string StandingInside() {
    for (auto& go : engine_.ActiveScene().Objects()) {
      if (!go->ActiveInHierarchy() || go->IsDoomed()) continue;
      auto* enemy = go->GetComponent<game::CarEnemy>();
      SplineFollower* follower = enemy ? enemy->follow.Get() : nullptr;
      if (!follower || (follower->follow && follower->followSpeed > 0)) continue;
      const Vec3 p = go->GetTransform().Position(), forward = go->GetTransform().Forward();
      const float along = p.x * (forward.x >= 0 ? 1.0f : -1.0f);  // negative before the own lane
      float halfLength = 0.5f;  // a walker
      if (auto* model = enemy->modelEnemy.Get())
        if (auto* body = model->GetTransform().Find("body"))
          if (auto* box = body->GetGameObject().GetComponent<BoxCollider>()) halfLength = box->size.z * 0.5f;
      const float pastLine = along + halfLength + content::Junction::kEnemyStopX;
      if (pastLine > kHaltedAtTheLine && along - halfLength < content::Junction::kEnemyStopX) {
        char where[128];
        std::snprintf(where, sizeof where, "%s at x %.1f (%.1f past its line) at %.1f s", go->Name().c_str(), p.x,
                      pastLine, engine_.GameTime());
        return where;
      }
    }
    return "";
  }

  std::FILE* quiet_;
  content::Autoplay bot_;
};

TEST_P(JunctionClear, NoComputerCarStandsInsideTheJunction) {
  std::vector<std::string> standing;
  bool played = false;
  for (int frame = 0; frame < 60 * 180 && bot_.Attempts().empty(); ++frame) {
    engine_.Frame();
    // Before a tenth level's play the bot looks in at the world map, where no level is played.
    if (!game::GameManager::HasInstance() || !game::GameManager::Instance()->IsPlayGame) continue;
    played = true;
    if (std::string where = StandingInside(); !where.empty() && standing.size() < 5) standing.push_back(where);
  }
  ASSERT_TRUE(played) << "the level never started";
  ASSERT_EQ(bot_.Attempts().size(), 1u) << "the play never ended";
  EXPECT_EQ(bot_.Attempts()[0].level, GetParam().level);
  EXPECT_TRUE(standing.empty()) << ::testing::PrintToString(standing);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, JunctionClear, ::testing::ValuesIn(PlaysWithWalkers()),
                         [](const ::testing::TestParamInfo<Play>& info) {
                           return "level_" + std::to_string(info.param.level) + "_seed_" + std::to_string(info.param.seed);
                         });
