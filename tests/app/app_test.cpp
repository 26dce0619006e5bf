// The junction executable: its input scripts, the window's canvas mapping, and whole runs of the
// built program (trace, scripts, usage errors, a corrupt store, determinism, the offscreen window).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <chrono>
#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/app/script.h"
#include "engine/app/window.h"
#include "engine/core/store.h"

using engine::Key;
using engine::ParseScript;
using engine::ScriptCommand;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// ---- script parsing ---------------------------------------------------------------------------

struct GoodLine {
  // One script line and everything ParseScript should make of it. Fields a command has no use for
  // are given as {0, 0}, "" or Key::None, so each case also checks that the parser leaves them at
  // those values.
  const char* text;
  ScriptCommand::Type type;
  double time;
  engine::Vec2 position;
  std::string name;
  Key key;
};

TEST(ScriptParse, GoodLines) {
  // The rows vary the form as well as the command: spaces before, between and after the words, a
  // trailing # comment that must not end up in the name, a name with a space inside it, a key name
  // in lower case, and a time in exponent form (1e1 is 10 seconds).
  const GoodLine cases[] = {
      {"0 tap 540 960", ScriptCommand::Type::Tap, 0, {540, 960}, "", Key::None},
      {"  1.25   tap  -10  2000.5  ", ScriptCommand::Type::Tap, 1.25, {-10, 2000.5f}, "", Key::None},
      {"0.5 tap-ui SandboxButton # the big button", ScriptCommand::Type::TapUi, 0.5, {0, 0}, "SandboxButton", Key::None},
      {"2 tap-ui Play Button", ScriptCommand::Type::TapUi, 2, {0, 0}, "Play Button", Key::None},
      {"3 key W", ScriptCommand::Type::Key, 3, {0, 0}, "", Key::W},
      {"3 key escape", ScriptCommand::Type::Key, 3, {0, 0}, "", Key::Escape},
      {"4 pause", ScriptCommand::Type::Pause, 4, {0, 0}, "", Key::None},
      {"4 resume", ScriptCommand::Type::Resume, 4, {0, 0}, "", Key::None},
      {"1e1 quit", ScriptCommand::Type::Quit, 10, {0, 0}, "", Key::None},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.text);
    const engine::ScriptParseResult result = ParseScript(c.text, "s.txt");
    // An ASSERT here leaves the whole test, so the rows after a failing one don't run. It has to
    // be one, because commands[0] is read below.
    ASSERT_TRUE(result.Ok()) << result.error;
    ASSERT_EQ(result.commands.size(), 1u);
    const ScriptCommand& command = result.commands[0];
    EXPECT_EQ(command.type, c.type);
    EXPECT_DOUBLE_EQ(command.time, c.time);
    EXPECT_EQ(command.position, c.position);
    EXPECT_EQ(command.name, c.name);
    EXPECT_EQ(command.key, c.key);
  }
}

TEST(ScriptParse, SkipsCommentsAndBlankLinesAndKeepsLineNumbers) {
  // Line numbers count every line of the text, the skipped ones too: the comment is 1, the blank
  // is 2, so the first command is on 3, and the line of spaces puts the next on 5. The text also
  // mixes \r\n with \n, repeats the time 1 (equal times are allowed) and ends without a newline.
  const auto result = ParseScript("# warm-up\n\n1 key W\r\n   \n1 key L\n2 quit", "s.txt");
  ASSERT_TRUE(result.Ok()) << result.error;
  ASSERT_EQ(result.commands.size(), 3u);
  EXPECT_EQ(result.commands[0].line, 3);
  EXPECT_EQ(result.commands[1].line, 5);
  EXPECT_EQ(result.commands[2].line, 6);
}

TEST(ScriptParse, BadLinesNameFileLineAndFault) {
  // Each bad line is paired with its whole message, so rewording an error in the parser means
  // changing it here too.
  const std::pair<const char*, const char*> cases[] = {
      {"x tap 1 2", "s.txt:2: bad time 'x' (expected seconds, e.g. 1.5)"},
      {"nan quit", "s.txt:2: bad time 'nan' (expected seconds, e.g. 1.5)"},
      {"-1 quit", "s.txt:2: time -1 is negative"},
      {"0.5 quit", "s.txt:2: time 0.5 comes before the previous command's time 1 (times must not decrease)"},
      {"3", "s.txt:2: missing command after the time"},
      {"3 jump", "s.txt:2: unknown command 'jump' (expected tap, tap-ui, key, pause, resume, quit, or a recording's press, release, move, key-down, key-up, frames)"},
      {"3 tap 5", "s.txt:2: tap needs X and Y in canvas units"},
      {"3 tap 5 y", "s.txt:2: bad number 'y'"},
      {"3 tap-ui   # nothing", "s.txt:2: tap-ui needs the name of a UI object"},
      {"3 key", "s.txt:2: key needs one key name, e.g. W or Escape"},
      {"3 key Hyper", "s.txt:2: unknown key 'Hyper'"},
      {"3 quit now", "s.txt:2: quit takes no arguments"},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    // The bad line goes second, after a good command at time 1, which is why each message says
    // s.txt:2. The "0.5 quit" row needs that earlier time to be out of order; the rows at time 3
    // lie between 1 and 4, so order is not what fails them.
    const auto result = ParseScript(std::string("1 key W\n") + line + "\n4 quit\n", "s.txt");
    EXPECT_EQ(result.error, expected);
    // One bad line voids the whole script: the good lines around it must not come back as commands
    // that a caller might run.
    EXPECT_TRUE(result.commands.empty());
  }
}

