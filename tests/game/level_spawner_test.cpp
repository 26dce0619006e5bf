// The level builder: one piece per level index, random past the list, theme by progress.
#include <gtest/gtest.h>

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelSpawner.h"

using namespace engine;

namespace {
// Builds a small scene by hand, with an event manager, the level data, a parent for the pieces,
// and a spawner given 20 named pieces and 8 themes, then runs one frame so that the spawner
// starts. The tests set a level number, raise the prepare event and look at the piece under the
// parent and at the theme drawn. The raw pointers here point into the engine's objects.
struct SpawnerTest : ::testing::Test {
  SpawnerTest() {
    Debug::SetEcho(false);
    CreateObject("EventManager")->AddComponent<game::EventManager>();
    GameObject* state = CreateObject("GameManager");
    data = state->AddComponent<game::LevelData>();
    auto* gm = state->AddComponent<game::GameManager>();
    gm->datas = Ref<game::LevelData>(data);
    garbage = CreateObject("Garbage");
    spawner = CreateObject("LevelSpawner")->AddComponent<game::LevelSpawner>();
    spawner->Garbage = Ref<Transform>(&garbage->GetTransform());
    for (int i = 0; i < 20; ++i)
      spawner->LevelChunks.push_back(std::make_shared<Template>("Piece " + std::to_string(i), [](GameObject&) {}));
    spawner->matGround = std::make_shared<Material>("Ground");
    for (int i = 0; i < 8; ++i) {
      spawner->Skybox.push_back(std::make_shared<Material>("Sky" + std::to_string(i)));
      spawner->groundColor.push_back(Color(i / 10.0f, 0, 0, 1));
    }
    engine.Frame();  // the spawner's start prepares once
  }
  ~SpawnerTest() override { Debug::SetEcho(true); }
  // The frame between the event and the count lets the old piece go, so the sole child is the new
  // one.
  std::string Prepare(int level) {
    data->LevelNumber = level;
    game::EventManager::Instance()->PrepareLevel();
    engine.Frame();
    EXPECT_EQ(garbage->GetTransform().ChildCount(), 1) << "one piece at a time";
    return garbage->GetTransform().GetChild(0)->GetGameObject().Name();
  }
  Engine engine;
  game::LevelData* data;
  GameObject* garbage;
  game::LevelSpawner* spawner;
};
}  // namespace

TEST_F(SpawnerTest, PiecesByLevelIndexThenRandomPastTheList) {
  EXPECT_EQ(Prepare(19), "Piece 19");
  bool varied = false;
  const std::string first = Prepare(20);
  // A random draw may repeat, so one different name among 20 more is enough.
  for (int i = 0; i < 20; ++i) varied |= Prepare(20) != first;
  EXPECT_TRUE(varied) << "past the list every preparation draws again";
}

TEST_F(SpawnerTest, ThemesFromEarlyRangeUntilLevelThirty) {
  for (int i = 0; i < 40; ++i) {
    // Themes are random inside a range, so both sides of the switch are drawn 40 times: level 29
    // stays in 0 to 3, level 30 in 4 to 7.
    Prepare(29);
    EXPECT_GE(spawner->randomTheme, 0);
    EXPECT_LE(spawner->randomTheme, 3);
    Prepare(30);
    EXPECT_GE(spawner->randomTheme, 4);
    EXPECT_LE(spawner->randomTheme, 7);
    const Color tint = spawner->groundColor[static_cast<size_t>(spawner->randomTheme)];
    EXPECT_EQ(spawner->matGround->GetColor("_HeightFogColor"), tint);
    EXPECT_EQ(RenderSettings::FogColor(), tint);
    EXPECT_EQ(RenderSettings::Skybox(), spawner->Skybox[static_cast<size_t>(spawner->randomTheme)]);
  }
}

TEST_F(SpawnerTest, TwoPreparationsInARowLeaveOnePieceAndInactiveOnesGoToo) {
  // Switches off the piece made at start-up, which clearing must still find.
  garbage->GetTransform().GetChild(0)->GetGameObject().SetActive(false);
  data->LevelNumber = 3;
  game::EventManager::Instance()->PrepareLevel();
  // Both events fall in one frame, so the second must also remove what the first has just made.
  game::EventManager::Instance()->PrepareLevel();
  engine.Frame();
  ASSERT_EQ(garbage->GetTransform().ChildCount(), 1);
  EXPECT_EQ(garbage->GetTransform().GetChild(0)->GetGameObject().Name(), "Piece 3");
}
