// The junction executable: parse the command line, make the runtime, run.
#include <CLI/CLI.hpp>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <type_traits>

#include "content/builders/ad_test_panel.h"
#include "content/builders/store_notice.h"
#include "content/loaders/resource_files.h"
#include "content/scenes/game_scene.h"
#include "content/scenes/scenes.h"
#include "engine/app/runtime.h"
#include "engine/core/prefs.h"
#include "engine/core/resources.h"
#include "game/flow/CarOrder.h"
#include "game/flow/SavedValues.h"
#include "sdk/stand_ins.h"
#include "tools/autoplay.h"
#include "tools/level_file.h"
#include "tools/report_runner.h"

namespace {

// Everything the command line sets, one part per feature area.
struct AppOptions {
  engine::RunOptions run;
  struct Ads {
    bool verbose = false;
    bool testPanel = false;
    sdk::TestNetworkOverrides network;
  } ads;
  struct Play {
    bool autoplay = false;
    int levels = 30;
    int from = 1;  // the level the bot starts on
    content::Autoplay::Style style = content::Autoplay::Style::Bold;
    int seeds = 1;
    int jobs = 0;  // 0: one per core
    std::filesystem::path report;
  } play;
};

// ---- numbers ----------------------------------------------------------------------------------

// What a number option takes; its error says it in these words.
struct NumberRange {
  double min = 0;
  double max = std::numeric_limits<double>::infinity();
  bool whole = false;     // integers only
  bool minAllowed = true;  // false: the number must be above `min`
};

// 1000000000 as written, not 1e+09; 0.5 as 0.5.
std::string NumberText(double value) {
  char buffer[64];
  const bool whole = value == std::floor(value) && std::abs(value) < 1e15;
  const auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// "a whole number from 1 to 1000000000", "a number above 0", "a number from 0 to 1", ...
std::string Describe(const NumberRange& range) {
  const std::string kind = range.whole ? "a whole number" : "a number";
  if (std::isinf(range.max))
    return kind + (range.minAllowed ? " of " + NumberText(range.min) + " or more" : " above " + NumberText(range.min));
  return kind + " from " + NumberText(range.min) + " to " + NumberText(range.max);
}

// The number the text spells, when it is one in range: the whole text, finite, no stray characters.
std::optional<double> ReadNumber(std::string_view text, const NumberRange& range) {
  const char* end = text.data() + text.size();
  double value = 0;
  if (range.whole) {
    long long whole = 0;
    const auto [stop, ec] = std::from_chars(text.data(), end, whole);
    if (ec != std::errc() || stop != end) return std::nullopt;
    value = static_cast<double>(whole);
  } else {
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  }
  const bool aboveMin = range.minAllowed ? value >= range.min : value > range.min;
  if (!aboveMin || value > range.max) return std::nullopt;
  return value;
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A number option checked in words a person reads: "--seconds: expected a number above 0, not 'abc'".
template <class T>
CLI::Option* AddNumber(CLI::App& cli, const std::string& name, T& target, NumberRange range,
                       const std::string& typeName, const std::string& description) {
  return cli
      .add_option_function<std::string>(
          name,
          [&target, range, name](const std::string& text) {
            const std::optional<double> value = ReadNumber(text, range);
            if (!value) throw CLI::ValidationError(name, "expected " + Describe(range) + ", not '" + text + "'");
            if constexpr (IsOptional<T>::value)
              target = static_cast<typename T::value_type>(*value);
            else
              target = static_cast<T>(*value);
          },
          description)
      ->type_name(typeName);
}

constexpr NumberRange kPositive{0, std::numeric_limits<double>::infinity(), false, false};
constexpr NumberRange kNonNegative{0, std::numeric_limits<double>::infinity(), false, true};
// Longest latency or watch the test network takes, in seconds.
constexpr double kLongestAdSeconds = 3600;

// ---- the options, one area each ---------------------------------------------------------------

// "540x960" as a width and a height, both from 1 to 16384.
bool ParseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view part, int& value) {
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    return ec == std::errc() && end == part.data() + part.size() && value > 0 && value <= 16384;
  };
  int w = 0, h = 0;
  if (!whole(text.substr(0, x), w) || !whole(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

// How the run goes: window or headless, how long, seed, data, first scene, script, trace.
void AddRunFlags(CLI::App& cli, engine::RunOptions& run) {
  cli.add_flag("--headless", run.headless, "No window: a virtual clock of 1/60 s frames, run as fast as possible");
  AddNumber(cli, "--seconds", run.seconds, kPositive, "S",
            "Stop after S seconds of game time (headless runs stop after 10 s unless --seconds, --frames or a "
            "script quit ends them)");
  AddNumber(cli, "--frames", run.frames, {1, 1e9, true}, "N", "Stop after N frames (1 to 1000000000)");
  AddNumber(cli, "--seed", run.seed, {0, 4294967295.0, true}, "N",
            "Seed of the engine's random numbers, 0 to 4294967295 (default 1)");
  cli.add_option("--data-dir", run.dataDir,
                 "Where the store, event log and screenshots live (default $XDG_DATA_HOME/junction, else "
                 "~/.local/share/junction; --autoplay, --screenshot, --ad-test-panel and --level use a fresh "
                 "temporary one unless this is given)")
      ->type_name("DIR");
  AddNumber(cli, "--scene", run.scene, {0, 1000, true}, "N",
            "Build index of the scene to start in: 0 the splash (default), 1 the game, 2 the world map, 3 the sandbox");
  cli.add_option("--script", run.scriptFile, "Feed timed input from FILE (see docs/running.md)")->type_name("FILE");
  cli.add_option("--trace", run.traceFile, "Write what happens to FILE, one JSON object per line")->type_name("FILE");
  cli.add_option_function<std::string>(
         "--level",
         [&run](const std::string& file) {
           // Read before the game starts (and fingerprinted for a recording): a FIFO would hang there.
           if (const std::string kind = engine::NonRegularKind(file); !kind.empty())
             throw CLI::ValidationError("--level", "expected a regular level file, not '" + file + "' (" + kind + ")");
           run.levelFile = file;
         },
         "Play this one level file (checked as the content files are); in a window a save of it rebuilds "
         "the level at once")
      ->type_name("FILE");
  cli.add_option("--record", run.recordFile,
                 "Write the run's input to FILE as a script that --script replays exactly (a window's frame "
                 "times too; the starting store goes beside it as FILE.store.db)")
      ->type_name("FILE");
  cli.add_option_function<std::string>(
         "--size",
         [&run](const std::string& size) {
           if (!ParseSize(size, run.width, run.height))
             throw CLI::ValidationError("--size", "expected WIDTHxHEIGHT in pixels, e.g. 540x960, not '" + size + "'");
         },
         "Window size in pixels, each side 1 to 16384 (default 540x960)")
      ->type_name("WxH");
}

// The ad layer and its test network: verbose logging, fill rate, latency, watch length, test panel.
void AddAdFlags(CLI::App& cli, AppOptions::Ads& ads) {
  cli.add_flag("--verbose", ads.verbose,
               "Let every log line through the ad layer's filter for this run, and show the start-up notes");
  AddNumber(cli, "--ad-fill", ads.network.fillRate, {0, 1}, "RATE", "Test network fill rate, 0 to 1");
  AddNumber(cli, "--ad-latency", ads.network.latency, {0, kLongestAdSeconds}, "S",
            "Test network load latency in seconds, 0 to 3600");
  AddNumber(cli, "--ad-watch", ads.network.watchSeconds, {0, kLongestAdSeconds}, "S",
            "Seconds a rewarded test advert must be watched, 0 to 3600");
  cli.add_flag("--ad-test-panel", ads.testPanel, "Start on the developer screen that drives every advert call")
      ->excludes("--scene");
}

// The bot that plays levels through taps.
void AddPlayFlags(CLI::App& cli, AppOptions::Play& play) {
  CLI::Option* autoplay =
      cli.add_flag("--autoplay", play.autoplay,
                   "Let the bot play: it taps like a player and prints a line per level (into a fresh temporary "
                   "data directory unless --data-dir is given)")
          ->excludes("--ad-test-panel");
  AddNumber(cli, "--levels", play.levels, {1, 100000, true}, "N", "How many levels the bot plays (default 30)")
      ->needs(autoplay);
  AddNumber(cli, "--from", play.from, {1, 100000, true}, "N",
            "The level the bot starts on (default 1): its run begins with the levels before it won")
      ->needs(autoplay);
  cli.add_option_function<std::string>(
         "--style",
         [&play](const std::string& style) {
           if (style == "bold") play.style = content::Autoplay::Style::Bold;
           else if (style == "careful") play.style = content::Autoplay::Style::Careful;
           else throw CLI::ValidationError("--style", "expected bold or careful, not '" + style + "'");
         },
         "How the bot plays: bold (default), sending a car whenever it judges the junction clear, or careful, "
         "going only on the computer light's red and stopping as soon as its amber lights")
      ->type_name("STYLE")
      ->needs(autoplay);
  CLI::Option* report =
      cli.add_option_function<std::string>(
             "--report",
             [&play](const std::string& file) {
               const std::string kind = std::filesystem::path(file).extension().string();
               if (kind != ".html" && kind != ".json")
                 throw CLI::ValidationError("--report", "expected a file ending in .html or .json, not '" + file + "'");
               play.report = file;
             },
             "Let the bot play on --seeds seeds at once (one process per core, each in its own temporary data "
             "directory) and write the difficulty report per level to FILE: a page with a table and charts "
             "(.html) or the data (.json)")
          ->type_name("FILE")
          ->needs(autoplay);
  AddNumber(cli, "--seeds", play.seeds, {1, 10000, true}, "K", "How many seeds the report plays: 1 to K (default 1)")
      ->needs(report);
  AddNumber(cli, "--jobs", play.jobs, {1, 1024, true}, "N", "How many of the report's seeds play at once (default: one per core)")
      ->needs(report);
}

// A picture of one frame: where to save it and at what game time, then the run ends.
void AddScreenshotFlags(CLI::App& cli, engine::RunOptions& run) {
  CLI::Option* file =
      cli.add_option("--screenshot", run.screenshotFile,
                     "Render the window (offscreen when there is no display), save the frame at --screenshot-at "
                     "as a PNG to FILE and exit")
          ->type_name("FILE")
          ->excludes("--headless");
  AddNumber(cli, "--screenshot-at", run.screenshotAt, kNonNegative, "S",
            "Game time in seconds of the --screenshot frame (default 0)")
      ->needs(file);
}

// Parses the command line; returns the exit status when the program should stop right here.
std::optional<int> ParseCommandLine(CLI::App& cli, int argc, char** argv) {
  try {
    cli.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);  // --help
    std::cerr << "junction: " << e.what() << "\nRun with --help for more information.\n";
    return engine::kExitUsage;
  }
}

// ---- the bot's run ----------------------------------------------------------------------------

// A fresh data directory of the run's own, removed when the run ends: a tool's saves are not the player's.
class TemporaryDataDir {
 public:
  bool Create() {
    std::string pattern = (std::filesystem::temp_directory_path() / "junction-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    path_ = pattern;
    return true;
  }
  ~TemporaryDataDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Why the run ended before the bot had played every level, in words; empty when that is no reason to fail.
std::string EarlyEnd(engine::RunEnd end, const engine::RunOptions& run) {
  switch (end) {
    case engine::RunEnd::TimeLimit:
      return "the --seconds limit of " + NumberText(run.seconds.value_or(0)) + " s";
    case engine::RunEnd::FrameLimit:
      return "the --frames limit of " + std::to_string(run.frames.value_or(0)) + " frames";
    case engine::RunEnd::ScriptQuit: return "the script's quit";
    case engine::RunEnd::WindowClosed: return "closing the window";
    default: return "";
  }
}

// The bot's table so far and its summary; a run cut short on purpose still ends well.
int FinishAutoplay(const content::Autoplay& bot, const AppOptions& options, engine::RunEnd end, int status) {
  if (!bot.Done() && status == engine::kExitOk) {
    const std::string played = std::to_string(bot.Attempts().size()) + " of " + std::to_string(options.play.levels);
    const std::string why = EarlyEnd(end, options.run);
    if (why.empty()) {
      std::printf("autoplay: the game quit after %s plays\n", played.c_str());
      status = engine::kExitFailure;
    } else {
      std::printf("autoplay: stopped by %s after %s plays\n", why.c_str(), played.c_str());
    }
  }
  bot.PrintSummary();
  return status;
}

// One run of the game as the options say; the bot's plays go to `out` as its table (null: nowhere).
int PlayRun(AppOptions options, std::FILE* out, std::vector<content::Autoplay::Attempt>* plays) {
  // The run's own parts: the run holds them as long as its frames play (in a browser, past this call).
  struct Parts {
    std::optional<content::Autoplay> bot;
    std::optional<content::LevelFileWatcher> level;
    TemporaryDataDir botData;
  };
  const auto parts = std::make_shared<Parts>();
  std::optional<content::Autoplay>& bot = parts->bot;
  std::optional<content::LevelFileWatcher>& level = parts->level;
  TemporaryDataDir& botData = parts->botData;
  if (!options.run.levelFile.empty()) {
    options.run.extraContent = {options.run.levelFile};
    if (!options.run.sceneGiven && !options.run.scene) options.run.scene = 1;  // straight into the level
  }
  if (options.play.autoplay) {
    options.run.untilQuit = true;
    if (!options.run.scene) options.run.scene = 1;  // the bot plays; the splash has nothing to tap
  }
  // The bot, a screenshot, the ad test panel and a level file are tools: they play in a fresh
  // temporary data directory unless --data-dir is given, so the player's own save is never touched.
  const bool toolRun = options.play.autoplay || !options.run.screenshotFile.empty() || options.ads.testPanel ||
                       !options.run.levelFile.empty();
  if (toolRun && options.run.dataDir.empty()) {
    if (!botData.Create()) {
      std::fprintf(stderr, "junction: cannot make a temporary data directory for this run\n");
      return engine::kExitFailure;
    }
    options.run.dataDir = botData.Path();
  }
  constexpr int kAdTestPanelScene = 9;
  if (options.ads.testPanel) options.run.scene = kAdTestPanelScene;
  // The ad layer reads this with its settings, so --verbose holds from its first start-up line on.
  if (options.ads.verbose) engine::Resources::SetFieldOverride("DawnlineSettings", "verboseLogging", true);

  engine::Runtime runtime(options.run, [&options](engine::Engine& engine) {
    content::RegisterScenes(engine);
    if (options.ads.testPanel) engine.RegisterScene(kAdTestPanelScene, "AdTestPanel", content::BuildAdTestPanel);
  });
  runtime.BeforeBoot([&](engine::Engine& engine) {
    // Bad content stops the start with one line naming the file and the field.
    const content::GameContent& loaded = content::LoadGameContent(engine.ContentDir());
    // Saved values are checked once, before any component reads them.
    std::vector<std::string> carKeys;
    for (const content::CarEntry& car : loaded.assets->cars) carKeys.push_back(car.key);
    // A save numbered by an earlier catalogue order names the same cars by their new numbers.
    game::CarryOverCarNumbers(loaded.formerCarOrders, carKeys, content::ProgressCars(loaded.assets->cars));
    game::CheckSavedValues(carKeys);
    content::CheckResourceFiles(engine);
    sdk::InstallStandIns(engine, options.ads.network);
    if (!options.run.levelFile.empty()) engine.AddSubsystem(&level.emplace(options.run.levelFile, engine.ContentDir()));
    if (options.play.autoplay) {
      if (options.play.from > 1) engine::PlayerPrefs::SetInt("Level", options.play.from - 1);
      engine.AddSubsystem(&bot.emplace(options.play.levels, out, options.play.style));
    }
  });
  runtime.AfterBoot([&runtime](engine::Engine&) {
    if (!runtime.StoreSetAside().empty()) content::ShowStoreNotice(runtime.StoreSetAside());
  });
  runtime.KeepAlive(parts);
  runtime.OnProgressNotKept(
      [](const std::string& why) { content::ShowStoreNotice("Your progress is not being saved", why); });
  const int status = runtime.Run();
  if (!bot) return status;
  if (plays) *plays = bot->Attempts();
  return FinishAutoplay(*bot, options, runtime.End(), status);
}

}  // namespace

int main(int argc, char** argv) {
  AppOptions options;
  CLI::App cli{"Junction: tap to switch your traffic light and get your cars across.", "junction"};
  // An option given twice takes its last value, as on most command lines.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  AddRunFlags(cli, options.run);
  AddAdFlags(cli, options.ads);
  AddPlayFlags(cli, options.play);
  AddScreenshotFlags(cli, options.run);
  cli.set_version_flag("--version", JUNCTION_VERSION);
  if (std::optional<int> status = ParseCommandLine(cli, argc, argv)) return *status;
  options.run.verbose = options.ads.verbose;
  options.run.version = JUNCTION_VERSION;
  options.run.seedGiven = cli.count("--seed") > 0;
  options.run.sceneGiven = cli.count("--scene") > 0;
  if (!options.play.report.empty()) {
    options.run.headless = true;
    // Each seed's run is this program's own run of the bot, in a process of its own.
    const report::RunnerOptions runner{options.play.seeds, options.play.levels, options.play.jobs, options.play.report,
                                       content::Autoplay::StyleName(options.play.style)};
    return report::RunReport(runner, [&options](unsigned seed, const std::filesystem::path& dataDir, std::FILE* out,
                                                std::vector<content::Autoplay::Attempt>* plays) {
      AppOptions child = options;
      child.run.seed = seed;
      child.run.seedGiven = true;
      child.run.dataDir = dataDir;
      return PlayRun(child, out, plays);
    });
  }
  return PlayRun(options, stdout, nullptr);
}