// ---- canvas mapping ---------------------------------------------------------------------------

TEST(CanvasMapping, WindowPointsLandOnTheLetterboxedCanvas) {
  struct Case {
    engine::Vec2 window, point, canvas;
  };
  // The canvas is 1080 by 1920 with y growing upwards, while window points count y from the top.
  // Worked example: a 1080x960 window fits the canvas at scale 0.5, so it covers 540x960 and
  // leaves 270 on each side; window point (270, 0) is then the canvas's top-left, (0, 1920). At
  // 540x1200 the scale is 0.5 again and the spare 240 makes bars of 120 above and below.
  const Case cases[] = {
      {{540, 960}, {0, 0}, {0, 1920}},       // top-left corner is the canvas's top-left
      {{540, 960}, {540, 960}, {1080, 0}},   // bottom-right corner
      {{1080, 960}, {270, 0}, {0, 1920}},    // a wide window has bars left and right
      {{1080, 960}, {540, 480}, {540, 960}},
      {{540, 1200}, {270, 600}, {540, 960}},  // a tall one above and below
      {{540, 1200}, {0, 120}, {0, 1920}},
  };
  for (const Case& c : cases) {
    const engine::Vec2 canvas = engine::CanvasFromWindow(c.point, c.window);
    EXPECT_NEAR(canvas.x, c.canvas.x, 1e-3) << c.window.x << "x" << c.window.y;
    EXPECT_NEAR(canvas.y, c.canvas.y, 1e-3) << c.window.x << "x" << c.window.y;
  }
}

// ---- whole runs of the executable -------------------------------------------------------------

struct RunResult {
  // Stays -1 unless the command exited normally, so it can't be mistaken for the 0 or 2 the tests
  // look for.
  int status = -1;
  std::vector<std::string> errLines;
  std::string err;
};

// Splits on \n. A newline at the end of the text adds no empty last line, blank lines in the
// middle are kept, and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file that can't be opened reads as an empty string, with no error. Tests that compare two
// files therefore need some other check that there was something to compare.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game running beside the test, its stderr read as it comes: the test goes by what the game says,
// never by the clock, and gives up only after a deadline no loaded machine comes near.
class LiveGame {
 public:
  // `command` may begin with NAME=value settings, which env applies before it starts the program.
  // Both the shell and env replace themselves by exec, so pid_ is the game's own process and the
  // signals sent below reach it directly.
  explicit LiveGame(const std::string& command) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(ends[1], 2);
      ::close(ends[0]);
      ::close(ends[1]);
      ::execl("/bin/sh", "sh", "-c", ("exec env " + command + " >/dev/null").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[1]);
    // The parent keeps only the read end. While it still held a write end, the pipe would never
    // report its end, and Close would wait for ever.
    err_ = ends[0];
  }
  ~LiveGame() {
    // Reached with a live child when a failed ASSERT returns from the test early: the game is
    // killed and reaped so that it doesn't outlive the test. After Close pid_ is -1 and nothing is
    // signalled.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) ::close(err_);
  }
  // The object owns a process and a descriptor; a copy would kill and close both a second time.
  LiveGame(const LiveGame&) = delete;
  LiveGame& operator=(const LiveGame&) = delete;

  // True once a line holding `text` has come since the last line waited for.
  bool WaitFor(const std::string& text) {
    // One deadline covers the whole call, however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (;;) {
      // next_ carries over between calls, so a line is looked at once and an earlier message can't
      // satisfy a later wait. Lines that don't match are passed over for good, so waits must be
      // written in the order the game speaks. Text still without its newline is not searched.
      for (; next_ < lines_.size(); ++next_)
        if (lines_[next_].find(text) != std::string::npos) {
          // Step past the matching line, or the next wait for the same text would find it again.
          ++next_;
          return true;
        }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // A false from Read means the time ran out, the game closed its stderr, or the call failed;
      // waiting longer is given up in each case. After a true the loop searches again, since the
      // bytes may or may not have completed a line.
      if (left.count() <= 0 || !Read(static_cast<int>(left.count()))) return false;
    }
  }

  // Closes the game as its window's close button does; its exit status.
  int Close() {
    ::kill(pid_, SIGTERM);
    // Reads to the end of the stream before waiting for the process: a game blocked on a full pipe
    // could never exit, and its last words belong in Said(). This wait has no deadline.
    while (Read(-1)) {
    }
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    // The child is reaped, so its number may be given to another process; -1 keeps the destructor
    // from signalling it.
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Everything the game has said so far.
  std::string Said() const {
    // Includes the lines WaitFor has already passed and the unfinished last one, so a failure
    // message shows the whole output.
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all + partial_;
  }

 private:
  // Takes what the game has said, waiting at most `milliseconds` (-1: until it says more or ends).
  bool Read(int milliseconds) {
    pollfd watched{err_, POLLIN, 0};
    // Zero is a timeout and a negative result an error; neither leaves anything to read.
    if (::poll(&watched, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(err_, buffer, sizeof buffer);
    // Zero bytes mean that every write end is closed, which is how Close learns that the game has
    // ended.
    if (got <= 0) return false;
    // A read can stop in the middle of a line, so the rest waits in partial_. For example "level
    // re" followed by "loaded\n" becomes the single line "level reloaded".
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        partial_ += buffer[i];
        continue;
      }
      lines_.push_back(partial_);
      partial_.clear();
    }
    // True says that bytes came, not that a line was completed.
    return true;
  }

  // The running child, or -1 when there is none to kill or wait for.
  pid_t pid_ = -1;
  int err_ = -1;
  // Finished lines, without their newline. They are only appended to, which keeps next_ valid.
  std::vector<std::string> lines_;
  // Index of the first line WaitFor has not examined yet.
  size_t next_ = 0;
  std::string partial_;
};

