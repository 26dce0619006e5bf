// The world map, reached from the game scene through the engine's asynchronous load as the
// main menu's map button does it: where the car parks for a saved level, when the play button
// slides in, and that the play button brings back the game with the progress intact.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/MapManager.h"
#include "tests/game/game_fixture.h"
#include "tests/game/road_bends.h"

using namespace engine;

namespace {

struct Saved {
  int level = 0;
  int coins = 0;
  int car = 0;
};

class MapFixture : public GameFixture {
 protected:
  void BeforeBoot() override {
    KeyValueStore& store = engine_.Store();
    store.SetInt("Level", saved.level);
    store.SetInt("Coin", saved.coins);
    store.SetInt("MyCar", saved.car);
    store.SetInt("SelectCar", saved.car);
  }
  // From the game scene to the map, frame by frame as a player sees it.
  void OpenMap() {
    RunSeconds(0.2);
    engine_.LoadSceneAsync(2);
    for (int i = 0; i < 10 && engine_.ActiveScene().Name() != "Map"; ++i) engine_.Frame();
    ASSERT_EQ(engine_.ActiveScene().Name(), "Map");
    engine_.Frame();  // the map's first frame: its components start
  }
  game::MapManager& Map() { return *engine_.Find("MapManager")->GetComponent<game::MapManager>(); }
  Vec3 Where(const std::string& name) { return engine_.Find(name)->GetTransform().Position(); }
  Vec2 OnScreen(const std::string& name) { return UIFrame::Of(*engine_.Find(name)).origin; }
  // Names of the car models shown on the map's car.
  std::vector<std::string> ShownSkins() {
    std::vector<std::string> shown;
    for (Transform* child : engine_.Find("carPos")->GetTransform().Children())
      if (child->GetGameObject().ActiveSelf()) shown.push_back(child->GetGameObject().Name());
    return shown;
  }

