#include "engine/app/engine_kit.h"
#include "engine/app/runtime.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/app/browser.h"
#include "engine/app/recorder.h"
#include "engine/app/saves_watch.h"
#include "engine/app/script.h"
#include "engine/app/window.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/store.h"
#include "engine/core/trace.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "platform/tween.h"

namespace engine {

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDefaultFrameRate = 60;

void Report(const std::string& problem) { std::fprintf(stderr, "junction: %s\n", problem.c_str()); }

// Closes the trace however the run ends, so what was written reaches the file.
struct TraceCloser {
  ~TraceCloser() { Trace::Close(); }
};

// How to play where no window can open; the end of every no-window message.
constexpr const char* kPlayWithoutWindow =
    "run with --headless, or under a virtual display (e.g. xvfb-run)";

// Without DISPLAY or WAYLAND_DISPLAY, SDL would fall back to a window nobody can see.
bool NoDisplay() {
#ifdef __EMSCRIPTEN__
  return false;  // the page's canvas is the display
#endif
  return !std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

// Keeps the engine's start-up notes (graphics driver, sound device) off stderr unless the run is
// verbose, and out of the trace always: they tell the machine, not the run, so the trace of a
// window run and of its headless replay are the same line for line.
// "0 Splash, 1 Game, 3 Sandbox": the scenes a --scene may name.
std::string SceneChoices(const Engine& engine) {
  std::string choices;
  for (const auto& [index, name] : engine.SceneList())
    choices += (choices.empty() ? "" : ", ") + std::to_string(index) + " " + name;
  return choices;
}

// A window's frame lengths are kept to whole microseconds, so a recording writes them exactly.
double WholeMicroseconds(double seconds) { return std::max(1.0, std::round(seconds * 1e6)) / 1e6; }

// Whatever the run reads or records beside the engine.
struct LoopParts {
  Window* window = nullptr;
  Renderer* renderer = nullptr;
  ScriptPlayer* script = nullptr;
  Recorder* recorder = nullptr;
  std::filesystem::path dataDir;
};

// F9: everything recorded so far goes to <data-dir>/recording-<frame>.txt, for a tester to keep.
void KeepRecording(const Engine& engine, const LoopParts& parts) {
  const std::filesystem::path path = parts.dataDir / ("recording-" + std::to_string(engine.FrameCount()) + ".txt");
  std::string error;
  const bool kept = parts.recorder->SaveCopy(path, engine.RealTime(), &error);
  // The tester pressed F9 for this: the answer goes out whatever the game's log filter holds back.
  Debug::EngineHandler()->LogFormat(kept ? LogType::Log : LogType::Error, nullptr,
                                    kept ? "Recording saved to {0}" : "{0}", {kept ? path.string() : error});
}

// The frame loop shared by both modes, one frame per call: input, due script commands, the frame,
// presentation. A desktop run calls it in a loop and sleeps between frames; in the browser, the
// page calls it once per animation frame (which also stops while the page is hidden).
class FrameLoop {
 public:
  FrameLoop(Engine& engine, const RunOptions& options, const LoopParts& parts)
      : engine_(engine), options_(options), parts_(parts),
        screenshot_(!options.screenshotFile.empty() && parts.renderer),
        // A recording's frames are the run: it ends when they have all run.
        replay_(parts.script && parts.script->HasFrameTimes()),
        limit_(options.seconds) {
    ScriptPlayer* script = parts.script;
    if (!limit_ && !options.frames && options.headless && !options.untilQuit && !(script && script->HasQuit()) &&
        !replay_)
      limit_ = kDefaultHeadlessSeconds;
    frameStart_ = Clock::now();
  }

  // Runs one frame; false once the run has ended (End() says why).
  bool Frame() {
    if (options_.frames && static_cast<int64_t>(engine_.FrameCount()) >= *options_.frames) return Stop(RunEnd::FrameLimit);
    Window* window = parts_.window;
    ScriptPlayer* script = parts_.script;
    Recorder* recorder = parts_.recorder;
    const bool pausedBefore = engine_.Paused();
    if (window) {
      window->PumpEvents(engine_);
      if (window->CloseRequested()) {
        if (recorder) recorder->Quit(engine_.RealTime());
        return Stop(RunEnd::WindowClosed);
      }
    }
    if (replay_) {
      const std::optional<double> recorded = script->NextFrameSeconds();
      if (!recorded) return Stop(RunEnd::ScriptQuit);
      step_ = *recorded;
    }
    // The time this frame reaches: script commands due by then are in its input.
    const double reaches = engine_.RealTime() + step_;
    if (limit_ && reaches > *limit_ + 1e-9) return Stop(RunEnd::TimeLimit);
    if (script) script->ApplyDue(engine_, reaches);
    if (recorder) {
      std::optional<bool> paused;
      if (engine_.Paused() != pausedBefore) paused = engine_.Paused();
      recorder->Frame(engine_.GetInput().Queued(), paused, step_, reaches);
    }
    engine_.FrameOfLength(step_);
    if (screenshot_ && engine_.RealTime() >= options_.screenshotAt - 1e-9) {
      const RenderStats& stats = parts_.renderer->LastFrame();
      Debug::Log("Frame drawn in " + std::to_string(stats.drawCalls) + " draw calls, " +
                 std::to_string(stats.triangles) + " triangles, " + std::to_string(stats.shapes) + " shapes");
      if (!parts_.renderer->SavePng(options_.screenshotFile)) {
        Report("cannot write the screenshot " + options_.screenshotFile.string());
        failed_ = true;
      }
      screenshotTaken_ = true;
      return Stop(RunEnd::Screenshot);
    }
    if (window) {
      window->Present(engine_);
      if (window->TakeKeepRequest() && recorder) KeepRecording(engine_, parts_);
    }
    if (script && script->QuitReached()) {
      if (recorder)
        recorder->Quit(engine_.RealTime());
      else
        script->TraceQuit();
      return Stop(RunEnd::ScriptQuit);
    }
    if (engine_.QuitRequested()) return Stop(RunEnd::GameQuit);
    return true;
  }

  // A window's run keeps to the game's frame rate: sleeps out the rest of this frame, and the next
  // frame is as long as this one really was.
  void WaitForNextFrame() {
#ifdef __EMSCRIPTEN__
    // What the frame traced reaches the page (a trace to the console) before the page takes over.
    Trace::Flush();
    MeasureFrame();
    return;
#endif
    if (!parts_.window || screenshot_) return;
    const int fps = engine_.TargetFrameRate() > 0 ? engine_.TargetFrameRate() : kDefaultFrameRate;
    std::this_thread::sleep_until(frameStart_ + std::chrono::duration<double>(1.0 / fps));
    MeasureFrame();
  }

  // The browser paces the frames itself: the next frame is as long as this one really was.
  void MeasureFrame() {
    if (!parts_.window || screenshot_) return;
    const Clock::time_point now = Clock::now();
    step_ = WholeMicroseconds(std::chrono::duration<double>(now - frameStart_).count());
    frameStart_ = now;
  }

  RunEnd End() const { return end_; }
  // Set when a screenshot was asked for and not written.
  bool Failed() const { return failed_ || (screenshot_ && !screenshotTaken_); }

 private:
  using Clock = std::chrono::steady_clock;

  bool Stop(RunEnd end) {
    end_ = end;
    if (screenshot_ && !screenshotTaken_) Report("the run ended before the screenshot time");
    return false;
  }

  Engine& engine_;
  const RunOptions& options_;
  LoopParts parts_;
  const bool screenshot_, replay_;
  std::optional<double> limit_;
  Clock::time_point frameStart_;
  double step_ = kFrameSeconds;
  RunEnd end_ = RunEnd::FrameLimit;
  bool failed_ = false, screenshotTaken_ = false;
};

// The store file and its write-ahead log as they are before the run opens them.
void ReadStoreAsItIs(const std::filesystem::path& dataDir, RecordingStart& start) {
  auto read = [](const std::filesystem::path& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    out = bytes.str();
  };
  read(dataDir / "store.db", start.storeFile);
  if (!start.storeFile.empty()) read(dataDir / "store.db-wal", start.storeLog);
}

// A fresh folder for a replay's data: the player's own is never replayed into.
std::filesystem::path MakeTemporaryDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "junction-replay-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The data directory belongs to one game at a time: two games on one store would each overwrite the
// other's progress. The lock is on the directory itself, so it holds even where nothing can be written
// there, and the kernel drops it however the game ends; the holder's process id sits beside it.
class DataDirLock {
 public:
  ~DataDirLock() {
    if (fd_ < 0) return;
    std::error_code ec;
    std::filesystem::remove(pidFile_, ec);
    ::close(fd_);
  }

  // False when another game holds the directory; `holder` is then its process id (0 when unknown).
  bool Acquire(const std::filesystem::path& dir, long& holder, std::string& error) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      error = std::strerror(errno);
      return false;
    }
    pidFile_ = dir / "running.pid";
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
      holder = ReadHolder();
      return false;
    }
    std::ofstream(pidFile_, std::ios::trunc) << ::getpid() << '\n';
    return true;
  }

 private:
  // The holder writes its id just after taking the lock, so an empty file is worth a moment's wait.
  long ReadHolder() const {
    for (int attempt = 0; attempt < 20; ++attempt) {
      long pid = 0;
      if (std::ifstream(pidFile_) >> pid && pid > 0) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  int fd_ = -1;
  std::filesystem::path pidFile_;
};

constexpr const char* kGoesOnWithoutSaving =
    "; the game goes on without saving, and progress made in this run is lost when it ends.";

// The saved progress; a store that cannot be read or written still lets the game go on in memory.
// A browser keeps the file in the page's storage, copied there after each write.
std::unique_ptr<SqliteStore> OpenStore(const std::filesystem::path& file) {
  std::string problem;
  std::unique_ptr<SqliteStore> store;
  if (const std::string refused = browser::SavesRefused(); !refused.empty()) {
    store = SqliteStore::WithoutFile(file);
    problem = "This browser cannot keep the game's saves: " + refused + kGoesOnWithoutSaving;
  } else {
    try {
      store = SqliteStore::Open(file, &problem);
    } catch (const std::exception& e) {
      store = SqliteStore::WithoutFile(file);
      problem = std::string(e.what()) + kGoesOnWithoutSaving;
    }
  }
  if (!store->SavesToFile())
    Debug::LogWarning(problem);
  else if (!store->SetAsidePath().empty())
    Debug::LogError(problem);
  else if (!problem.empty())
    Debug::LogWarning(problem);
  store->onError = [](const std::string& message) { Debug::LogError(message); };
  // Each commit is copied to the page's lasting storage; once the player has completed a level (the
  // game's "Level" key) there is progress worth asking the browser to keep when short of space.
  store->onCommitted = [saved = store.get()] {
    browser::PersistSaves();
    if (saved->GetInt("Level") > 0) browser::KeepSavesLasting();
  };
  return store;
}

// The player's line for a run whose progress is not kept.
std::string NotKeptLine() {
#ifdef __EMSCRIPTEN__
  return "This browser does not keep the game's saves";
#else
  return "The save file cannot be written";
#endif
}

// Progress that never reached the file is named once more as the game ends.
bool ReportUnsaved(SqliteStore& store) {
  const std::vector<std::string> keys = store.UnsavedKeys();
  if (keys.empty()) return true;
  std::string names;
  for (size_t i = 0; i < keys.size(); ++i) names += (i ? ", \"" : "\"") + keys[i] + "\"";
  Report("the progress of this run (" + names + ") could not be saved to " + store.Path().string() + " and is lost");
  return false;
}

}  // namespace

