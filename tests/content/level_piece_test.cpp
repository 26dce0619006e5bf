// Level pieces: the shipped files load, and a wrong or missing field
// stops the load with one message naming the file, the field and what was expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "content/builders/chapter_scenery.h"
#include "content/loaders/level_piece.h"

namespace fs = std::filesystem;

namespace {
// Loads the hundred shipped level pieces and checks how they develop from level to level, then
// feeds the loader a folder holding one wrong piece, or none, and checks the message. The wrong
// pieces are made from the shipped first level by changing a parsed copy, so the cases rely on
// that level's lanes and points. Pieces are indexed from 0, so level 30 is pieces[29].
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

TEST(LevelPieceTest, TheHundredShippedPiecesLoadAndGetHarder) {
  const auto pieces = content::LoadLevelPieces(kContent / "levels");
  ASSERT_EQ(pieces.size(), 100u);
  EXPECT_EQ(pieces.front().winCount, 3);
  EXPECT_EQ(pieces.front().enemyLanes.size(), 1u);
  EXPECT_GT(pieces[29].winCount, 2 * pieces.front().winCount);
  EXPECT_EQ(pieces[29].enemyLanes.size(), 3u);
  EXPECT_LT(pieces[13].enemyLightDown, pieces.front().enemyLightDown) << "the first climb's phases shorten";
  // Written as level number minus one, so the levels compared are 94 and 85.
  EXPECT_LT(pieces[94 - 1].waveUp, pieces[85 - 1].waveUp) << "the last chapter's waves come closer together";
  int night = 0, walkers = 0, ambulances = 0;
  // Every ten levels a chapter with its own look, as the world map's stops go.
  EXPECT_EQ(pieces[0].theme, "town");
  EXPECT_EQ(pieces[10].theme, "countryside");
  EXPECT_EQ(pieces[20].theme, "coast");
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].theme, content::ChapterTheme(static_cast<int>(i))) << "level " << i + 1;
  // Walkers on the cross road walk streets of their own: a car never follows one into the junction.
  int streets = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& kinds = pieces[i].enemyKinds;
    // This flag is for one piece and hides the outer count of the same name, which is filled
    // further down from the pedestrians. If a piece has one stickman on its cross road, all its
    // kinds must be stickmen.
    const bool walkers = std::find(kinds.begin(), kinds.end(), "stickman") != kinds.end();
    streets += walkers;
    if (walkers) {
      EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "stickman"), static_cast<long>(kinds.size())) << "level " << i + 1;
    }
  }
  // Without at least one such piece the check in the loop would never have run.
  EXPECT_GT(streets, 0);
  for (auto& p : pieces) {
    night += p.night;
    walkers += !p.pedestrians.empty();
    ambulances += p.ambulance;
  }
  EXPECT_GT(night, 0);
  EXPECT_GT(walkers, 0);
  EXPECT_GT(ambulances, 0);
  // Later pieces with a second cross road: its lanes join the first road's, measured from the junction.
  const auto second = std::find_if(pieces.begin(), pieces.end(), [](auto& p) { return p.secondRoad.has_value(); });
  // Ends the test if no piece has a second road, since the lines below dereference the iterator.
  ASSERT_NE(second, pieces.end());
  EXPECT_GT(second - pieces.begin(), 10);
  // Lanes of the second road are written relative to it, from -6 to 6. On a road at z 20, a lane
  // at -6 must load as 14, above the bound of 13; left unconverted, even a lane at 6 would fall
  // short.
  EXPECT_GT(second->enemyLanes.back().z, *second->secondRoad - 7);
  EXPECT_GT(second->StarsZ(), *second->secondRoad);
}

