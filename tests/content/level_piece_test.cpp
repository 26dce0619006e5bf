// Level pieces and the car catalogue: the shipped files load, and a wrong or missing field
// stops the load with one message naming the file, the field and what was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "content/car_catalogue.h"
#include "content/level_piece.h"

namespace fs = std::filesystem;

namespace {
const fs::path kContent = JUNCTION_CONTENT_DIR;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("junction-levels-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

nlohmann::json FirstLevel() {
  std::ifstream in(kContent / "levels" / "level_01.json");
  return nlohmann::json::parse(in);
}
}  // namespace

TEST(LevelPieceTest, TheThirtyShippedPiecesLoadAndGetHarder) {
  const auto pieces = content::LoadLevelPieces(kContent / "levels");
  ASSERT_GE(pieces.size(), 30u);
  EXPECT_EQ(pieces.front().winCount, 3);
  EXPECT_EQ(pieces.front().enemyLanes.size(), 1u);
  EXPECT_GT(pieces[29].winCount, 2 * pieces.front().winCount);
  EXPECT_EQ(pieces[29].enemyLanes.size(), 3u);
  EXPECT_LT(pieces[29].enemyLightDown, pieces.front().enemyLightDown);
  int night = 0, walkers = 0, ambulances = 0;
  // Every ten levels a chapter with its own look, as the world map's stops go.
  EXPECT_EQ(pieces[0].theme, "town");
  EXPECT_EQ(pieces[10].theme, "countryside");
  EXPECT_EQ(pieces[20].theme, "coast");
  for (auto& p : pieces) {
    night += p.night;
    walkers += !p.pedestrians.empty();
    ambulances += p.ambulance;
  }
  EXPECT_GT(night, 0);
  EXPECT_GT(walkers, 0);
  EXPECT_GT(ambulances, 0);
}

TEST(LevelPieceTest, AWrongFieldNamesFileFieldAndExpectation) {
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* message;
  } cases[] = {
      {"missing goal", [](auto& j) { j.erase("winCount"); }, "field 'winCount': expected a value, but it is missing"},
      {"goal as text", [](auto& j) { j["winCount"] = "three"; }, "field 'winCount': expected a whole number"},
      {"lane far from the junction", [](auto& j) { j["enemyLanes"][0]["z"] = 40; }, "field 'enemyLanes[0].z': expected a number from"},
      {"no lane direction", [](auto& j) { j["enemyLanes"][0]["direction"] = 0; }, "field 'enemyLanes[0].direction': expected 1 or -1"},
      {"unknown traffic", [](auto& j) { j["enemyKinds"][0] = "tank"; }, "field 'enemyKinds[0]': expected one of car"},
      {"lane running backwards", [](auto& j) { j["ownLane"]["points"][1] = {0, -90}; }, "field 'ownLane.points[1]'"},
      {"unknown look", [](auto& j) { j["theme"] = "moon"; }, "field 'theme': expected one of town, countryside, coast"},
      {"no look", [](auto& j) { j.erase("theme"); }, "field 'theme': expected a value, but it is missing"},
      {"phase bounds reversed", [](auto& j) { j["enemyLight"]["up"] = 0.5; }, "field 'enemyLight.up'"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    nlohmann::json doc = FirstLevel();
    c.spoil(doc);
    const fs::path file = dir.path / "level_01.json";
    std::ofstream(file) << doc.dump();
    try {
      content::LoadLevelPiece(file);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const content::ContentError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
  }
}

TEST(LevelPieceTest, BrokenJsonAndEmptyFolderAreClearErrors) {
  TempDir dir;
  EXPECT_THROW(content::LoadLevelPieces(dir.path), content::ContentError);
  std::ofstream(dir.path / "level_01.json") << "{ not json";
  try {
    content::LoadLevelPieces(dir.path);
    ADD_FAILURE();
  } catch (const content::ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos);
  }
}

TEST(CarCatalogueTest, ShippedCatalogueHasTheFixedOwnedCars) {
  const auto cars = content::LoadCarCatalogue(kContent / "cars.json");
  ASSERT_GE(cars.size(), 15u);
  for (int owned : {0, 11, 12, 13, 14}) EXPECT_EQ(cars[static_cast<size_t>(owned)].unlock, "owned");
}