std::string NonRegularKind(const std::filesystem::path& path) {
  std::error_code ec;
  switch (std::filesystem::status(path, ec).type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none: return "";
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a FIFO";
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "a special file";
  }
}

std::filesystem::path DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "junction";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "junction";
  return std::filesystem::current_path() / "junction-data";
}

Runtime::Runtime(RunOptions options, EngineHook registerScenes)
    : options_(std::move(options)), registerScenes_(std::move(registerScenes)) {}

std::filesystem::path Runtime::ContentFolder() const {
  return options_.contentDir.empty() ? std::filesystem::path(JUNCTION_CONTENT_DIR) : options_.contentDir;
}

bool Runtime::TakeRecording(const std::map<std::string, std::string>& header, const std::filesystem::path& contentDir) {
  const std::string name = options_.scriptFile.string();
  auto field = [&](const std::string& key) {
    auto it = header.find(key);
    return it == header.end() ? std::string() : it->second;
  };
  // A replay on other content or another build would not be the run that was recorded.
  if (field("version") != options_.version) {
    Report("the recording " + name + " was made by version " + field("version") + " of the game; this is version " +
           options_.version + ", so it would not replay the same run");
    return false;
  }
  const std::string content = ContentFingerprint(contentDir, options_.extraContent);
  if (field("content") != content) {
    Report("the recording " + name + " was made with other content (fingerprint " + field("content") +
           ", these files give " + content + "), so it would not replay the same run");
    return false;
  }
  auto whole = [&](const std::string& key, uint64_t most, uint64_t& out) {
    const std::string text = field(key);
    uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value > most) {
      Report(name + ": the header's " + key + " '" + text + "' is not a whole number from 0 to " + std::to_string(most));
      return false;
    }
    out = value;
    return true;
  };
  uint64_t seed = 0, scene = 0;
  if (!whole("seed", 4294967295ull, seed) || !whole("scene", 1000, scene)) return false;
  if (!options_.seedGiven) options_.seed = seed;
  if (!options_.sceneGiven) options_.scene = static_cast<int>(scene);
  replayStoreFrom_ = options_.scriptFile;
  replayStore_ = field("store");
  return true;
}

