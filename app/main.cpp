// The junction executable: parse the command line, make the runtime, run.
#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adlayer/Dawnline.h"
#include "content/ad_test_panel.h"
#include "content/autoplay.h"
#include "content/game_scene.h"
#include "content/scenes.h"
#include "content/store_notice.h"
#include "engine/app/runtime.h"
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
  } play;
};

// "540x960" as a width and a height, both positive.
bool ParseSize(std::string_view text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view part, int& value) {
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    return ec == std::errc() && end == part.data() + part.size() && value > 0;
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
  cli.add_option("--seconds", run.seconds,
                 "Stop after S seconds of game time (headless runs stop after 10 s unless --seconds, --frames or a "
                 "script quit ends them)")
      ->type_name("S")
      ->check(CLI::PositiveNumber);
  cli.add_option("--frames", run.frames, "Stop after N frames")->type_name("N")->check(CLI::PositiveNumber);
  cli.add_option("--seed", run.seed, "Seed of the engine's random numbers (default 1)")->type_name("N");
  cli.add_option("--data-dir", run.dataDir,
                 "Where the store, event log and screenshots live (default $XDG_DATA_HOME/junction, else "
                 "~/.local/share/junction)")
      ->type_name("DIR");
  cli.add_option("--scene", run.scene, "Build index of the scene to start in (default 0)")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--script", run.scriptFile, "Feed timed input from FILE (see docs/running.md)")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
  cli.add_option("--trace", run.traceFile, "Write what happens to FILE, one JSON object per line")->type_name("FILE");
  cli.add_option_function<std::string>(
         "--size",
         [&run](const std::string& size) {
           if (!ParseSize(size, run.width, run.height))
             throw CLI::ValidationError("--size", "expected WIDTHxHEIGHT in pixels, e.g. 540x960, not '" + size + "'");
         },
         "Window size in pixels (default 540x960)")
      ->type_name("WxH");
}

// The ad layer and its test network: verbose logging, fill rate, latency, watch length, test panel.
void AddAdFlags(CLI::App& cli, AppOptions::Ads& ads) {
  cli.add_flag("--verbose", ads.verbose, "Let every log line through the ad layer's filter for this run");
  cli.add_option("--ad-fill", ads.network.fillRate, "Test network fill rate, 0 to 1")->type_name("RATE");
  cli.add_option("--ad-latency", ads.network.latency, "Test network load latency in seconds")->type_name("S");
  cli.add_option("--ad-watch", ads.network.watchSeconds, "Seconds a rewarded test advert must be watched")->type_name("S");
  cli.add_flag("--ad-test-panel", ads.testPanel, "Start on the developer screen that drives every advert call");
}

// The bot that plays levels through taps.
void AddPlayFlags(CLI::App& cli, AppOptions::Play& play) {
  cli.add_flag("--autoplay", play.autoplay, "Let the bot play: it taps like a player and prints a line per level");
  cli.add_option("--levels", play.levels, "How many levels the bot plays (default 30)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
}

// A picture of one frame: where to save it and at what game time, then the run ends.
void AddScreenshotFlags(CLI::App& cli, engine::RunOptions& run) {
  CLI::Option* file =
      cli.add_option("--screenshot", run.screenshotFile,
                     "Render the window (offscreen when there is no display), save the frame at --screenshot-at "
                     "as a PNG to FILE and exit")
          ->type_name("FILE")
          ->excludes("--headless");
  cli.add_option("--screenshot-at", run.screenshotAt, "Game time in seconds of the --screenshot frame (default 0)")
      ->type_name("S")
      ->check(CLI::NonNegativeNumber)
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

}  // namespace

int main(int argc, char** argv) {
  AppOptions options;
  CLI::App cli{"Junction: tap to switch your traffic light and get your cars across.", "junction"};
  AddRunFlags(cli, options.run);
  AddAdFlags(cli, options.ads);
  AddPlayFlags(cli, options.play);
  AddScreenshotFlags(cli, options.run);
  if (std::optional<int> status = ParseCommandLine(cli, argc, argv)) return *status;

  std::optional<content::Autoplay> bot;
  if (options.play.autoplay) {
    options.run.untilQuit = true;
    if (!options.run.scene) options.run.scene = 1;  // the bot plays; the splash has nothing to tap
  }
  constexpr int kAdTestPanelScene = 9;
  if (options.ads.testPanel) options.run.scene = kAdTestPanelScene;
  engine::Runtime runtime(options.run, [&options](engine::Engine& engine) {
    content::RegisterScenes(engine);
    if (options.ads.testPanel) engine.RegisterScene(kAdTestPanelScene, "AdTestPanel", content::BuildAdTestPanel);
  });
  runtime.BeforeBoot([&](engine::Engine& engine) {
    // Bad content stops the start with one line naming the file and the field.
    const content::GameContent& game = content::LoadGameContent(engine.ContentDir());
    // Saved values are checked once, before any component reads them.
    std::vector<std::string> carKeys;
    for (const content::CarEntry& car : game.assets->cars) carKeys.push_back(car.key);
    game::CheckSavedValues(carKeys);
    sdk::InstallStandIns(engine, options.ads.network);
    if (options.ads.verbose)
      engine::RegisterStartupHook(engine::StartupTime::BeforeFirstScene, "verbose",
                                  [] { Corvane::Dawnline::SetVerboseLogging(true); });
    if (options.play.autoplay) engine.AddSubsystem(&bot.emplace(options.play.levels, stdout));
  });
  runtime.AfterBoot([&runtime](engine::Engine&) {
    if (!runtime.StoreSetAside().empty()) content::ShowStoreNotice(runtime.StoreSetAside());
  });
  const int status = runtime.Run();
  if (bot) {
    bot->PrintSummary();
    if (status == engine::kExitOk && !bot->Done()) return engine::kExitFailure;
  }
  return status;
}
