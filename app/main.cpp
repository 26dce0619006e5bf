// The junction executable: parse the command line, make the runtime, run.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <type_traits>

#include "app/report.h"
#include "content/ad_test_panel.h"
#include "content/autoplay.h"
#include "content/game_scene.h"
#include "content/resource_files.h"
#include "content/level_file.h"
#include "content/scenes.h"
#include "content/store_notice.h"
#include "engine/app/runtime.h"
#include "engine/core/resources.h"
#include "game/flow/SavedValues.h"
#include "sdk/stand_ins.h"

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
    game::CheckSavedValues(carKeys);
    content::CheckResourceFiles(engine);
    sdk::InstallStandIns(engine, options.ads.network);
    if (!options.run.levelFile.empty()) engine.AddSubsystem(&level.emplace(options.run.levelFile, engine.ContentDir()));
    if (options.play.autoplay) engine.AddSubsystem(&bot.emplace(options.play.levels, out, options.play.style));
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

// ---- the difficulty report --------------------------------------------------------------------

// One seed's bot run in a process of its own: its table lines come up the pipe as it plays (the
// progress bar counts them), then its plays as one JSON line.
struct SeedProcess {
  unsigned seed = 0;
  pid_t pid = -1;
  int pipe = -1;
  std::string received, line;
  std::filesystem::path dataDir;
};

void StartSeed(SeedProcess& p, const AppOptions& options, const std::filesystem::path& folder) {
  int ends[2];
  if (::pipe(ends) != 0) return;
  p.dataDir = folder / ("seed-" + std::to_string(p.seed));
  std::filesystem::create_directories(p.dataDir);
  std::fflush(nullptr);
  p.pid = fork();
  if (p.pid == 0) {
    ::close(ends[0]);
    const int quiet = ::open((p.dataDir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet >= 0) ::dup2(quiet, 2);
    std::FILE* out = fdopen(ends[1], "w");
    AppOptions child = options;
    child.run.seed = p.seed;
    child.run.seedGiven = true;
    child.run.dataDir = p.dataDir / "data";
    std::vector<content::Autoplay::Attempt> plays;
    const int status = PlayRun(child, out, &plays);
    nlohmann::json all = nlohmann::json::array();
    for (const auto& play : plays) all.push_back(report::AttemptJson(play));
    std::fprintf(out, "%s\n", all.dump().c_str());
    std::fclose(out);
    _exit(status);
  }
  ::close(ends[1]);
  p.pipe = ends[0];
}

void DrawProgress(int done, int total, int seedsDone, int seeds) {
  constexpr int kWidth = 30;
  const int filled = total ? done * kWidth / total : kWidth;
  std::fprintf(stderr, "\r[%s%s] %d/%d plays, %d/%d seeds", std::string(static_cast<size_t>(filled), '#').c_str(),
               std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), done, total, seedsDone, seeds);
  std::fflush(stderr);
}

int RunReport(const AppOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  std::string pattern = (std::filesystem::temp_directory_path() / "junction-report-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "junction: cannot make a temporary folder for the report's runs\n");
    return engine::kExitFailure;
  }
  const std::filesystem::path folder = pattern;
  const int seeds = options.play.seeds;
  const int jobs = options.play.jobs > 0 ? options.play.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::vector<SeedProcess> processes(static_cast<size_t>(seeds));
  for (int i = 0; i < seeds; ++i) processes[static_cast<size_t>(i)].seed = static_cast<unsigned>(i + 1);

  const int total = seeds * options.play.levels;
  int played = 0, finished = 0, next = 0, running = 0;
  std::string failure;
  DrawProgress(0, total, 0, seeds);
  while (finished < seeds) {
    while (running < jobs && next < seeds) {
      StartSeed(processes[static_cast<size_t>(next++)], options, folder);
      ++running;
    }
    std::vector<pollfd> watched;
    std::vector<SeedProcess*> owners;
    for (SeedProcess& p : processes)
      if (p.pipe >= 0) {
        watched.push_back({p.pipe, POLLIN, 0});
        owners.push_back(&p);
      }
    if (watched.empty()) break;
    ::poll(watched.data(), watched.size(), -1);
    for (size_t i = 0; i < watched.size(); ++i) {
      if (!(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      SeedProcess& p = *owners[i];
      char buffer[4096];
      const ssize_t got = ::read(p.pipe, buffer, sizeof buffer);
      if (got > 0) {
        // Each line of the bot's table that starts with its play number is one play done.
        for (ssize_t k = 0; k < got; ++k) {
          if (buffer[k] == '\n') {
            if (!p.line.empty() && std::isdigit(static_cast<unsigned char>(p.line[0]))) ++played;
            p.line.clear();
          } else {
            p.line += buffer[k];
          }
        }
        p.received.append(buffer, static_cast<size_t>(got));
        DrawProgress(std::min(played, total), total, finished, seeds);
        continue;
      }
      ::close(p.pipe);
      p.pipe = -1;
      int status = 0;
      ::waitpid(p.pid, &status, 0);
      --running;
      ++finished;
      if ((!WIFEXITED(status) || WEXITSTATUS(status) != 0) && failure.empty()) {
        std::ifstream err(p.dataDir / "stderr.txt");
        std::string line;
        std::getline(err, line);
        failure = "the bot's run on seed " + std::to_string(p.seed) + " failed" + (line.empty() ? "" : ": " + line);
      }
      DrawProgress(std::min(played, total), total, finished, seeds);
    }
  }
  std::fprintf(stderr, "\n");

  std::vector<report::SeedRun> runs;
  for (const SeedProcess& p : processes) {
    if (!failure.empty()) break;
    const size_t start = p.received.rfind('[');
    const nlohmann::json plays = start == std::string::npos ? nlohmann::json()
                                                            : nlohmann::json::parse(p.received.substr(start), nullptr, false);
    if (!plays.is_array()) {
      failure = "the bot's run on seed " + std::to_string(p.seed) + " sent no plays";
      break;
    }
    report::SeedRun run{p.seed, {}};
    for (const nlohmann::json& play : plays) run.plays.push_back(report::AttemptFromJson(play));
    runs.push_back(std::move(run));
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!failure.empty()) {
    std::fprintf(stderr, "junction: %s\n", failure.c_str());
    return engine::kExitFailure;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const nlohmann::json data = report::Gather(runs, options.play.levels, seconds, content::Autoplay::StyleName(options.play.style));
  std::ofstream file(options.play.report, std::ios::trunc);
  file << (options.play.report.extension() == ".json" ? data.dump(2) + "\n" : report::Html(data));
  if (!file.flush()) {
    std::fprintf(stderr, "junction: cannot write the report %s\n", options.play.report.string().c_str());
    return engine::kExitFailure;
  }
  std::printf("report: %d seeds x %d plays in %.1f s, written to %s\n", seeds, options.play.levels, seconds,
              options.play.report.string().c_str());
  return engine::kExitOk;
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
    return RunReport(options);
  }
  return PlayRun(options, stdout, nullptr);
}