namespace {

// A replay's own data folder, removed when the run is over.
struct RemoveWhenDone {
  std::filesystem::path path;
  ~RemoveWhenDone() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

// Everything a run holds while its frames play, on the heap: in the browser the run outlives the
// call that started it, and the page calls each frame. Members go in the order they are made, so
// they are torn down in reverse: the engine before the subsystems it reaches, the trace last.
struct Runtime::Session {
  RunOptions options;
  std::shared_ptr<void> keepAlive;
  std::optional<ScriptPlayer> script;
  RemoveWhenDone temporary;
  std::optional<Recorder> recorder;
  DataDirLock lock;
  TraceCloser traceCloser;
  SqliteStore* saved = nullptr;
  std::unique_ptr<Window> window;
  // The opened store, until the engine takes it.
  std::unique_ptr<SqliteStore> store;
  // The engine with its subsystems (which outlive its teardown of the scenes).
  EngineKit kit;
  std::function<void(const std::string&)> progressNotKept;
  std::optional<SavesWatch> saves;
  std::optional<FrameLoop> loop;

  // One frame and the wait after it; false once the run has ended.
  bool Step() {
    if (!loop->Frame()) return false;
    saves->Check();
    loop->WaitForNextFrame();
    return true;
  }

  // The run's exit status once its frames are over; progress that could not be saved is named.
  int Finish() {
    const bool savedAll = ReportUnsaved(*saved);
    // A trace or recording asked for and not written in full is a failed run, not a quiet one.
    bool wroteAll = true;
    std::string error;
    if (recorder && !recorder->Close(&error)) {
      Report(error);
      wroteAll = false;
    }
    if (!Trace::AllWritten(&error)) {
      Report(error);
      wroteAll = false;
    }
    return loop->Failed() || !savedAll || !wroteAll ? kExitFailure : kExitOk;
  }
};

#ifdef __EMSCRIPTEN__
namespace {

// The page's animation frame: one frame of the run, which ends when the game quits (or fails).
void PlayPageFrame(void* session) {
  auto* run = static_cast<Runtime::Session*>(session);
  try {
    if (run->Step()) return;
    run->Finish();
  } catch (const std::exception& e) {
    Report(std::string("error: ") + e.what());
  }
  emscripten_cancel_main_loop();
  delete run;
}

}  // namespace
#endif

Runtime::~Runtime() = default;

int Runtime::Run() {
  auto session = std::make_unique<Session>();
  Session& run = *session;
  run.keepAlive = keepAlive_;
  if (const std::optional<int> stop = PrepareRun(run)) return *stop;
  try {
    if (const std::optional<int> stop = OpenServices(run)) return *stop;
    if (const std::optional<int> stop = MakeEngine(run)) return *stop;
    return Loop(std::move(session));
  } catch (const std::exception& e) {
    Report(std::string("error: ") + e.what());
    return kExitFailure;
  }
}

std::optional<int> Runtime::ReadScript(Session& run) {
  // The script is checked whole before anything starts.
  std::optional<ScriptPlayer>& script = run.script;
  if (options_.scriptFile.empty()) return std::nullopt;
  const std::string name = options_.scriptFile.string();
  // A FIFO or a device would hang the start or never end, and a huge file would not fit: only
  // a regular file of a script's size is read.
  std::error_code ec;
  if (!std::filesystem::exists(options_.scriptFile, ec)) {
    Report("cannot read the script " + name + ": no such file");
    return kExitUsage;
  }
  if (const std::string kind = NonRegularKind(options_.scriptFile); !kind.empty()) {
    Report("cannot read the script " + name + ": " + kind + ", not a regular file");
    return kExitUsage;
  }
  const uintmax_t bytes = std::filesystem::file_size(options_.scriptFile, ec);
  if (!ec && bytes > kLongestScriptBytes) {
    Report("the script " + name + " is " + std::to_string(bytes) + " bytes; a script may be at most " +
           std::to_string(kLongestScriptBytes) + " bytes");
    return kExitUsage;
  }
  std::ifstream file(options_.scriptFile, std::ios::binary);
  if (!file) {
    Report("cannot read the script " + name + ": " + std::strerror(errno));
    return kExitUsage;
  }
  std::ostringstream text;
  text << file.rdbuf();
  ScriptParseResult parsed = ParseScript(text.str(), options_.scriptFile.string());
  if (!parsed.Ok()) {
    Report(parsed.error);
    return kExitUsage;
  }
  if (parsed.IsRecording() &&
      !TakeRecording(parsed.recording, ContentFolder()))
    return kExitUsage;
  script.emplace(std::move(parsed.commands));
  return std::nullopt;
}

std::optional<int> Runtime::PrepareRun(Session& run) {
  if (const std::optional<int> stop = ReadScript(run)) return *stop;
  std::optional<ScriptPlayer>& script = run.script;
  // A replay plays into a folder of its own unless told where, and always from the recorded store.
  if (!replayStoreFrom_.empty() && options_.dataDir.empty()) {
    run.temporary.path = options_.dataDir = MakeTemporaryDir();
    if (options_.dataDir.empty()) {
      Report("cannot make a temporary data directory for the replay");
      return kExitFailure;
    }
  }
  if (options_.dataDir.empty()) options_.dataDir = DefaultDataDir();

  if (!options_.headless) {
    // A screenshot needs no screen: without a display SDL renders offscreen. A window does.
    if (NoDisplay() && !options_.screenshotFile.empty()) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (NoDisplay()) {
      Report(std::string("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set): ") +
             kPlayWithoutWindow);
      return kExitFailure;
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(options_.dataDir, ec);
  if (ec) {
    Report("cannot create the data directory " + options_.dataDir.string() + ": " + ec.message());
    return kExitFailure;
  }
  if (!replayStoreFrom_.empty()) {
    std::string error;
    if (!RestoreRecordedStore(replayStoreFrom_, replayStore_, options_.dataDir, &error)) {
      Report(error);
      return kExitUsage;
    }
  }
  // Every windowed run records into memory, so F9 can keep what a tester just saw.
  std::optional<Recorder>& recorder = run.recorder;
  if (!options_.recordFile.empty() || !options_.headless) {
    RecordingStart start;
    start.version = options_.version;
    start.content = ContentFingerprint(ContentFolder(), options_.extraContent);
    start.seed = options_.seed;
    start.scene = options_.scene;
    if (!options_.extraContent.empty()) start.level = options_.extraContent.front();
    ReadStoreAsItIs(options_.dataDir, start);
    recorder.emplace(std::move(start));
  }

  long holder = 0;
  std::string lockError;
  if (!run.lock.Acquire(options_.dataDir, holder, lockError)) {
    if (!lockError.empty())
      Report("cannot use the data directory " + options_.dataDir.string() + ": " + lockError);
    else
      Report("the data directory " + options_.dataDir.string() + " is in use by another running game (" +
             (holder ? "process " + std::to_string(holder) : std::string("process unknown")) +
             "); close that game or start this one with another --data-dir");
    return kExitFailure;
  }

  if (!options_.traceFile.empty()) {
    std::string error;
    if (!Trace::Open(options_.traceFile, &error)) {
      Report(error);
      return kExitUsage;
    }
  }
  if (!options_.recordFile.empty()) {
    std::string error;
    if (!recorder->Open(options_.recordFile, &error)) {
      Report(error);
      return kExitUsage;
    }
    // What the recording writes is the run's input, in the trace as in a replay of it.
    if (script) script->SetTracing(false);
  }

  return std::nullopt;
}

std::optional<int> Runtime::OpenServices(Session& run) {
  run.store = OpenStore(options_.dataDir / "store.db");
  run.saved = run.store.get();
  storeSetAside_ = run.store->SetAsidePath();

  std::unique_ptr<Window>& window = run.window;
  if (!options_.headless) {
    std::string error;
    {
      const QuietStartup quiet(!options_.verbose);
      window = Window::Open(options_.width, options_.height, options_.dataDir, &error);
    }
    if (!window) {
      Report(error + "; " + kPlayWithoutWindow);
      return kExitFailure;
    }
  }
  return std::nullopt;
}

std::optional<int> Runtime::MakeEngine(Session& run) {
  const std::optional<ScriptPlayer>& script = run.script;
  const std::unique_ptr<Window>& window = run.window;
  EngineOptions engineOptions;
  engineOptions.headless = options_.headless;
  engineOptions.virtualFrameSeconds = kFrameSeconds;
  engineOptions.seed = options_.seed;
  engineOptions.dataDir = options_.dataDir;
  engineOptions.contentDir = options_.contentDir;
  // A developer can point a run at another content folder (a mod, a damaged copy in a test).
  if (const char* content = std::getenv("JUNCTION_CONTENT_DIR"); content && *content) engineOptions.contentDir = content;
  engineOptions.store = std::move(run.store);
  // A window draws on while a scene loads in the background; a recorded run waits for it, so a
  // replay switches scenes at the same frame.
  engineOptions.repeatableLoads = run.recorder.has_value() || (script && script->HasFrameTimes());
  Engine& engine = run.kit.Make(std::move(engineOptions));
  run.progressNotKept = progressNotKept_;
  SavesWatch& saves = run.saves.emplace(run.progressNotKept, *run.saved);

  registerScenes_(engine);
  if (!engine.HasScene(options_.scene)) {
    Report("--scene: no scene with build index " + std::to_string(options_.scene) + "; the scenes are " +
           SceneChoices(engine));
    return kExitUsage;
  }

  // Headless runs mix nothing but still track what plays.
  run.kit.Add({.audioDevice = !options_.headless, .quietDevice = !options_.verbose, .window = window.get()});
  // A replay in a window plays what was recorded: the window's own pointer, keys and focus wait.
  if (window && script && script->HasFrameTimes()) window->SetLiveInput(false);

  for (const EngineHook& hook : beforeBoot_) hook(engine);
  engine.Boot(options_.scene);
  for (const EngineHook& hook : afterBoot_) hook(engine);
  if (!run.saved->SavesToFile()) saves.Tell(NotKeptLine());
  return std::nullopt;
}

int Runtime::Loop(std::unique_ptr<Session> session) {
  Session& run = *session;
  std::optional<ScriptPlayer>& script = run.script;
  std::optional<Recorder>& recorder = run.recorder;
  std::unique_ptr<Window>& window = run.window;
  run.options = options_;
  LoopParts parts{window.get(), run.kit.GetRenderer(), script ? &*script : nullptr, recorder ? &*recorder : nullptr,
                  options_.dataDir};
  FrameLoop& loop = run.loop.emplace(run.kit.GetEngine(), run.options, parts);
#ifdef __EMSCRIPTEN__
  // The page owns the loop: each of its animation frames plays one frame of the run, which now
  // belongs to the page. This call does not come back.
  emscripten_set_main_loop_arg(PlayPageFrame, session.release(), 0, true);
#endif
  while (run.Step()) {
  }
  end_ = loop.End();
  return run.Finish();
}

}  // namespace engine
