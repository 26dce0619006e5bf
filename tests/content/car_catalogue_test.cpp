// The car catalogue: the shipped file loads with its fixed owned cars, a wrong entry stops the
// load with one message naming the file, the field and what was expected, and bad content stops
// the start of a run with that one line.
#include "content/loaders/car_catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/loaders/level_piece.h"
#include "content/scenes/game_scene.h"
#include "content/scenes/scenes.h"
#include "engine/app/runtime.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Loads the shipped cars.json and spoiled copies of it through the catalogue loader and compares
// the error text that comes back. A spoiled case starts from a newly parsed shipped document,
// changes it in memory, writes it to a temporary folder and loads it there, so the shipped file is
// only read. The last test takes one such fault through a headless engine run and checks the exit
// status and all of stderr. The cases pick cars by index, so reordering the shipped list changes
// what they test.
const fs::path kContent = JUNCTION_CONTENT_DIR;

// The process id keeps test processes running side by side out of each other's folder. Tests in
// one process use the same path in turn, so the destructor has to clear it even when an assertion
// ends a test early.
struct TempDir {
  fs::path path = fs::temp_directory_path() / ("junction-cars-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

json ShippedCatalogue() {
  std::ifstream in(kContent / "cars.json");
  return json::parse(in);
}

TEST(CarCatalogueTest, ShippedCatalogueHasTheFixedOwnedCars) {
  const auto cars = content::LoadCarCatalogue(kContent / "cars.json");
  // This has to end the test on failure: the loop below indexes up to 14, past the end of a
  // shorter list.
  ASSERT_GE(cars.size(), 15u);
  for (int owned : {0, 11, 12, 13, 14}) EXPECT_EQ(cars[static_cast<size_t>(owned)].unlock, "owned");
}

TEST(CarCatalogueTest, AWrongEntryNamesFileFieldAndExpectation) {
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
    std::string message;
  };
  // The fault is reported at the entry that breaks the rule: once car 5 takes car 2's key, the
  // message names [5] and the repeated "Car_Cabby". Fourteen cars is one below the lower limit.
  // Car 2 cannot be a coin car because the last progress car is [5] and coin cars come after it.
  const Case cases[] = {
      {"a key used twice", [](json& j) { j[5]["key"] = j[2]["key"]; },
       "field '[5].key': expected a key no other car uses, not \"Car_Cabby\""},
      {"fourteen cars", [](json& j) { j.erase(j.size() - 1); while (j.size() > 14) j.erase(j.size() - 1); },
       ": expected a list of 15 to 100 cars, not a list of 14"},
      {"no list at all", [](json& j) { j = json::object(); }, ": expected a list of 15 to 100 cars, not an object"},
      {"an unknown model", [](json& j) { j[3]["model"] = "tank"; },
       "field '[3].model': expected one of the known body styles (hatch, sedan, jeep, sports, taxi, muscle, mini, "
       "pickup, police, buggy, cabrio, limo, van, bus)"},
      {"an unknown unlock", [](json& j) { j[2]["unlock"] = "free"; }, "field '[2].unlock': expected one of owned, coins, ad, progress"},
      {"no unlock", [](json& j) { j[2].erase("unlock"); }, "field '[2].unlock': expected a value, but it is missing"},
      {"a fixed car not owned", [](json& j) { j[12]["unlock"] = "coins"; },
       "field '[12].unlock': expected owned (cars 0 and 11 to 14 are owned from the start)"},
      {"no price", [](json& j) { j[1].erase("price"); }, "field '[1].price': expected a value, but it is missing"},
      {"a negative price", [](json& j) { j[1]["price"] = -5; }, "field '[1].price': expected a whole number from 0 to 1000000, not -5"},
      {"a colour of two numbers", [](json& j) { j[4]["color"] = {1, 0}; }, "field '[4].color': expected three numbers [r, g, b]"},
      {"an empty key", [](json& j) { j[6]["key"] = ""; }, "field '[6].key': expected a non-empty text"},
      {"a coin car the new-car progress would give away", [](json& j) { j[2]["unlock"] = "coins"; },
       "field '[2].unlock': expected a car the new-car progress does not offer (coin cars come after the last "
       "progress car, [5])"},
  };
  TempDir dir;
  const fs::path file = dir.path / "cars.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json doc = ShippedCatalogue();
    c.spoil(doc);
    std::ofstream(file) << doc.dump();
    try {
      content::LoadCarCatalogue(file);
      ADD_FAILURE() << "loaded";
    } catch (const content::ContentError& e) {
      // Searching backwards from position 0 can match only at the start, so 0 means the text
      // begins with the file's path.
      EXPECT_EQ(std::string(e.what()).rfind(file.string() + ":", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A car's key is its owned flag in the store, beside the progress and the settings: a key that is
// already one of those would overwrite it (a car called "Coin" set the coins to 1), and a key that
// is no readable name cannot be told apart in a store or a trace.
TEST(CarCatalogueTest, ACarKeyIsAReadableNameNothingElseIsSavedUnder) {
  TempDir dir;
  const fs::path file = dir.path / "cars.json";
  // Gives the key to car 6 and returns the loader's message, or an empty text when the catalogue
  // loads. Both returns are written as std::string because the deduced return type must agree.
  auto load = [&](const std::string& key) {
    json doc = ShippedCatalogue();
    doc[6]["key"] = key;
    std::ofstream(file) << doc.dump();
    try {
      content::LoadCarCatalogue(file);
      return std::string();
    } catch (const content::ContentError& e) {
      return std::string(e.what());
    }
  };
  const std::string reserved =
      "expected a key nothing else is saved under (Level, Coin, LevelSize, MyCar, SelectCar, NextCar, SliderFval, "
      "Sound, VibrationOff, ColorBlind, review.lastPromptDay, sandbox.clicks, CarOrder), not ";
  for (const char* key : {"Level", "Coin", "LevelSize", "MyCar", "SelectCar", "NextCar", "SliderFval", "Sound",
                          "VibrationOff", "ColorBlind", "review.lastPromptDay", "sandbox.clicks"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(load(key), file.string() + ": field '[6].key': " + reserved + "\"" + key + "\"");
  }
  const std::string name = "expected a name of 1 to 64 letters, digits, '_', '-' or '.', not ";
  struct Case {
    std::string key;
    std::string written;  // as the message shows it
  };
  // The first key is one zero byte, built by count because a literal would end at that byte and
  // give an empty key. Control characters are shown escaped, while the non-ASCII letter is shown
  // as it is.
  const Case badNames[] = {{std::string(1, '\0'), "\"\\u0000\""},
                           {" ", "\" \""},
                           {"Car Pip", "\"Car Pip\""},
                           {"Car_Pip\n", "\"Car_Pip\\n\""},
                           {"Car_\u00dcber", "\"Car_\u00dcber\""}};
  for (const Case& c : badNames) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(load(c.key), file.string() + ": field '[6].key': " + name + c.written);
  }
  // One character over the limit. Only the start is compared, which leaves open how so long a key
  // is shown; the list below checks that 64 characters still load.
  EXPECT_EQ(load(std::string(65, 'a')).rfind(file.string() + ": field '[6].key': " + name, 0), 0u) << "too long";
  for (const std::string& good : std::vector<std::string>{"Car_Dune2", "car.dune-b", std::string(64, 'a')}) {
    SCOPED_TRACE(good);
    EXPECT_EQ(load(good), "");
  }
}

// Bad content stops a run of the game before its first scene, with the loader's one line.
TEST(CarCatalogueTest, ABadCatalogueStopsTheStartWithItsOneLine) {
  // Declared before the runtime, so it is destroyed after it and the folder outlasts the run.
  TempDir dir;
  // Everything is copied, levels and resources too, so the changed cars.json is the only
  // difference from the shipped content.
  fs::copy(kContent, dir.path / "content", fs::copy_options::recursive);
  json doc = ShippedCatalogue();
  doc[3]["model"] = "tank";
  std::ofstream(dir.path / "content" / "cars.json") << doc.dump();

  engine::RunOptions options;
  options.headless = true;
  options.frames = 5;
  options.scene = 1;
  options.dataDir = dir.path / "data";
  engine::Runtime runtime(options, [](engine::Engine& engine) { content::RegisterScenes(engine); });
  bool booted = false;
  // As the game does before its first scene, on the copied content.
  runtime.BeforeBoot([&](engine::Engine&) { content::LoadGameContent(dir.path / "content"); });
  runtime.AfterBoot([&](engine::Engine&) { booted = true; });
  // The echo setting lives outside the runtime object, so it is switched back on after the run.
  // The captured stderr is compared in full, so one extra line would fail the test.
  engine::Debug::SetEcho(false);
  ::testing::internal::CaptureStderr();
  const int status = runtime.Run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  engine::Debug::SetEcho(true);

  EXPECT_NE(status, engine::kExitOk);
  EXPECT_FALSE(booted);
  EXPECT_EQ(err, "junction: error: " + (dir.path / "content" / "cars.json").string() +
                     ": field '[3].model': expected one of the known body styles (hatch, sedan, jeep, sports, taxi, "
                     "muscle, mini, pickup, police, buggy, cabrio, limo, van, bus), not \"tank\"\n");
}

}  // namespace
