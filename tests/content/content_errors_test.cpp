// Damaged content files, as a modder's slip or a bad copy leaves them: the loaders read numbers
// before narrowing them and keep every coordinate on the junction's ground, and the game refuses
// to start on any fault with one line that names the file and the field, and a non-zero status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "adlayer/DawnlineSettings.h"
#include "content/loaders/car_catalogue.h"
#include "content/loaders/level_piece.h"
#include "sdk/test_ad_network.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Damages content in two ways and checks the message that results. The ContentBounds tests change
// JSON in memory and hand it straight to the parsers, mostly with numbers that would look valid
// once cut down to a smaller type. The DamagedContentRun tests copy the content folder, damage one
// thing in it and start the real game binary on the copy, then read its exit status and stderr.
// Their expected positions and replaced snippets depend on the exact layout of the shipped files,
// so reformatting those files means updating the cases.
const fs::path kContent = JUNCTION_CONTENT_DIR;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// text, not as an error.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the text is complete on disk before
// anything reads it.
void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A level file's text with one field replaced by `raw` JSON, written as it would be by hand.
std::string LevelWith(const std::string& pointer, const std::string& raw) {
  json doc = json::parse(ReadText(kContent / "levels" / "level_01.json"));
  // A placeholder goes in first because a value such as 1e400 cannot be held in the document, only
  // written as text. A pointer to an absent field adds it, which is how the misspelled names get
  // in.
  doc[json::json_pointer(pointer)] = "@@";
  // Two-space indentation puts each field on its own line and fixes the columns: after two spaces,
  // "winCount" in quotes, a colon and a space, the value starts at column 15, where the 1e400 case
  // expects its error.
  std::string text = doc.dump(2);
  text.replace(text.find("\"@@\""), 4, raw);
  return text;
}

// Turns the outcome into a text that can be compared. A load that succeeds gives "(loaded)", which
// matches no expected message; an exception of another type passes through and fails the test.
std::string MessageOf(const std::function<void()>& load) {
  try {
    load();
  } catch (const engine::ContentError& e) {
    return e.what();
  }
  return "(loaded)";
}

// ---- the loaders: values that narrowing or unbounded ranges used to let through ------------------

struct BoundsCase {
  const char* name;
  // A JSON pointer to the field and the text to put there. Both are empty in the one case that
  // removes winCount instead.
  std::string pointer, raw;
  const char* message;
};

