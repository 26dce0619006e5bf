// The junction executable's command line as a newcomer meets it: every bad option gives one line
// and its exit status, the good ones run, no window opens where there is no display, and the bot
// never plays into the player's own save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the built junction executable as a child process and checks its exit status, stdout and
// stderr. The fixture gives each test a scratch folder, and its run helper builds a shell command,
// waits for it, then reads the two redirected streams back into one result object. Tests compare
// that result with exact text or line starts, and some also look at the files a run left behind.
// Those output files are reused by the next run in the same test, but earlier results hold their
// own copies of the text.
struct Outcome {
  int status = -1;
  std::string out, err;
  // With no newline in the text, find gives npos and substr returns the whole of it, so empty
  // stderr gives an empty line.
  std::string FirstErrLine() const { return err.substr(0, err.find('\n')); }
  // The game's own line about what went wrong (a run that got as far as starting the ad layer
  // has its start-up line before it).
  std::string ProblemLine() const {
    // The prefix counts only at the start of a line, so the same words in the middle of another
    // message are not taken for the problem.
    const size_t at = err.rfind("junction: ", 0) == 0 ? 0 : err.find("\njunction: ");
    if (at == std::string::npos) return "";
    // A later match points at the newline before the prefix, hence the step of one. For "ads
    // ready\njunction: x\n" the match is at 9, start is 10, the next newline is at 21, and the 11
    // characters of "junction: x" come back.
    const size_t start = at == 0 ? 0 : at + 1;
    return err.substr(start, err.find('\n', start) - start);
  }
};

// A file that is missing or cannot be opened reads as an empty string, so a run that wrote nothing
// shows up as a failed text comparison. Binary mode keeps the bytes of a PNG unchanged.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep tests running in parallel out of each other's folders. Ids
    // are reused by the system, so whatever an earlier run left under the same name is removed
    // first.
    dir_ = fs::temp_directory_path() / ("junction-cli-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(dir_);
    // Only the home folder is made here. The data folder is left for the game to create, which
    // lets a test check that a refused run never made it.
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs the game with no display and a home of its own; `environment` goes before the command.
  Outcome Run(const std::string& arguments, const std::string& environment = "") const {
    // The -u options must come before the assignments, and `environment` comes last, so a test can
    // set SDL_VIDEODRIVER again after it was cleared. The helper quotes its own paths, but
    // `arguments` goes to the shell as it is, so callers put quotes around theirs. Leak detection
    // is off because, in a sanitizer build, a leak report would change both stderr and the exit
    // status.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_DATA_HOME HOME='" +
                                Path("home") + "' ASAN_OPTIONS=detect_leaks=0 " + environment + " '" +
                                JUNCTION_BINARY_DIR "/app/junction' " + arguments + " >'" + Path("out.txt") + "' 2>'" +
                                Path("err.txt") + "'";
    // std::system returns a wait status, not the exit code: an exit with 2 arrives as 512 on Linux
    // and has to be unpacked. The -1 used when there was no normal exit matches no status the
    // tests expect.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(Path("out.txt")), ReadFile(Path("err.txt"))};
  }

  fs::path dir_;
};