// Replaces a file's text in one step, as an editor's save does: a reader never sees it half-written.
void SaveFile(const fs::path& path, const std::string& text) {
  // The draft lies in the same directory, hence on the same file system, where a rename replaces
  // the target in one step.
  const fs::path draft = path.string() + ".draft";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // draft before it is renamed.
  std::ofstream(draft, std::ios::binary) << text;
  fs::rename(draft, path);
}

// Where two traces part: empty when they are the same, else the first line that differs in each.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> left = Lines(a), right = Lines(b);
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::string l = i < left.size() ? left[i] : "(the end)", r = i < right.size() ? right[i] : "(the end)";
    if (l != r) return "line " + std::to_string(i + 1) + ":\n  " + l + "\n  " + r;
  }
  return "";
}

// Gives each test a directory of its own and the means to run the built program in it: write a
// script, Run, then read the trace, the store or stderr back from that directory.
class AppRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep tests that run at the same time out of each other's
    // stores and traces.
    dir_ = fs::temp_directory_path() / ("junction-app-" + std::to_string(::getpid()) + "-" + test->name());
    // Clears what an interrupted earlier process with the same id may have left, since a leftover
    // store would change how the game starts.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A fatal failure in SetUp makes gtest skip the test body, so a missing build gives this one
    // message instead of a failed run in each test.
    ASSERT_TRUE(fs::exists(Binary())) << "build the junction executable first: " << Binary();
  }
  // Runs after failures too, so nothing is left to inspect; that is why the checks print the
  // program's stderr with them.
  void TearDown() override { fs::remove_all(dir_); }

  // JUNCTION_BINARY_DIR has to be defined by the build as a string literal, as it is joined to the
  // one after it.
  static std::string Binary() { return JUNCTION_BINARY_DIR "/app/junction"; }
  fs::path Path(const std::string& name) const { return dir_ / name; }
  // In single quotes for the shell, so spaces in the temporary path do no harm; a single quote in
  // it would end the quoting.
  std::string Quoted(const std::string& name) const { return "'" + Path(name).string() + "'"; }

  // `environment` is a list of NAME=value words put before the program, so the settings hold for
  // this run alone. The call returns when the program has ended.
  RunResult Run(const std::string& arguments, const std::string& environment = "") const {
    // The same two files serve each run of a test and are overwritten by the next, so the result
    // carries its own copy of stderr.
    const fs::path out = Path("stdout.txt"), err = Path("stderr.txt");
    const std::string command = environment + " '" + Binary() + "' " + arguments + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.err = ReadFile(err);
    result.errLines = Lines(result.err);
    return result;
  }

  fs::path WriteScript(const std::string& text) const {
    // The unnamed stream closes at the end of the statement, so the text is on disk before a run
    // reads it. A second call in the same test replaces the script.
    std::ofstream(Path("script.txt")) << text;
    return Path("script.txt");
  }

  // Every line of the trace, each checked to be an object with frame, t and kind.
  std::vector<json> ReadTrace(const std::string& name) const {
    std::vector<json> lines;
    for (const std::string& text : Lines(ReadFile(Path(name)))) {
      // With exceptions switched off, a malformed line parses to a discarded value, which is not
      // an object and fails the next check instead of ending the test with a throw.
      const json line = json::parse(text, nullptr, false);
      EXPECT_TRUE(line.is_object()) << text;
      // The bad line has failed the test already; it is left out so that callers can look up keys
      // in what they get. ASSERT can't be used here, because it needs a function that returns
      // void.
      if (!line.is_object()) continue;
      // contains comes first because operator[] on a const json must not be given a key that is
      // absent.
      EXPECT_TRUE(line.contains("frame") && line["frame"].is_number_unsigned()) << text;
      EXPECT_TRUE(line.contains("t") && line["t"].is_number()) << text;
      EXPECT_TRUE(line.contains("kind") && line["kind"].is_string()) << text;
      lines.push_back(line);
    }
    return lines;
  }

  static std::vector<json> OfKind(const std::vector<json>& trace, const std::string& kind) {
    std::vector<json> out;
    for (const json& line : trace)
      if (line.value("kind", "") == kind) out.push_back(line);
    return out;
  }
  static bool HasLog(const std::vector<json>& trace, const std::string& text) {
    // Matches a part of the message, so the tests don't depend on what stands before or after it.
    for (const json& line : OfKind(trace, "log"))
      if (line.value("text", "").find(text) != std::string::npos) return true;
    return false;
  }

  fs::path dir_;
};