// The big integers are chosen to wrap into range: 4294967297 is 2^32 + 1 and would become a goal
// of 1, and 18446744073709551615 would become the valid direction -1. 1e39 fits a double but not a
// float. The range check must therefore see the number as it was read.
TEST(ContentBounds, LevelValuesAreCheckedBeforeNarrowingAndStayOnTheGround) {
  const BoundsCase cases[] = {
      {"goal_past_32_bits", "/winCount", "4294967297", "field 'winCount': expected a whole number from 1 to 50, not 4294967297"},
      {"direction_of_2_64_minus_1", "/enemyLanes/0/direction", "18446744073709551615",
       "field 'enemyLanes[0].direction': expected 1 or -1, not 18446744073709551615"},
      {"lane_point_past_the_ground", "/ownLane/points/0/0", "2147483648",
       "field 'ownLane.points[0][0]': expected a number from -130 to 130, not 2147483648"},
      {"coin_at_1e308", "/coins/0/1", "1e308", "field 'coins[0][1]': expected a number from -130 to 130, not 1e+308"},
      {"duration_too_large_for_a_float", "/enemyWaves/first", "1e39", "field 'enemyWaves.first': expected a number from 0 to 60, not 1e+39"},
      {"speed_up_as_text", "/speedUps", "[\"fast\"]", "field 'speedUps[0]': expected a number from -75 to -15, not \"fast\""},
      {"typo_in_a_field_name", "/barier", "true", "field 'barier' is not known (expected one of title,"},
      {"typo_inside_a_lane", "/enemyLanes/0/dir", "1", "field 'enemyLanes[0].dir' is not known"},
      {"missing_goal", "", "", "field 'winCount': expected a value, but it is missing"},
      {"number_beyond_a_double", "/winCount", "1e400", "column 15: the number 1e400 is too large"},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    if (c.pointer.empty()) {
      json doc = json::parse(ReadText(kContent / "levels" / "level_01.json"));
      doc.erase("winCount");
      text = doc.dump(2);
    } else {
      text = LevelWith(c.pointer, c.raw);
    }
    const std::string message = MessageOf([&] { content::ParseLevelPiece(text, "level_01.json"); });
    EXPECT_EQ(message.rfind("level_01.json: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

TEST(ContentBounds, ALaneThatWindsAcrossTheGroundIsTooLongToEverEnd) {
  json doc = json::parse(ReadText(kContent / "levels" / "level_01.json"));
  json points = json::array();
  // The points swing between x -120 and 120 while z climbs from -120 to 112, so each one is on the
  // ground and none runs backwards. Only the length is wrong: 29 stretches of about 240 units make
  // nearly 7000, against a limit of 400.
  for (int i = 0; i < 30; ++i) points.push_back({i % 2 ? 120 : -120, -120 + i * 8});
  doc["ownLane"]["points"] = points;
  const std::string message = MessageOf([&] { content::ParseLevelPiece(doc.dump(), "level_01.json"); });
  EXPECT_NE(message.find("field 'ownLane.points': expected a lane at most 400 units long"), std::string::npos) << message;
}

// Cut to 32 bits, these integers would pass: 4294967297 becomes banner position 1, 4294967360
// becomes size 64 and 4294967296 becomes seed 0. The records are read without a file, so the
// messages begin with the field.
TEST(ContentBounds, SettingsRecordsCheckNumbersBeforeNarrowing) {
  Corvane::AdSettings ad;
  EXPECT_EQ(MessageOf([&] { from_json(json::parse(R"({"bannerPosition": 4294967297})"), ad); }),
            "adSettings.bannerPosition: expected a banner position from 0 to 8, not 4294967297");
  EXPECT_EQ(MessageOf([&] { from_json(json::parse(R"({"audioAdLogoSize": 4294967360})"), ad); }),
            "adSettings.audioAdLogoSize: expected a whole number from 1 to 2048, not 4294967360");
  sdk::TestAdNetworkSettings network;
  EXPECT_EQ(MessageOf([&] { from_json(json::parse(R"({"seed": 4294967296})"), network); }),
            "seed: expected a whole number from 0 to 4294967295, not 4294967296");
  EXPECT_EQ(MessageOf([&] { from_json(json::parse(R"({"loadLatency": 1e300})"), network); }),
            "loadLatency: expected a number from 0 to 3600, not 1e+300");
  EXPECT_EQ(MessageOf([&] { from_json(json::parse(R"({"fillrate": 1})"), network); }).rfind("fillrate is not known", 0), 0u);
}

TEST(ContentBounds, CarPricesAndColoursAreBounded) {
  json doc = json::parse(ReadText(kContent / "cars.json"));
  doc[1]["price"] = 4294967297ull;
  EXPECT_NE(MessageOf([&] { content::ParseCarCatalogue(doc.dump(), "cars.json"); })
                .find("cars.json: field '[1].price': expected a whole number from 0 to 1000000, not 4294967297"),
            std::string::npos);
  doc = json::parse(ReadText(kContent / "cars.json"));
  doc[2]["color"][0] = 1e308;
  EXPECT_NE(MessageOf([&] { content::ParseCarCatalogue(doc.dump(), "cars.json"); })
                .find("field '[2].color[0]': expected a number from 0 to 1, not 1e+308"),
            std::string::npos);
}

// ---- the game on a damaged copy of its content ---------------------------------------------------

class DamagedContentRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name give each test its own folder, even when several run at once.
    // It is cleared first in case an earlier process with the same id left files behind.
    dir_ = fs::temp_directory_path() / ("junction-content-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fresh copy of the shipped content, for one case to damage.
  fs::path FreshContent() {
    const fs::path copy = dir_ / "content";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(kContent / "levels", copy / "levels");
    fs::copy(kContent / "resources", copy / "resources");
    fs::copy_file(kContent / "cars.json", copy / "cars.json");
    fs::copy_file(kContent / "car_orders.json", copy / "car_orders.json");
    return copy;
  }

  struct Run {
    int status = -1;
    std::string firstLine, err;
  };
  // Runs the game through the shell with the content folder set for that one command, then reads
  // stderr back from a file. The single quotes keep paths with spaces whole. The data folder lies
  // beside the content copy, so it stays from one case to the next within a test.
  Run Start(const fs::path& content) const {
    const fs::path err = dir_ / "stderr.txt";
    const std::string command = "JUNCTION_CONTENT_DIR='" + content.string() + "' '" JUNCTION_BINARY_DIR "/app/junction' " +
                                "--headless --frames 30 --data-dir '" + (dir_ / "data").string() + "' >/dev/null 2>'" +
                                err.string() + "'";
    const int raw = std::system(command.c_str());
    Run run;
    // An end other than a normal exit becomes -1, so it cannot pass for the 0 of a good run.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadText(err);
    run.firstLine = run.err.substr(0, run.err.find('\n'));
    return run;
  }

  fs::path dir_;
};

struct DamageCase {
  const char* name;
  std::function<void(const fs::path& content)> damage;
  const char* file;     // relative to the content folder
  const char* message;  // in the one line after the file's name
};

TEST_F(DamagedContentRun, EveryDamagedFileStopsTheStartWithOneLine) {
  // Builds a damage step that replaces the first match of a snippet. The snippet must occur in the
  // shipped file exactly as written, spaces included; otherwise find gives npos and replace throws
  // std::out_of_range, which fails the test.
  const auto edit = [](const char* file, const char* from, const char* to) {
    return [=](const fs::path& content) {
      std::string text = ReadText(content / file);
      text.replace(text.find(from), std::string(from).size(), to);
      WriteText(content / file, text);
    };
  };
  // Positions point at where the parser notices the fault. In the first case the doubled comma
  // after "night": false sits at column 18, counting the two-space indent. The gap case moves
  // level 7 away, so the message names the missing file and not the one that was renamed.
  const DamageCase cases[] = {
      {"level_syntax_error", edit("levels/level_02.json", "\"night\": false,", "\"night\": false,,"), "levels/level_02.json",
       ": line 5, column 18: not valid JSON: syntax error"},
      {"level_empty", [](const fs::path& c) { WriteText(c / "levels/level_03.json", ""); }, "levels/level_03.json", ": empty"},
      {"level_unknown_field", edit("levels/level_01.json", "\"barrier\"", "\"barier\""), "levels/level_01.json",
       ": field 'barier' is not known"},
      {"level_wrong_value_echoed", edit("levels/level_01.json", "\"winCount\": 3", "\"winCount\": 1e308"), "levels/level_01.json",
       ": field 'winCount': expected a whole number from 1 to 50, not 1e+308"},
      {"level_stray_file", [](const fs::path& c) { WriteText(c / "levels/level_31.json.bak", "{}"); },
       "levels/level_31.json.bak", ": not a level piece (the files here are named level_NN.json"},
      {"level_gap", [](const fs::path& c) { fs::rename(c / "levels/level_07.json", c / "levels/level_31.json"); },
       "levels/level_07.json", ": missing (level pieces are numbered without gaps; level_08.json comes next)"},
      {"cars_a_folder", [](const fs::path& c) { fs::remove(c / "cars.json"); fs::create_directory(c / "cars.json"); },
       "cars.json", ": is a folder (expected a content file here)"},
      {"ad_settings_syntax_error", edit("resources/DawnlineSettings.json", "\"delay\": 2,", "\"delay\": 2"),
       "resources/DawnlineSettings.json", ": line 9, column 5: not valid JSON"},
      {"ad_settings_empty", [](const fs::path& c) { WriteText(c / "resources/DawnlineSettings.json", "\n"); },
       "resources/DawnlineSettings.json", ": empty"},
      {"ad_settings_wrong_type", edit("resources/DawnlineSettings.json", "\"delay\": 2", "\"delay\": \"two\""),
       "resources/DawnlineSettings.json", ": field 'adSettings.delay': expected a number from 0 to 10, not \"two\""},
      {"ad_settings_no_ad_block",
       [](const fs::path& c) {
         json doc = json::parse(ReadText(c / "resources/DawnlineSettings.json"));
         doc.erase("adSettings");
         WriteText(c / "resources/DawnlineSettings.json", doc.dump(2));
       },
       "resources/DawnlineSettings.json", ": field 'adSettings': expected a value, but it is missing"},
      {"ad_settings_missing_field", edit("resources/DawnlineSettings.json", "\"hasAudioAd\": true,", ""),
       "resources/DawnlineSettings.json", ": field 'adSettings.hasAudioAd': expected a value, but it is missing"},
      {"ad_settings_unknown_scene", edit("resources/DawnlineSettings.json", "\"Game\"", "\"Gmae\""),
       "resources/DawnlineSettings.json", ": field 'gameSceneName': expected the name of a scene of the game, not \"Gmae\""},
      {"ad_settings_a_folder",
       [](const fs::path& c) {
         fs::remove(c / "resources/DawnlineSettings.json");
         fs::create_directory(c / "resources/DawnlineSettings.json");
       },
       "resources/DawnlineSettings.json", ": is a folder"},
      {"resource_type_not_a_text", edit("resources/TestAdNetwork.json", "\"TestAdNetwork\"", "5"),
       "resources/TestAdNetwork.json", ": field 'type': expected a text, not 5"},
      {"test_network_unknown_field", edit("resources/TestAdNetwork.json", "\"fillRate\"", "\"fillrate\""),
       "resources/TestAdNetwork.json", ": field 'fillrate' is not known"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path content = FreshContent();
    c.damage(content);
    const Run run = Start(content);
    EXPECT_NE(run.status, 0);
    // True when the first newline is also the last character. With empty output both sides are
    // npos and this passes too, so it is the next check that demands a message.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.firstLine.find((content / c.file).string() + c.message), std::string::npos) << run.err;
  }
}

// The counterpart to the damage cases: an untouched copy must start and exit with 0, which shows
// that copying the content is not what stops the others.
TEST_F(DamagedContentRun, TheShippedContentStarts) {
  const Run run = Start(FreshContent());
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
