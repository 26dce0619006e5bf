// A save that cannot reach the store file, as the player and the developer learn it: one line on
// stderr and in the trace, said whatever logger the game has put in the engine's place (the ad
// layer's drops the game's own lines), and one notice for the player, once a run.
#include "engine/app/saves_watch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "tests/engine/store_test_support.h"

namespace engine {
namespace {

size_t CountWith(const std::vector<std::string>& lines, const std::string& text) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

TEST(SavesWatchTest, AFailedSaveIsSaidAtOnceOnceAndShownToThePlayerOnce) {
  store_test::TempDir dir;
  std::string problem;
  auto store = SqliteStore::Open(dir.Path() / "store.db", &problem);
  std::vector<std::string> told;
  std::function<void(const std::string&)> notKept = [&](const std::string& why) { told.push_back(why); };

  std::vector<std::string> said, traced;
  const int listener = Debug::AddListener([&](const LogLine& line) { said.push_back(line.text); });
  Trace::SetListener([&](const nlohmann::json& line) {
    if (line["kind"] == "log") traced.push_back(line["text"]);
  });
  // The game's logger, as the ad layer's is without verbose logging: it drops every line.
  const std::shared_ptr<ILogger> gameLogger = Debug::LoggerPtr();
  auto silent = std::make_shared<Logger>(Debug::EngineHandler());
  silent->SetLogEnabled(false);
  Debug::SetLogger(silent);
  Debug::SetEcho(false);
  {
    SavesWatch watch(notKept, *store);
    store->SetInt("Level", 1);
    watch.Check();
    EXPECT_TRUE(told.empty()) << "nothing to tell while saves reach the file";
    {
      store_test::NoFileWrites full;
      store->SetInt("Level", 2);
      EXPECT_EQ(CountWith(said, "Could not save \"Level\""), 1u) << "said at once, in the frame that saved";
      store->SetTogether({StoreEntry::Int("Level", 3), StoreEntry::Int("Coin", 30)});
      watch.Check();
      watch.Check();
    }
    store->SetInt("Coin", 40);
    watch.Check();
  }
  Debug::SetEcho(true);
  Debug::SetLogger(gameLogger);
  Trace::SetListener(nullptr);
  Debug::RemoveListener(listener);

  EXPECT_EQ(CountWith(said, "Could not save"), 1u) << ::testing::PrintToString(said);
  EXPECT_EQ(CountWith(said, (dir.Path() / "store.db").string()), 1u);
  EXPECT_EQ(CountWith(traced, "Could not save"), 1u) << ::testing::PrintToString(traced);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("The save file cannot be written: ")) << told[0];
  EXPECT_GT(told[0].size(), std::string("The save file cannot be written: ").size()) << "with the reason";
  EXPECT_EQ(store->GetInt("Level"), 3) << "kept in memory";
}

}  // namespace
}  // namespace engine