TEST(LevelPieceTest, AWrongPieceNamesFileFieldAndExpectation) {
  struct Case {
    const char* what;
    // Empty in the cases that set text or noFile, so it may be called only when neither is set.
    std::function<void(nlohmann::json&)> spoil;
    const char* message;
    const char* text = nullptr;  // written instead of the spoiled first level
    bool noFile = false;         // the folder stays empty
  } cases[] = {
      {"missing goal", [](auto& j) { j.erase("winCount"); }, "field 'winCount': expected a value, but it is missing"},
      {"goal as text", [](auto& j) { j["winCount"] = "three"; }, "field 'winCount': expected a whole number"},
      {"lane far from the junction", [](auto& j) { j["enemyLanes"][0]["z"] = 40; }, "field 'enemyLanes[0].z': expected a number from"},
      {"no lane direction", [](auto& j) { j["enemyLanes"][0]["direction"] = 0; }, "field 'enemyLanes[0].direction': expected 1 or -1"},
      {"unknown traffic", [](auto& j) { j["enemyKinds"][0] = "tank"; }, "field 'enemyKinds[0]': expected one of car"},
      {"lane running backwards", [](auto& j) { j["ownLane"]["points"][1] = {0, -90}; }, "field 'ownLane.points[1]'"},
      {"unknown look", [](auto& j) { j["theme"] = "moon"; }, "field 'theme': expected one of town, countryside, coast, desert, snow, city"},
      {"no look", [](auto& j) { j.erase("theme"); }, "field 'theme': expected a value, but it is missing"},
      {"phase bounds reversed", [](auto& j) { j["enemyLight"]["up"] = 0.5; }, "field 'enemyLight.up'"},
      {"second road on the first",
       [](auto& j) { j["secondRoad"] = {{"z", 6}, {"lanes", {{{"z", 0}, {"direction", 1}}}}}; },
       "field 'secondRoad.z': expected a number from 20 to 24"},
      {"second road without lanes", [](auto& j) { j["secondRoad"] = {{"z", 20}, {"lanes", nlohmann::json::array()}}; },
       "field 'secondRoad.lanes': expected"},
      {"second road lane off its road",
       [](auto& j) { j["secondRoad"] = {{"z", 20}, {"lanes", {{{"z", 9}, {"direction", 1}}}}}; },
       "field 'secondRoad.lanes[0].z': expected a number from -6 to 6"},
      {"own lane ending before the second road's counter",
       [](auto& j) {
         // With the second road at z 24 the counter is at z 36, so the lane has to reach z 56.
         // Moving this point to 50 leaves it short.
         j["ownLane"]["points"][4] = {0, 50};
         j["secondRoad"] = {{"z", 24}, {"lanes", {{{"z", 0}, {"direction", 1}}}}};
       },
       "field 'ownLane.points': expected a lane that starts at least 20 units before the stop line and ends 20 past the counter (z 36)"},
      {"coin in the own cars' queue", [](auto& j) { j["coins"] = {{0, 20}, {0, -22}}; },
       "field 'coins[1]': expected a coin past the stop line (z above -8): the own cars queue on the lane before it"},
      {"coin on a cross lane", [](auto& j) { j["coins"] = {{0, 1.5}}; },
       "field 'coins[0]': expected a coin off the cross lanes (at least 2.5 from enemyLanes[0], which runs at z 0)"},
      {"coin on a second road's lane",
       [](auto& j) {
         // The second lane runs at 20 + 3 = 23, only 1 from the coin at z 24, where 2.5 is
         // required. The first runs at 17.5 and is far enough away, so the message must name
         // lanes[1].
         j["secondRoad"] = {{"z", 20}, {"lanes", {{{"z", -2.5}, {"direction", -1}}, {{"z", 3}, {"direction", 1}}}}};
         j["coins"] = {{0, 24}};
       },
       "field 'coins[0]': expected a coin off the cross lanes (at least 2.5 from secondRoad.lanes[1], which runs at z 23)"},
      {"broken JSON", nullptr, ": not valid JSON", "{ not json"},
      {"no piece at all", nullptr, ": no level pieces (level_NN.json) found", nullptr, true},
  };
  TempDir dir;
  const fs::path file = dir.path / "level_01.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's piece, so the folder is really empty for the case without a file.
    // Removing a file that is not there is no error, which covers the first round.
    fs::remove(file);
    if (c.text) {
      std::ofstream(file) << c.text;
    } else if (!c.noFile) {
      nlohmann::json doc = FirstLevel();
      c.spoil(doc);
      std::ofstream(file) << doc.dump();
    }
    try {
      content::LoadLevelPieces(dir.path);
      ADD_FAILURE() << "loaded";
    } catch (const content::ContentError& e) {
      const std::string message = e.what();
      // With no piece to blame, the message starts with the folder's path instead of the file's.
      EXPECT_EQ(message.rfind((c.noFile ? dir.path : file).string() + ":", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}