  Saved saved;
};

struct LocationCase {
  int level;
  int location;
};

class MapLocations : public MapFixture, public ::testing::WithParamInterface<LocationCase> {
 protected:
  void BeforeBoot() override {
    saved.level = GetParam().level;
    MapFixture::BeforeBoot();
  }
};

TEST_P(MapLocations, TheCarParksTheMarkerFloatsAndTheCameraLooksAtTheSavedLevelsStop) {
  const int expected = GetParam().location;
  OpenMap();
  RunSeconds(0.5);
  game::MapManager& map = Map();
  ASSERT_EQ(map.LevelAttachmentCarTr.size(), 12u) << "one stop per ten levels and the one beyond level 100";
  EXPECT_EQ(map.maxInt, expected);
  const auto parking = static_cast<size_t>(expected);
  EXPECT_LT(glm::length(Where("carPos") - map.LevelAttachmentCarTr[parking]->Position()), 1e-3f);
  EXPECT_GT(glm::dot(engine_.Find("carPos")->GetTransform().Forward(), map.LevelAttachmentCarTr[parking]->Forward()), 0.999f);
  EXPECT_LT(glm::length(Where("LocationIcon") - map.LevelAttachmentTr[parking]->Position()), 1e-3f);
  EXPECT_EQ(game::PlayerCameraController::Instance()->CameraTarget.Get(), map.cameraTargerList[parking].Get());
  EXPECT_EQ(engine_.Find("LevelTxt")->GetComponent<Text>()->text, "Level " + std::to_string(GetParam().level + 1)) << "as the game titles it";
}

INSTANTIATE_TEST_SUITE_P(SavedLevels, MapLocations,
                         ::testing::Values(LocationCase{0, 0}, LocationCase{1, 1}, LocationCase{10, 1},
                                           LocationCase{11, 2}, LocationCase{100, 10}, LocationCase{250, 11}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

bool Overlap(const RectTransform::Rect& a, const RectTransform::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Once the play button rests, the current stop's label shows whole on the screen, and no label
// covers the play button, the level caption or another label.
TEST_P(MapLocations, TheCurrentStopsLabelShowsClearOfTheButtonTheCaptionAndTheOtherLabels) {
  OpenMap();
  RunSeconds(2);
  const std::string current = "StopLabel" + std::to_string(GetParam().location);
  ASSERT_TRUE(engine_.Find(current)->ActiveInHierarchy()) << current;
  std::vector<std::pair<std::string, RectTransform::Rect>> shown;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "StopLabel" + std::to_string(i);
    if (GameObject* label = engine_.Find(name); label && label->ActiveInHierarchy()) shown.emplace_back(name, UIFrame::Of(*label).CanvasRect());
  }
  const RectTransform::Rect mine = UIFrame::Of(*engine_.Find(current)).CanvasRect();
  EXPECT_TRUE(mine.x >= 0 && mine.x + mine.width <= 1080 && mine.y >= 0 && mine.y + mine.height <= 1920) << "whole on the screen";
  for (size_t i = 0; i < shown.size(); ++i) {
    for (const char* ui : {"playButton", "LevelPanel"})
      EXPECT_FALSE(Overlap(shown[i].second, UIFrame::Of(*engine_.Find(ui)).CanvasRect())) << shown[i].first << " over " << ui;
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_FALSE(Overlap(shown[i].second, shown[j].second)) << shown[i].first << " over " << shown[j].first;
  }
}

// A player on level 23 with 450 coins who drives car 4.
class MapScenario : public MapFixture {
 protected:
  MapScenario() { saved = {23, 450, 4}; }
};

TEST_F(MapScenario, ThePlayButtonSlidesInOnlyOnceTheCarHasArrived) {
  OpenMap();
  const Vec2 waiting = OnScreen("NextUIPreviusPosition");
  const Vec3 parking = Map().LevelAttachmentCarTr[static_cast<size_t>(Map().maxInt)]->Position();
  int arrivedFrame = -1, slidFrame = -1;
  for (int frame = 0; frame < 90; ++frame) {
    if (arrivedFrame < 0 && glm::length(Where("carPos") - parking) < 1e-3f) arrivedFrame = frame;
    if (slidFrame < 0 && glm::length(OnScreen("playButton") - waiting) > 0.5f) slidFrame = frame;
    engine_.Frame();
  }
  ASSERT_GE(arrivedFrame, 0);
  ASSERT_GE(slidFrame, 0);
  EXPECT_GE(slidFrame, arrivedFrame) << "the button waits for the car";
  EXPECT_NEAR(arrivedFrame / 60.0, 0.2, 2.5 / 60);
  RunSeconds(0.5);
  EXPECT_LT(glm::length(OnScreen("playButton") - OnScreen("NextUIPosition")), 0.5f) << "it rests on screen after its second";
}

// Every stop is labelled with what it stands for: the start, the ten chapters' level ranges, and
// the stop past the hundredth level. The trace names each label and its words.
TEST_F(MapScenario, EachStopIsLabelledWithItsLevelRange) {
  OpenMap();
  std::map<std::string, std::string> labels;
  for (const auto& line : trace_)
    if (line["kind"] == "ui" && line.contains("text") && line["object"].get<std::string>().rfind("StopLabelText", 0) == 0)
      labels[line["object"]] = line["text"];
  const std::map<std::string, std::string> expected = {
      {"StopLabelText0", "START"},  {"StopLabelText1", "1-10"},   {"StopLabelText2", "11-20"},
      {"StopLabelText3", "21-30"},  {"StopLabelText4", "31-40"},  {"StopLabelText5", "41-50"},
      {"StopLabelText6", "51-60"},  {"StopLabelText7", "61-70"},  {"StopLabelText8", "71-80"},
      {"StopLabelText9", "81-90"},  {"StopLabelText10", "91-100"}, {"StopLabelText11", "100+"}};
  EXPECT_EQ(labels, expected);
}

// The island's road turns a little at every piece: the pieces meet in mitred corners, so the
// asphalt just inside its edge, all round the outside of every bend, is covered with no notch.
TEST_F(MapScenario, TheRoadHasNoNotchOnTheOutsideOfABend) {
  OpenMap();
  std::vector<GameObject*> pieces;
  for (const auto& go : engine_.ActiveScene().Objects())
    if (go->Name() == "Asphalt") pieces.push_back(go.get());
  ASSERT_GT(pieces.size(), 20u);
  const float width = pieces.front()->GetComponent<ShapeRenderer>()->size.x;
  auto covered = [&](Vec3 p) {
    for (GameObject* piece : pieces)
      if (road_test::OnStretch(*piece, p)) return true;
    return false;
  };
  const int bends = road_test::ForEachPointOutsideABend(pieces, width, [&](Vec3 p, Vec3 bend) {
    EXPECT_TRUE(covered(p)) << "the road has a notch at (" << p.x << ", " << p.z << "), on the outside of the bend at ("
                            << bend.x << ", " << bend.z << ")";
  });
  EXPECT_GT(bends, 20) << "the island's road winds";
}

TEST_F(MapScenario, PlayBringsBackTheGameAndARoundTripKeepsLevelCoinsAndCar) {
  OpenMap();
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{"Skin_4"});
  RunSeconds(1.5);
  auto* play = engine_.Find("playButton")->GetComponent<Button>();
  bool fadingWhileLoading = false;
  play->onClick.AddListener([&] {
    const auto& fired = engine_.Find("blackSceneAnim")->GetComponent<Animator>()->Fired();
    fadingWhileLoading = !fired.empty() && fired.back() == "Black" && engine_.Find("loading") && !engine_.Find("playButton");
  });
  Tap("playButton");
  EXPECT_TRUE(fadingWhileLoading) << "the screen fades and the loading sign shows as the button goes";
  ASSERT_EQ(engine_.ActiveScene().Name(), "Game");

  RunSeconds(0.5);
  const game::LevelData& data = *game::GameManager::Instance()->datas.Get();
  EXPECT_EQ(data.LevelNumber, 23);
  EXPECT_EQ(data.Coin, 450);
  EXPECT_EQ(data.MyCar, 4);
  EXPECT_EQ(data.SelectedCar, 4);
  EXPECT_EQ(engine_.Find("LevelText")->GetComponent<Text>()->text, "LEVEL 24");

  OpenMap();
  RunSeconds(0.3);
  EXPECT_EQ(engine_.Find("LevelTxt")->GetComponent<Text>()->text, "Level 24") << "the game's own LEVEL 24";
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{"Skin_4"});
}

// The car on the map shows the model read when the map opened, whatever is chosen later; a car
// number it has no model for keeps the default car.
class MapCarSkins : public MapFixture, public ::testing::WithParamInterface<std::pair<int, const char*>> {
 protected:
  void BeforeBoot() override {
    saved.car = GetParam().first;
    MapFixture::BeforeBoot();
  }
};

TEST_P(MapCarSkins, ShowsTheStoredCarOnly) {
  OpenMap();
  RunSeconds(0.1);
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{GetParam().second});
  engine_.Store().SetInt("MyCar", 7);
  game::EventManager::Instance()->SelectedUITAPTAP();
  EXPECT_EQ(ShownSkins(), std::vector<std::string>{GetParam().second}) << "read once, when the map opened";
}

INSTANTIATE_TEST_SUITE_P(StoredCars, MapCarSkins,
                         ::testing::Values(std::pair{0, "Skin_0"}, std::pair{4, "Skin_4"}, std::pair{99, "Skin_0"}),
                         [](const auto& info) { return "Car" + std::to_string(info.param.first); });

}  // namespace