TEST_F(AppRun, HeadlessRunWritesAWellFormedTrace) {
  const RunResult run = Run("--headless --verbose --scene 3 --seconds 5 --seed 1 --data-dir " + Quoted("data") + " --trace " + Quoted("t.jsonl"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> trace = ReadTrace("t.jsonl");
  const std::vector<json> scenes = OfKind(trace, "scene");
  // An ASSERT, because scenes[0] is read next.
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["index"], 3);
  EXPECT_EQ(scenes[0]["name"], "Sandbox");
  EXPECT_TRUE(HasLog(trace, "Crate landed on Ground")) << "the physics world steps the scene";
  // The data directory didn't exist before the run: the program creates it along with the store.
  EXPECT_TRUE(fs::exists(Path("data") / "store.db"));
}

TEST_F(AppRun, ScriptTapsUiAndCanvasPointsPressesKeysAndQuits) {
  // Covers a name that isn't on screen, the same button by name and by canvas point, a tap that
  // hits nothing, a key, and a command after quit that must not run.
  WriteScript(
      "# the sandbox button sits at the canvas point (540, 384)\n"
      "0.2 tap-ui Nowhere\n"
      "0.5 tap-ui SandboxButton\n"
      "0.7 tap 540 384\n"
      "0.8 tap 100 1800\n"
      "1 key W\n"
      "2 quit\n"
      "5 key L\n");
  const RunResult run = Run("--headless --verbose --scene 3 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt") +
                            " --trace " + Quoted("t.jsonl"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> trace = ReadTrace("t.jsonl");

  std::vector<std::string> commands;
  for (const json& line : OfKind(trace, "input")) commands.push_back(line["command"]);
  // Two of the script's seven commands leave no input line: the tap on Nowhere, which found no
  // object, and the key L after the quit. So the first entry is the tap on SandboxButton.
  EXPECT_EQ(commands, (std::vector<std::string>{"tap-ui", "tap", "tap", "key", "quit"}));
  const json tapUi = OfKind(trace, "input")[0];
  EXPECT_EQ(tapUi["name"], "SandboxButton");
  // A tap by name is recorded with the canvas point it was turned into, here the same point the
  // script then taps by number.
  EXPECT_NEAR(tapUi["x"].get<double>(), 540, 1e-3);
  EXPECT_NEAR(tapUi["y"].get<double>(), 384, 1e-3);

  EXPECT_TRUE(HasLog(trace, "Nowhere")) << "a missing UI object is named in a warning";
  EXPECT_TRUE(HasLog(trace, "SandboxButton clicked"));
  EXPECT_TRUE(HasLog(trace, "Sandbox key W"));
  EXPECT_FALSE(HasLog(trace, "Sandbox key L")) << "the run went on past its quit";

  // The start records which catalogue order the save's car numbers follow; the rest are the taps.
  std::vector<json> writes;
  for (const json& w : OfKind(trace, "store"))
    if (w["key"] != "CarOrder") writes.push_back(w);
  ASSERT_EQ(writes.size(), 2u) << "two taps on the button, none beside it";
  // The second write holds the running count: the tap by name made it 1 and the tap at (540, 384)
  // made it 2.
  EXPECT_EQ(writes[1]["key"], "sandbox.clicks");
  EXPECT_EQ(writes[1]["value"], 2);

  const json quit = OfKind(trace, "input").back();
  // Commands take effect on whole frames, so the quit may fall slightly off 2.0; 1/30 s allows two
  // frames at 60 a second.
  EXPECT_NEAR(quit["t"].get<double>(), 2.0, 1.0 / 30);
  EXPECT_LE(trace.back()["t"].get<double>(), 2.0 + 1e-6);
}

TEST_F(AppRun, HeadlessStopsAfterTenSecondsWithoutOtherEnd) {
  // The two keys lie 0.05 s either side of the ten-second limit, and the script has no quit, so
  // only the limit can keep the second one out.
  WriteScript("9.95 key W\n10.05 key L\n");
  const RunResult run = Run("--headless --verbose --scene 3 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt") +
                            " --trace " + Quoted("t.jsonl"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> trace = ReadTrace("t.jsonl");
  EXPECT_TRUE(HasLog(trace, "Sandbox key W"));
  EXPECT_FALSE(HasLog(trace, "Sandbox key L"));
  ASSERT_FALSE(trace.empty());
  // The lower bound shows that the run lasted its full time, the upper one that it didn't go
  // beyond it.
  EXPECT_GT(trace.back()["t"].get<double>(), 9.9);
  EXPECT_LE(trace.back()["t"].get<double>(), 10.0 + 1e-6);
}

TEST_F(AppRun, PauseAndResumeInAScriptReachTheGameAndItsSdks) {
  WriteScript("9 pause\n9.5 resume\n10 quit\n");
  const RunResult run = Run("--headless --verbose --seed 3 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt") +
                            " --trace " + Quoted("t.jsonl"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> trace = ReadTrace("t.jsonl");
  // The audio advert's tracker hears both, and the analytics SDK starts again on the resume; each
  // on the frame that reaches its command's time. The game's clock stands still in between.
  std::vector<std::string> heard;
  // Rounds the time up to the next tenth, so a frame just short of the mark is named by the mark:
  // 8.99 gives ceil(89.9) / 10, printed as " at 9.0". The resume is expected at 9.0 as well,
  // although its command says 9.5, because t doesn't advance during the pause.
  auto at = [](const json& line) {
    char text[16];
    std::snprintf(text, sizeof text, " at %.1f", std::ceil(line["t"].get<double>() * 10) / 10);
    return std::string(text);
  };
  for (const json& line : OfKind(trace, "sdk")) {
    if (line["sdk"] == "audio_ads" && line["call"] == "OnApplicationPause")
      heard.push_back((line["args"]["paused"].get<bool>() ? "pause" : "resume") + at(line));
    // The bound at 8.5 leaves out any Initialize from earlier in the run, such as one at the
    // start.
    if (line["sdk"] == "analytics" && line["call"] == "Initialize" && line["t"].get<double>() > 8.5)
      heard.push_back("analytics" + at(line));
  }
  // The order in which the SDKs hear of the pause is not under test; sorting makes the list
  // comparable whatever it is.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"analytics at 9.0", "pause at 9.0", "resume at 9.0"}));
  uint64_t pausedAt = 0, resumedAt = 0;
  for (const json& line : OfKind(trace, "input")) {
    if (line["command"] == "pause") pausedAt = line["frame"].get<uint64_t>();
    if (line["command"] == "resume") resumedAt = line["frame"].get<uint64_t>();
  }
  // Frame numbers go on while t stands still, so they measure the pause: 0.5 s at 60 frames a
  // second is 30. Both numbers start at 0, so missing commands would fail here too.
  EXPECT_EQ(resumedAt - pausedAt, 30u) << "half a second of frames, drawn while paused";
  EXPECT_TRUE(HasLog(trace, "[DAWNLINE] AudioAd OnApplicationPause: True"));
  EXPECT_TRUE(HasLog(trace, "[DAWNLINE] AudioAd OnApplicationPause: False"));
}

TEST_F(AppRun, UsageErrorsGiveOneLineAndStatusTwo) {
  std::ofstream(Path("bad.txt")) << "1 key W\n2 dance\n";
  // Each faulty argument is paired with the text its error line must contain, so the user can tell
  // which argument was at fault.
  const std::pair<std::string, std::string> cases[] = {
      {"--bogus", "--bogus"},
      {"--script " + Quoted("missing.txt"), "missing.txt"},
      {"--size big", "big"},
      {"--scene 7", "7"},
      {"--script " + Quoted("bad.txt"), "bad.txt:2: unknown command 'dance'"},
  };
  for (const auto& [arguments, named] : cases) {
    SCOPED_TRACE(arguments);
    // One frame keeps the run short should a faulty argument be accepted after all.
    const RunResult run = Run("--headless --frames 1 --data-dir " + Quoted("data") + " " + arguments);
    EXPECT_EQ(run.status, 2);
    ASSERT_FALSE(run.errLines.empty());
    EXPECT_NE(run.errLines[0].find(named), std::string::npos) << run.err;
    // The pointer to --help may follow as a second line; anything more counts as noise.
    const bool hinted = run.errLines.size() == 2 && run.errLines[1] == "Run with --help for more information.";
    EXPECT_TRUE(run.errLines.size() == 1 || hinted) << run.err;
  }
}

TEST_F(AppRun, CorruptStoreIsSetAsideAndTheGameStartsFresh) {
  fs::create_directories(Path("data"));
  // A fixed seed gives the same 4096 bytes each time, so a failure can be repeated.
  std::mt19937 random(7);
  std::ofstream store(Path("data") / "store.db", std::ios::binary);
  for (int i = 0; i < 4096; ++i) store.put(static_cast<char>(random()));
  // Closed before the run, or part of the bytes could still be in the stream's buffer when the
  // game opens the file.
  store.close();

  const RunResult run = Run("--headless --verbose --scene 3 --frames 5 --data-dir " + Quoted("data"));
  ASSERT_EQ(run.status, 0) << run.err;
  bool setAside = false;
  // Only the prefix of the new name is checked, as the rest of it isn't fixed here.
  for (const auto& entry : fs::directory_iterator(Path("data")))
    setAside = setAside || entry.path().filename().string().starts_with("store.db.corrupt-");
  EXPECT_TRUE(setAside);
  bool reported = false;
  for (const std::string& line : run.errLines)
    reported = reported || (line.starts_with("error:") && line.find("store.db") != std::string::npos);
  EXPECT_TRUE(reported) << run.err;
}

TEST_F(AppRun, SameSeedGivesTheSameTrace) {
  // A tap and a key, so that the comparison covers input handling as well as the undisturbed
  // scene.
  WriteScript("0.5 tap-ui SandboxButton\n1 key W\n3 quit\n");
  for (const char* name : {"a", "b"}) {
    // Each run has its own data directory: on a shared one the second would start from the clicks
    // the first had stored. As the two names differ, the traces can match only if they don't
    // contain the directory.
    const RunResult run = Run(std::string("--headless --verbose --scene 3 --seed 42 --data-dir ") + Quoted(std::string("data-") + name) +
                              " --script " + Quoted("script.txt") + " --trace " + Quoted(std::string(name) + ".jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string first = ReadFile(Path("a.jsonl"));
  // Two missing files would both read as empty and compare equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, ReadFile(Path("b.jsonl")));
}

// The bot over three levels of the real game, with a script: the seed alone decides the run.
TEST_F(AppRun, TheGameWithTheSameSeedAndScriptPlaysTheSameAndAnotherSeedOtherwise) {
  WriteScript("5 pause\n5.5 resume\n");
  // Runs a and b share a seed and must match byte for byte; c differs from them in the seed alone,
  // apart from its file names.
  for (const auto& [name, seed] : {std::pair{"a", "42"}, std::pair{"b", "42"}, std::pair{"c", "43"}}) {
    const RunResult run = Run(std::string("--headless --autoplay --levels 3 --seed ") + seed + " --data-dir " +
                              Quoted(std::string("data-") + name) + " --script " + Quoted("script.txt") + " --trace " +
                              Quoted(std::string(name) + ".jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::vector<json> first = ReadTrace("a.jsonl");
  size_t completed = 0;
  // Adds the comparison as 0 or 1, which counts the matching events.
  for (const json& line : OfKind(first, "event")) completed += line["name"] == "LevelCompleted";
  EXPECT_EQ(completed, 3u) << "the bot played three levels";
  EXPECT_EQ(ReadFile(Path("a.jsonl")), ReadFile(Path("b.jsonl")));

  // Another seed moves the computer traffic, and the bot's taps with it.
  auto events = [](const std::vector<json>& trace) {
    std::vector<std::string> out;
    for (const json& line : OfKind(trace, "event")) out.push_back(line.dump());
    return out;
  };
  // Compares the event lines only, so a difference elsewhere in the trace is not enough: the play
  // itself has to differ.
  EXPECT_NE(events(first), events(ReadTrace("c.jsonl")));
}

TEST_F(AppRun, WindowRunsOnTheOffscreenDriver) {
  WriteScript("0 tap-ui SandboxButton\n");
  // There is no --headless here, so the run goes through the window code; SDL's offscreen driver
  // lets it do so without a display.
  const RunResult run = Run("--verbose --scene 3 --frames 10 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt") +
                                " --trace " + Quoted("t.jsonl"),
                            // The GL driver keeps some allocations until the process ends: not leaks of ours.
                            "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<json> trace = ReadTrace("t.jsonl");
  const std::vector<json> scenes = OfKind(trace, "scene");
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_EQ(scenes[0]["name"], "Sandbox");
  EXPECT_TRUE(HasLog(trace, "SandboxButton clicked")) << "the window's canvas takes the script's tap";
  ASSERT_FALSE(trace.empty());
  EXPECT_LE(trace.back()["frame"].get<uint64_t>(), 10u);
}

// ---- record and replay ------------------------------------------------------------------------

TEST(ScriptParse, RecordingsKeepTheirHeaderPressesAndFrameLengths) {
  // Mixes the three header lines with commands only a recording has. The header lines don't count
  // as commands, and the frames line is a single command however many lengths it lists, which
  // makes five in all.
  const auto result = ParseScript(
      "# Junction recording\n# seed: 7\n# scene: 1\n0.5 press 10 20 1\n0.5 move 11 21 1\n0.6 release 11 21 1\n"
      "0.6 key-down W\n0.6 frames 0.02*3 0.0125 1.04\n",
      "r.txt");
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(result.recording.at("seed"), "7");
  EXPECT_EQ(result.recording.at("scene"), "1");
  ASSERT_EQ(result.commands.size(), 5u);
  EXPECT_EQ(result.commands[0].type, ScriptCommand::Type::Press);
  EXPECT_EQ(result.commands[0].pointer, 1);
  EXPECT_EQ(result.commands[3].key, Key::W);
  // A window's frame that stalled past a second (a slow machine's first frames) is replayed as it was.
  EXPECT_EQ(result.commands[4].frameSeconds, (std::vector<double>{0.02, 0.02, 0.02, 0.0125, 1.04}));
  // The seed line alone is an ordinary comment; it is the "# Junction recording" line, absent
  // here, that makes a text a recording.
  EXPECT_FALSE(ParseScript("# seed: 7\n1 quit\n", "s.txt").IsRecording()) << "only a recording has a header";
  // The count after * must be at least 1 and a length must be above 0, so a frames line can't
  // contain an entry that stands for no frame or no time.
  EXPECT_EQ(ParseScript("1 frames 0.02*0\n", "s.txt").error,
            "s.txt:1: bad repeat count in '0.02*0' (expected 1 to 1000000 after the *)");
  EXPECT_EQ(ParseScript("1 frames 0.02 0\n", "s.txt").error,
            "s.txt:1: bad frame length '0' (expected seconds above 0 and at most 3600, e.g. 0.0167*3)");
}

// The bot's two levels on a seed, with a pause from a script: the computer traffic, and so every
// tap of the bot, comes from the seed, so only a replay on the recording's own seed plays the same.
TEST_F(AppRun, ARecordedRunReplaysWithAnIdenticalTraceOnTheRecordedSeed) {
  WriteScript("3 pause\n3.5 resume\n");
  const RunResult recorded = Run("--headless --autoplay --levels 2 --seed 42 --data-dir " + Quoted("data") + " --script " +
                                 Quoted("script.txt") + " --trace " + Quoted("run.jsonl") + " --record " + Quoted("rec.txt"));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // The replay takes seed, scene and store from the recording, into a data directory of its own.
  for (const char* name : {"a.jsonl", "b.jsonl"}) {
    // Replaying twice also shows that the first replay left the recording and its store as they
    // were.
    const RunResult replay = Run("--headless --script " + Quoted("rec.txt") + " --trace " + Quoted(name));
    ASSERT_EQ(replay.status, 0) << replay.err;
  }
  const std::vector<json> run = ReadTrace("run.jsonl");
  // A lost level counts as well as a won one: this test needs two finished plays, not two wins.
  size_t ended = 0;
  for (const json& line : OfKind(run, "event")) ended += line["name"] == "LevelCompleted" || line["name"] == "LevelFailed";
  EXPECT_EQ(ended, 2u) << "the bot played two levels";
  EXPECT_EQ(FirstDifference(ReadFile(Path("run.jsonl")), ReadFile(Path("a.jsonl"))), "");
  EXPECT_EQ(FirstDifference(ReadFile(Path("run.jsonl")), ReadFile(Path("b.jsonl"))), "");
}

TEST_F(AppRun, AWindowRunRecordedOffscreenReplaysHeadlessWithAnIdenticalTrace) {
  // A level started and the light switched; the run quits on the script's last line.
  WriteScript("0.5 tap-ui UI_TapToPlay\n0.8 tap 540 900\n1.3 tap 540 900\n1.6 quit\n");
  // A second run on the same data directory starts from a store with progress in it.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(Run("--scene 1 --seed 4 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt") +
                  " --trace " + Quoted("window.jsonl") + " --record " + Quoted("rec.txt"),
                  "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0").status, 0);
  // Both passes used the same file names, so from here on the checks concern the second one.
  EXPECT_TRUE(fs::exists(Path("rec.txt.store.db"))) << "the starting store is kept beside the recording";
  // Matches a frames command whose first length is below 0.1 s.
  EXPECT_NE(ReadFile(Path("rec.txt")).find(" frames 0.0"), std::string::npos) << "the window's frame times";
  const std::string window = ReadFile(Path("window.jsonl"));
  // Makes sure the trace holds actual play; without this, two runs whose taps did nothing could
  // still agree.
  EXPECT_NE(window.find("OnTapToPlay"), std::string::npos) << "the taps played the level";
  const RunResult replay = Run("--headless --script " + Quoted("rec.txt") + " --trace " + Quoted("replay.jsonl"));
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(FirstDifference(window, ReadFile(Path("replay.jsonl"))), "");
}

TEST_F(AppRun, AReplayOfOtherContentOrVersionRefusesInOneLine) {
  WriteScript("1 quit\n");
  // A short valid recording to alter. It is made without --trace, so t.jsonl can exist below only
  // if a refused replay wrote it.
  ASSERT_EQ(Run("--headless --scene 3 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt") +
                " --record " + Quoted("rec.txt")).status, 0);
  const std::string recording = ReadFile(Path("rec.txt"));
  const std::pair<std::string, std::string> cases[] = {
      {"# content: ", "was made with other content"},
      {"# version: ", "was made by version 0.0.1 of the game"},
  };
  for (const auto& [field, says] : cases) {
    SCOPED_TRACE(field);
    std::string changed = recording;
    // `at` is where the field's value starts. Replacing up to the end of that line leaves
    // everything else as recorded, so "# version: " followed by the real version becomes "#
    // version: 0.0.1", and that one value is the only reason to refuse.
    const size_t at = changed.find(field) + field.size();
    changed.replace(at, changed.find('\n', at) - at, field.starts_with("# content") ? "0123456789abcdef" : "0.0.1");
    std::ofstream(Path("changed.txt")) << changed;
    const RunResult replay = Run("--headless --script " + Quoted("changed.txt") + " --trace " + Quoted("t.jsonl"));
    EXPECT_EQ(replay.status, 2);
    ASSERT_EQ(replay.errLines.size(), 1u) << replay.err;
    EXPECT_NE(replay.errLines[0].find(says), std::string::npos) << replay.err;
    EXPECT_FALSE(fs::exists(Path("t.jsonl"))) << "it refuses before it starts";
  }
}

// ---- the difficulty report and live level editing --------------------------------------------

TEST_F(AppRun, TheReportHoldsWhatTheBotsOwnTableGivesForEachSeed) {
  // Three plays on each of four seeds make the 12 plays that the progress bar must reach. The
  // seeds are shared between two jobs, and the loop below compares them with plain single runs.
  const RunResult report = Run("--headless --autoplay --levels 3 --seeds 4 --jobs 2 --report " + Quoted("r.json"));
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.err.find("12/12 plays"), std::string::npos) << "the progress bar: " << report.err;
  const json data = json::parse(ReadFile(Path("r.json")));
  ASSERT_EQ(data["runs"].size(), 4u);
  for (const json& run : data["runs"]) {
    const unsigned seed = run["seed"];
    SCOPED_TRACE(seed);
    const fs::path table = Path("table.txt");
    // The table comes on stdout, so it is sent to a file of its own. The exit status isn't looked
    // at: a run that failed shows up as a wrong number of rows.
    std::system(("'" + Binary() + "' --headless --autoplay --levels 3 --seed " + std::to_string(seed) + " >'" +
                 table.string() + "' 2>/dev/null").c_str());
    std::vector<std::string> rows;
    // Rows of plays begin with their number; headings and other lines don't. The cast is needed
    // because isdigit is undefined for negative char values.
    for (const std::string& line : Lines(ReadFile(table)))
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) rows.push_back(line);
    ASSERT_EQ(rows.size(), run["plays"].size());
    for (size_t i = 0; i < rows.size(); ++i) {
      std::istringstream row(rows[i]);
      int play = 0, level = 0, crossed = 0;
      std::string outcome;
      double seconds = 0;
      // Columns are split at white space and read in this order, so a change to the table's layout
      // has to be followed here.
      row >> play >> level >> outcome >> crossed >> seconds;
      const json& p = run["plays"][i];
      EXPECT_EQ(p["level"], level);
      EXPECT_EQ(p["completed"], outcome == "completed");
      EXPECT_EQ(p["crossed"], crossed);
      // Wide enough for a value rounded to two decimals, which is off by 0.005 at most.
      EXPECT_NEAR(p["seconds"].get<double>(), seconds, 0.006);
    }
  }
  const json& first = data["perLevel"][0];
  EXPECT_EQ(first["level"], 1);
  // Each play must be accounted for once, as a win or under one of the three causes, so a new
  // cause of failure has to be added to this sum.
  EXPECT_EQ(first["plays"].get<int>(), first["wins"].get<int>() + first["failedBy"]["computer car"].get<int>() +
                                            first["failedBy"]["walker"].get<int>() + first["failedBy"]["other"].get<int>());
}

// The report can start at a later level: each seed's run begins with the levels before it won.
TEST_F(AppRun, TheReportFromALaterLevelStartsEachSeedThere) {
  const RunResult report = Run("--headless --autoplay --from 41 --levels 2 --seeds 2 --jobs 2 --report " + Quoted("r.json"));
  ASSERT_EQ(report.status, 0) << report.err;
  const json data = json::parse(ReadFile(Path("r.json")));
  ASSERT_EQ(data["runs"].size(), 2u);
  for (const json& run : data["runs"]) {
    ASSERT_EQ(run["plays"].size(), 2u);
    EXPECT_EQ(run["plays"][0]["level"], 41);
    const int next = run["plays"][1]["level"];
    // --levels counts plays, not different levels: after a win at 41 the second play is 42, after
    // a loss it is 41 again.
    EXPECT_EQ(next, run["plays"][0]["completed"].get<bool>() ? 42 : 41);
  }
  EXPECT_EQ(data["perLevel"][0]["level"], 41);

  // Level numbers start at 1, so 0 is refused as a usage error that names the option.
  const RunResult refused = Run("--headless --autoplay --from 0");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--from"), std::string::npos) << refused.err;
}

TEST_F(AppRun, EditingTheLevelFileRebuildsTheLevelAndABrokenEditKeepsTheLastGoodOne) {
  // The test edits a copy, so the level that ships with the game is never written to.
  fs::copy_file(fs::path(JUNCTION_CONTENT_DIR) / "levels" / "level_05.json", Path("level.json"));
  const std::string good = ReadFile(Path("level.json"));
  LiveGame game("SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 '" + Binary() + "' --level " + Quoted("level.json") +
                " --data-dir " + Quoted("data") + " --trace " + Quoted("t.jsonl"));
  // Each save waits for the game to have taken the one before, however slow the machine.
  ASSERT_TRUE(game.WaitFor("each save rebuilds the level")) << game.Said();
  // The added newline changes the file but not the level it describes, so the reload is due to the
  // save alone.
  SaveFile(Path("level.json"), good + "\n");
  ASSERT_TRUE(game.WaitFor("level.json reloaded")) << game.Said();
  // An object cut off in the middle, so it can't be parsed.
  SaveFile(Path("level.json"), "{\"title\": 5");
  ASSERT_TRUE(game.WaitFor("the last good version stays in play")) << game.Said();
  // The game has to end before its trace is read, so that the file is complete.
  ASSERT_EQ(game.Close(), 0) << game.Said();
  const std::vector<json> trace = ReadTrace("t.jsonl");
  EXPECT_TRUE(HasLog(trace, "level.json reloaded"));
  EXPECT_TRUE(HasLog(trace, "the last good version stays in play"));
  int prepared = 0;
  for (const json& e : OfKind(trace, "event")) prepared += e["name"] == "OnPrepareLevel";
  // One for the start and one for the good save; at least two, as the number isn't fixed beyond
  // that.
  EXPECT_GE(prepared, 2) << "the save rebuilt the level";
  bool shown = false;
  // Looked up with defaults, since a ui line without "object" or "active" would otherwise throw.
  for (const json& u : OfKind(trace, "ui")) shown = shown || (u.value("object", "") == "LevelFileError" && u.value("active", false));
  EXPECT_TRUE(shown) << "the broken edit's message is on screen";
}

// A car bought in the shop and the lower balance reach the save together, at the tap: a game
// that ends right after the purchase (here without ever saving a level) keeps both.
TEST_F(AppRun, ACarBoughtInTheShopIsSavedWithTheLowerBalanceAtOnce) {
  fs::create_directories(Path("data"));
  // Puts 500 coins in the store before the game first opens it. The opened store is not kept in a
  // variable, so this test doesn't hold on to it while the game runs.
  engine::SqliteStore::Open(Path("data") / "store.db", nullptr)->SetInt("Coin", 500);
  WriteScript(
      "0.8 tap-ui storeObject\n"
      "2 tap-ui UICars_6\n"  // Scout, 200 coins
      "2.2 quit\n");
  const RunResult run = Run("--headless --scene 1 --data-dir " + Quoted("data") + " --script " + Quoted("script.txt"));
  ASSERT_EQ(run.status, 0) << run.err;
  // Opened only after the game has exited, so it shows what was on disk at the end and not what
  // the game held in memory.
  auto store = engine::SqliteStore::Open(Path("data") / "store.db", nullptr);
  EXPECT_EQ(store->GetInt("Car_Scout"), 1);
  // 500 coins less the 200 for the car.
  EXPECT_EQ(store->GetInt("Coin"), 300);
  // The number is the one in UICars_6: the purchase also makes the car the current one.
  EXPECT_EQ(store->GetInt("MyCar"), 6);
}

}  // namespace