TEST_F(CommandLine, EveryBadInputGivesItsOneLineAndExitStatus) {
  // A regular file standing where a parent folder is needed: the a-file/data row below cannot
  // create a directory beneath it, even as root.
  std::ofstream(Path("a-file")) << "not a directory";
  // Inputs no run can take whole: a FIFO (nothing ever writes it), a script past the size bound,
  // and a short script whose frames lines ask for 300 million frames.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::ofstream(Path("huge.txt")) << "0 quit\n";
  // 17 << 20 is 17825792 bytes, one MiB over the 16777216 bound. The stream above is a temporary,
  // closed at the end of its statement, so the file can be resized here without a late write.
  fs::resize_file(Path("huge.txt"), 17 << 20);
  {
    std::ofstream frames(Path("frames.txt"));
    frames << "0 frames";
    for (int i = 0; i < 300; ++i) frames << " 0.0167*1000000";
    frames << "\n";
  }
  struct Case {
    std::string arguments;
    int status;
    std::string firstLine;  // or its start
  };
  // Several values sit one step outside a range, such as 1000000001 and 4294967296, so a bound
  // that moves by one is noticed. Status 2 goes with options and input files that are refused,
  // status 1 with output places that cannot be created or written; /dev/full opens normally and
  // fails only on writing.
  const Case cases[] = {
      {"--bogus", 2, "junction: The following argument was not expected: --bogus"},
      {"--seconds abc", 2, "junction: --seconds: expected a number above 0, not 'abc'"},
      {"--seconds 0", 2, "junction: --seconds: expected a number above 0, not '0'"},
      {"--seconds inf", 2, "junction: --seconds: expected a number above 0, not 'inf'"},
      {"--frames 1.5", 2, "junction: --frames: expected a whole number from 1 to 1000000000, not '1.5'"},
      {"--frames 1000000001", 2, "junction: --frames: expected a whole number from 1 to 1000000000, not '1000000001'"},
      {"--seed -1", 2, "junction: --seed: expected a whole number from 0 to 4294967295, not '-1'"},
      {"--seed 4294967296", 2, "junction: --seed: expected a whole number from 0 to 4294967295, not '4294967296'"},
      {"--ad-fill 5", 2, "junction: --ad-fill: expected a number from 0 to 1, not '5'"},
      {"--ad-latency -1", 2, "junction: --ad-latency: expected a number from 0 to 3600, not '-1'"},
      {"--ad-watch soon", 2, "junction: --ad-watch: expected a number from 0 to 3600, not 'soon'"},
      {"--size big", 2, "junction: --size: expected WIDTHxHEIGHT in pixels, e.g. 540x960, not 'big'"},
      {"--size 0x960", 2, "junction: --size: expected WIDTHxHEIGHT in pixels, e.g. 540x960, not '0x960'"},
      {"--scene 7", 2, "junction: --scene: no scene with build index 7; the scenes are 0 Splash, 1 Game, 2 Map, 3 Sandbox"},
      {"--levels 3", 2, "junction: --levels requires --autoplay"},
      {"--ad-test-panel --scene 1", 2, "junction: --scene excludes --ad-test-panel"},
      {"--screenshot-at 2", 2, "junction: --screenshot-at requires --screenshot"},
      {"--script '" + Path("missing.txt") + "'", 2, "junction: cannot read the script " + Path("missing.txt") + ": no such file"},
      {"--script '" + Path("fifo") + "'", 2, "junction: cannot read the script " + Path("fifo") + ": a FIFO, not a regular file"},
      {"--script /dev/zero", 2, "junction: cannot read the script /dev/zero: a character device, not a regular file"},
      {"--script '" + Path("huge.txt") + "'", 2,
       "junction: the script " + Path("huge.txt") + " is 17825792 bytes; a script may be at most 16777216 bytes"},
      {"--script '" + Path("frames.txt") + "'", 2,
       "junction: " + Path("frames.txt") + ":1: the script's frames come to more than 10000000 in all"},
      {"--level '" + Path("fifo") + "'", 2, "junction: --level: expected a regular level file, not '" + Path("fifo") + "' (a FIFO)"},
      {"--level /dev/zero", 2, "junction: --level: expected a regular level file, not '/dev/zero' (a character device)"},
      {"--level '" + Path("home") + "'", 2, "junction: --level: expected a regular level file, not '" + Path("home") + "' (a folder)"},
      {"--trace /dev/full", 1, "junction: cannot write the trace file /dev/full: No space left on device"},
      {"--record /dev/full", 1, "junction: --record: cannot write /dev/full: No space left on device"},
      {"--data-dir '" + Path("a-file/data") + "'", 1, "junction: cannot create the data directory " + Path("a-file/data")},
      {"--screenshot '" + Path("no-such-dir/shot.png") + "'", 1,
       "junction: cannot write the screenshot " + Path("no-such-dir/shot.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // The trailing space matters: "--screenshot-at 2" does not match and stays headless, while the
    // row that really takes a screenshot runs without --headless.
    const std::string mode = c.arguments.find("--screenshot ") == 0 ? "" : "--headless ";
    // The row's own arguments come after the common ones, so rows about --frames or --data-dir
    // give that option a second time.
    const Outcome run = Run(mode + "--frames 1 --data-dir '" + Path("data") + "' " + c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Cutting the actual line to the expected length makes this a prefix comparison; a shorter
    // actual line still differs.
    EXPECT_EQ(run.ProblemLine().substr(0, c.firstLine.size()), c.firstLine) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.FirstErrLine(), run.ProblemLine()) << "a usage problem comes first";
    }
  }
}

TEST_F(CommandLine, GoodValuesAtTheEdgesRun) {
  // These are the accepted neighbours of values refused in the table above: 4294967295 runs where
  // 4294967296 does not.
  for (const std::string arguments : {"--seed 0", "--seed 4294967295", "--ad-fill 0 --ad-latency 0 --ad-watch 0",
                                      "--ad-fill 1 --ad-latency 3600 --ad-watch 0.5", "--seconds 0.1"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = Run("--headless --frames 2 --data-dir '" + Path("data") + "' " + arguments);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

TEST_F(CommandLine, HelpListsTheOptionsAsTheyAreTyped) {
  const Outcome run = Run("--help");
  ASSERT_EQ(run.status, 0) << run.err;
  // The space after each placeholder is part of the check: "--script FILE:FILE" would not match
  // "--script FILE ".
  for (const char* shown : {"--script FILE ", "--seconds S ", "--size WxH ", "--ad-fill RATE ", "--levels N ",
                            "fresh temporary data directory unless --data-dir is given"})
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n" << run.out;
  EXPECT_EQ(run.out.find("FILE:FILE"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(":POSITIVE"), std::string::npos) << run.out;
}

TEST_F(CommandLine, WithoutADisplayTheWindowRunSaysSoAndHowToPlay) {
  const std::string hint = "run with --headless, or under a virtual display";
  const Outcome unset = Run("--frames 1 --data-dir '" + Path("data") + "'");
  EXPECT_EQ(unset.status, 1);
  EXPECT_EQ(unset.FirstErrLine().rfind("junction: no display to open the window on", 0), 0u) << unset.err;
  EXPECT_NE(unset.FirstErrLine().find(hint), std::string::npos) << unset.err;
  // This has to come before the second run, which is given the same data folder.
  EXPECT_FALSE(fs::exists(Path("data"))) << "nothing is set up for a run that cannot start";

  // A driver that cannot open here: SDL's own reason, the same advice.
  const Outcome forced = Run("--frames 1 --data-dir '" + Path("data") + "'", "SDL_VIDEODRIVER=x11");
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(forced.FirstErrLine().rfind("junction: cannot open a window: ", 0), 0u) << forced.err;
  EXPECT_NE(forced.FirstErrLine().find(hint), std::string::npos) << forced.err;
  EXPECT_EQ(forced.err.find("Graphics:"), std::string::npos) << forced.err;
}

TEST_F(CommandLine, OnlyAWindowLoadsSdlAndOneThatCannotSaysWhy) {
  // A broken SDL found first: a headless run never asks for it, a window run names it.
  fs::create_directories(Path("broken-sdl"));
  // The loader searches LD_LIBRARY_PATH before the system folders, so this text file is found
  // under the library's name and fails to load. An executable linked directly against SDL would
  // not even reach main, so the headless run also shows that loading is deferred.
  std::ofstream(Path("broken-sdl/libSDL2-2.0.so.0")) << "not a library";
  const std::string brokenSdl = "LD_LIBRARY_PATH='" + Path("broken-sdl") + "'";
  const Outcome headless = Run("--headless --frames 1 --data-dir '" + Path("data") + "'", brokenSdl);
  EXPECT_EQ(headless.status, 0) << headless.err;

  // Naming a driver gets the run past the missing-display message, so the failure it reports is
  // the one from loading the library.
  const Outcome window = Run("--frames 1 --data-dir '" + Path("data") + "'", "SDL_VIDEODRIVER=offscreen " + brokenSdl);
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.FirstErrLine().rfind("junction: cannot open a window: SDL 2 cannot be loaded (", 0), 0u) << window.err;
  EXPECT_NE(window.FirstErrLine().find("libSDL2-2.0.so.0"), std::string::npos) << window.err;
}

TEST_F(CommandLine, ScreenshotRendersOffscreenAtTheAskedSizeWithoutNoise) {
  // No frame or time limit is given, so the run has to end by itself once the picture is taken;
  // otherwise this call would not return.
  const Outcome run = Run("--size 270x480 --screenshot '" + Path("shot.png") + "' --data-dir '" + Path("data") + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string png = ReadFile(Path("shot.png"));
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type.
  // Width is therefore at byte 16 and height at 20, and 24 bytes are needed to read both.
  ASSERT_GE(png.size(), 24u);
  // Reads four bytes, highest first. The casts keep a byte of 0x80 or more from becoming negative
  // where char is signed: 480 is stored as 00 00 01 E0, giving 256 + 224.
  auto big = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(big(16), 270u);
  EXPECT_EQ(big(20), 480u);
  EXPECT_EQ(run.err.find("Graphics:"), std::string::npos) << "start-up notes wait for --verbose: " << run.err;
  EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
}

TEST_F(CommandLine, VerboseHoldsFromTheFirstStartupHook) {
  // The placement SDK's workaround runs at start-up beside the ad layer's own first step.
  const std::string workaround = "net.pubnative.lite.sdk.HyBid";
  // The quiet run is the control: it shows that the text found in the second run is there because
  // of --verbose.
  const Outcome quiet = Run("--headless --frames 1 --data-dir '" + Path("data") + "'");
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err.find(workaround), std::string::npos) << quiet.err;
  const Outcome verbose = Run("--headless --verbose --frames 1 --data-dir '" + Path("data") + "'");
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.err.find(workaround), std::string::npos) << verbose.err;
}

TEST_F(CommandLine, TapOnAMissingUiObjectWarnsWithoutVerbose) {
  // The quit on the second line ends the run, since no frame or time limit is passed.
  std::ofstream(Path("script.txt")) << "0.2 tap-ui Nowhere\n0.5 quit\n";
  const Outcome run = Run("--headless --scene 3 --data-dir '" + Path("data") + "' --script '" + Path("script.txt") +
                          "' --trace '" + Path("trace.jsonl") + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string warning = "Script line 1: no active UI object named 'Nowhere' to tap";
  EXPECT_NE(run.err.find("warning: " + warning), std::string::npos) << run.err;
  // The pattern spans two neighbouring JSON fields, so it depends on "text" being written directly
  // before "type" with no spaces between them.
  EXPECT_NE(ReadFile(Path("trace.jsonl")).find("\"text\":\"" + warning + "\",\"type\":\"Warning\""), std::string::npos);
}

TEST_F(CommandLine, AutoplayCutShortPrintsWhyAndItsTableAndLeavesTheSaveAlone) {
  // Without --data-dir, a bot that fell back to the player's folder would write under this test's
  // home, where the last two checks would see it.
  const Outcome run = Run("--headless --autoplay --seconds 1");
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  // Three lines are the table heading, the reason for stopping and the summary; with 0 plays
  // finished there are no rows between them.
  ASSERT_EQ(out.size(), 3u) << run.out;
  EXPECT_EQ(out[0].rfind("play   level  outcome", 0), 0u) << run.out;
  EXPECT_EQ(out[1], "autoplay: stopped by the --seconds limit of 1 s after 0 of 30 plays");
  EXPECT_EQ(out[2].rfind("summary: 0 plays", 0), 0u) << run.out;
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".local" / "share" / "junction")) << "the player's data directory";
  // Stronger than the check above: nothing at all may appear in the home folder, under whatever
  // name.
  EXPECT_TRUE(fs::is_empty(dir_ / "home"));
}

TEST_F(CommandLine, AutoplayKeepsItsSaveWhereDataDirSays) {
  // The frame limit bounds the run even if the level is not finished by then; the checks look at
  // where the save went, not at the result of the play.
  const Outcome run = Run("--headless --autoplay --levels 1 --frames 600 --data-dir '" + Path("kept") + "'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "kept" / "store.db"));
  EXPECT_FALSE(fs::exists(dir_ / "home" / ".local" / "share" / "junction"));
}

}  // namespace
