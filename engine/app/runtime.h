#pragma once
// The application run: data directory, persistent store, trace, engine and its subsystems,
// the scenes, then the headless or windowed frame loop until the run ends, and a clean shutdown.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Engine;

struct RunOptions {
  bool headless = false;
  std::optional<double> seconds;  // stop once the run's clock reaches this
  std::optional<int64_t> frames;  // stop after this many frames
  uint64_t seed = 1;
  std::filesystem::path dataDir;
  // Where the program's content files are (resources/ holds the settings assets); empty: the build
  // tree's content folder. The JUNCTION_CONTENT_DIR environment variable wins over both.
  std::filesystem::path contentDir;
  int scene = 0;  // build index to start in
  std::filesystem::path scriptFile, traceFile;
  int width = 540, height = 960;
  bool untilQuit = false;  // headless: no default time limit, the run ends when something quits it
  // Saves the frame rendered when the run's clock reaches screenshotAt seconds to this PNG, then ends the
  // run; frames then advance by a fixed 1/60 s, as fast as they render.
  std::filesystem::path screenshotFile;
  double screenshotAt = 0;
  // Lets the engine's own start-up notes (graphics, sound devices) reach stderr (never the trace).
  bool verbose = false;
  // Writes the run's input to this file as a script that replays it exactly (header, input, frame times).
  std::filesystem::path recordFile;
  // The game's version and the files beyond the content folder that the run plays (a --level file):
  // a recording names them, and a replay checks them.
  std::string version;
  std::vector<std::filesystem::path> extraContent;
  std::filesystem::path levelFile;  // the one level the run plays (the game reads it)
  // Given on the command line: these win over a recording's header.
  bool seedGiven = false, sceneGiven = false;
};

// What ended a run.
enum class RunEnd {
  NotRun,        // it stopped before the first frame
  TimeLimit,     // --seconds, or the headless default
  FrameLimit,    // --frames
  ScriptQuit,    // a quit in the script
  GameQuit,      // the game asked to quit
  WindowClosed,  // the window was closed, or Escape
  Screenshot,    // the screenshot was taken (or could not be written)
};

// Headless runs with no other end stop after this much game time.
constexpr double kDefaultHeadlessSeconds = 10.0;

// $XDG_DATA_HOME/junction, else ~/.local/share/junction.
std::filesystem::path DefaultDataDir();

// What `path` names when it is there but no regular file ("a folder", "a FIFO", "a character
// device", ...); empty for a regular file, or when nothing is there. Input files must be regular:
// a FIFO or a device would hang the start or never end.
std::string NonRegularKind(const std::filesystem::path& path);

// Exit statuses of a run.
enum ExitStatus : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

class Runtime {
 public:
  using EngineHook = std::function<void(Engine&)>;

  // `registerScenes` fills the engine's build list (the game's content).
  Runtime(RunOptions options, EngineHook registerScenes);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Calls made with the engine ready: before the first scene is built, and after it is.
  void BeforeBoot(EngineHook hook) { beforeBoot_.push_back(std::move(hook)); }
  void AfterBoot(EngineHook hook) { afterBoot_.push_back(std::move(hook)); }

  // What the run's frames reach beyond the engine (subsystems the caller made): held until the run is
  // over, however it ends.
  void KeepAlive(std::shared_ptr<void> parts) { keepAlive_ = std::move(parts); }

  // Runs to the end and returns the exit status; problems are reported as one line on stderr.
  // A second run on a data directory that a running game holds is refused with status 1. A run whose
  // progress could not be saved ends with status 1 after naming what was lost.
  // In the browser a run that starts does not come back: its frames go to the page, and the run
  // keeps what it needs (KeepAlive included) until it ends.
  int Run();

  struct Session;
  RunEnd End() const { return end_; }
  const RunOptions& Options() const { return options_; }

  // Where a damaged store was set aside at the start of the run; empty when it was not.
  const std::filesystem::path& StoreSetAside() const { return storeSetAside_; }

  // Called, with the game running, when its progress stops being kept: a store that cannot be
  // written or that the browser refuses (just after boot), or a browser's storage that stops taking
  // saves during the run. `why` is one short line for the player. Called once a run at most.
  void OnProgressNotKept(std::function<void(const std::string& why)> show) { progressNotKept_ = std::move(show); }

 private:
  // A replayed recording: its header checked against this build, its seed, scene and store taken.
  bool TakeRecording(const std::map<std::string, std::string>& header, const std::filesystem::path& contentDir);
  // The content folder a recording fingerprints: the program's own, else the build tree's.
  std::filesystem::path ContentFolder() const;

  // The steps of a run; each but the loop gives the exit status when the run stops there.
  // Prepare: the script read, the data folder made and locked, the trace and recording opened.
  std::optional<int> PrepareRun(Session& run);
  std::optional<int> ReadScript(Session& run);
  // Open the services: the store, and the window when there is one.
  std::optional<int> OpenServices(Session& run);
  // Make the engine: its subsystems, the scenes, and the first scene booted.
  std::optional<int> MakeEngine(Session& run);
  // Play the frames until the run ends (in the browser, hand them to the page).
  int Loop(std::unique_ptr<Session> session);

  RunOptions options_;
  EngineHook registerScenes_;
  std::vector<EngineHook> beforeBoot_, afterBoot_;
  std::filesystem::path storeSetAside_;
  std::function<void(const std::string&)> progressNotKept_;
  std::shared_ptr<void> keepAlive_;
  RunEnd end_ = RunEnd::NotRun;
  std::filesystem::path replayStoreFrom_;  // the recording whose store the replay starts from
  std::string replayStore_;
  std::filesystem::path temporaryDataDir_;  // a replay's own data directory, removed at the end
};

}  // namespace engine
