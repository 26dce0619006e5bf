// The ad layer's example program, run as a player would: headless, through taps of its script. A
// rewarded test advert watched to its end pays 10 coins once; one closed early pays nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct DemoRun {
  int status = -1;
  std::string err;
  std::vector<json> trace;
  std::vector<json> events;  // the SDK stand-ins' event log
};

std::vector<json> JsonLines(const fs::path& file) {
  std::vector<json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(json::parse(line));
  return lines;
}

DemoRun RunDemo(const fs::path& dir, const std::string& script) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "script.txt") << script;
  const std::string binary = JUNCTION_BINARY_DIR "/examples/ad_demo/ad_demo";
  const std::string command = "'" + binary + "' --headless --data-dir '" + (dir / "data").string() + "' --script '" +
                              (dir / "script.txt").string() + "' --trace '" + (dir / "t.jsonl").string() + "' 2>'" +
                              (dir / "err.txt").string() + "'";
  const int raw = std::system(command.c_str());
  DemoRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ostringstream err;
  err << std::ifstream(dir / "err.txt").rdbuf();
  run.err = err.str();
  run.trace = JsonLines(dir / "t.jsonl");
  run.events = JsonLines(dir / "data" / "events.jsonl");
  return run;
}

std::vector<json> Where(const std::vector<json>& lines, const std::string& field, const std::string& value) {
  std::vector<json> out;
  for (const json& line : lines)
    if (line.value(field, "") == value) out.push_back(line);
  return out;
}

// The guide's own script: watch the rewarded advert to its end, close it, quit.
std::string GuideScript() {
  std::ostringstream text;
  text << std::ifstream(fs::path(JUNCTION_CONTENT_DIR).parent_path() / "examples" / "ad_demo" / "rewarded.txt").rdbuf();
  return text.str();
}

struct Case {
  const char* name;
  std::string script;
  int coinWrites;          // store writes of the counter
  const char* coinsShown;  // the counter's last words in the trace
};

TEST(AdDemo, RewardedTestAdvertPaysCoinsOnlyWhenWatchedToItsEnd) {
  // The rewarded advert is loaded 1.5 s in; a test advert counts down 3 s before it rewards.
  const Case cases[] = {
      {"watched", GuideScript(), 1, "Coins: 10"},
      {"closed_early", "2 tap-ui rewardedButton\n3 tap-ui AdClose\n5 quit\n", 0, "Coins: 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.script.empty());
    const fs::path dir = fs::temp_directory_path() / ("ad-demo-" + std::to_string(::getpid()) + "-" + c.name);
    const DemoRun run = RunDemo(dir, c.script);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<json> shows = Where(Where(run.trace, "kind", "sdk"), "call", "ShowRewardedAd");
    ASSERT_EQ(shows.size(), 1u) << "the tap showed one rewarded test advert";
    EXPECT_EQ(shows[0]["args"]["adUnitId"], "demo-rewarded");

    const std::vector<json> coins = Where(Where(run.trace, "kind", "store"), "key", "Coins");
    ASSERT_EQ(coins.size(), static_cast<size_t>(c.coinWrites));
    if (c.coinWrites) {
      EXPECT_EQ(coins[0]["value"], 10);
    }
    const std::vector<json> counter = Where(Where(run.trace, "kind", "ui"), "object", "coinText");
    EXPECT_EQ(counter.empty() ? "" : counter.back().value("text", ""), c.coinsShown);

    // Shown is paid, watched or not: the layer forwards the impression's revenue to attribution.
    const std::vector<json> revenue = Where(run.events, "event", "ad_revenue");
    ASSERT_EQ(revenue.size(), 1u);
    EXPECT_EQ(revenue[0]["fields"]["adUnitId"], "demo-rewarded");
    fs::remove_all(dir);
  }
}

}  // namespace
