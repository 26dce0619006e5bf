// The data directory as a whole run of the built game meets it: a second game on it is refused,
// a store that cannot be written lets the game go on and names what it could not save, and a
// damaged store that was set aside is shown to the player.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct GameRun {
  int status = -1;
  std::vector<std::string> err;
  std::string Err() const {
    std::string all;
    for (const std::string& line : err) all += line + "\n";
    return all;
  }
  bool Says(const std::string& text) const {
    for (const std::string& line : err)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

class DataDirRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("junction-datadir-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(dir_);
    data_ = dir_ / "data";
    fs::create_directories(data_);
    ASSERT_TRUE(fs::exists(Binary())) << "build the junction executable first: " << Binary();
  }
  void TearDown() override {
    fs::permissions(data_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  static std::string Binary() { return JUNCTION_BINARY_DIR "/app/junction"; }
  std::string Quoted(const fs::path& path) const { return "'" + path.string() + "'"; }

  GameRun Junction(const std::string& arguments, const std::string& prefix = "") const {
    const fs::path err = dir_ / "stderr.txt";
    const std::string command = prefix + " " + Quoted(Binary()) + " --data-dir " + Quoted(data_) + " " + arguments +
                                " >/dev/null 2>" + Quoted(err);
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Lines(ReadFile(err))};
  }

  // The data directory as a player without write access to it meets it: as root, the game runs as
  // the unprivileged "nobody" (root writes anywhere); otherwise the directory loses its write bit.
  // The command prefix that runs the game so.
  std::string WithoutWriteAccess() const {
    if (::geteuid() != 0) {
      fs::permissions(data_, fs::perms::owner_write, fs::perm_options::remove);
      return "";
    }
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    return "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }

  fs::path Script(const std::string& text) const {
    std::ofstream(dir_ / "script.txt") << text;
    fs::permissions(dir_ / "script.txt", fs::perms::others_read, fs::perm_options::add);
    return dir_ / "script.txt";
  }

  fs::path dir_, data_;
};

TEST_F(DataDirRun, SecondGameOnTheSameDataDirIsRefusedWithOneLine) {
  // The first game plays on until it is stopped.
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    ::freopen("/dev/null", "w", stderr);
    ::execl(Binary().c_str(), "junction", "--headless", "--scene", "3", "--seconds", "100000", "--data-dir",
            data_.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // It holds the directory once it has written its process id there, however long it takes to start.
  const fs::path pidFile = data_ / "running.pid";
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (ReadFile(pidFile).empty() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ReadFile(pidFile).empty()) << "the first game never took the data directory";

  const GameRun second = Junction("--headless --scene 3 --frames 5");
  ::kill(first, SIGKILL);
  ::waitpid(first, nullptr, 0);

  EXPECT_EQ(second.status, 1);
  ASSERT_EQ(second.err.size(), 1u) << second.Err();
  EXPECT_NE(second.err[0].find(data_.string()), std::string::npos) << second.err[0];
  EXPECT_NE(second.err[0].find("process " + std::to_string(first)), std::string::npos) << second.err[0];

  // A killed game holds nothing: the next one starts.
  const GameRun after = Junction("--headless --scene 3 --frames 5");
  EXPECT_EQ(after.status, 0) << after.Err();
}

TEST_F(DataDirRun, UnwritableStoreIsReportedBeforePlayAndUnsavedProgressAtExit) {
  ASSERT_EQ(Junction("--headless --scene 3 --frames 5").status, 0);  // a store with the sandbox's entries
  const std::string saved = ReadFile(data_ / "store.db");
  const std::string prefix = WithoutWriteAccess();

  // The player is told too: the notice is on screen to be tapped away.
  const fs::path tap = Script("0.5 tap-ui SandboxButton\n0.6 tap-ui StoreNotice\n");
  const GameRun played = Junction("--headless --verbose --scene 3 --seconds 1 --script " + Quoted(tap), prefix);
  EXPECT_EQ(played.status, 1) << played.Err();
  EXPECT_FALSE(played.Says("StoreNotice")) << "the notice was on screen: " << played.Err();
  ASSERT_FALSE(played.err.empty());
  EXPECT_TRUE(played.err.front().starts_with("warning:")) << "reported before anything else: " << played.Err();
  EXPECT_NE(played.err.front().find("cannot be written"), std::string::npos) << played.Err();
  EXPECT_NE(played.err.back().find("\"sandbox.clicks\""), std::string::npos) << played.Err();
  EXPECT_NE(played.err.back().find("lost"), std::string::npos) << played.Err();

  const GameRun looked = Junction("--headless --scene 3 --seconds 1", prefix);
  EXPECT_EQ(looked.status, 0) << "nothing was changed, so nothing was lost: " << looked.Err();
  EXPECT_TRUE(ReadFile(data_ / "store.db") == saved);
}

// The bot's table over levels on such a directory: the store and the event log each say once that
// they cannot be written, not with every level.
TEST_F(DataDirRun, AnUnwritableDataDirIsNamedOnceInAWholeBotRun) {
  ASSERT_EQ(Junction("--headless --scene 1 --frames 5").status, 0);
  const std::string prefix = WithoutWriteAccess();
  const GameRun bot = Junction("--headless --autoplay --levels 3", prefix);
  EXPECT_EQ(bot.status, 1) << "the run's progress is lost: " << bot.Err();
  std::vector<std::string> said;
  for (const std::string& line : bot.err)
    if (line.find("cannot be written") != std::string::npos) said.push_back(line);
  ASSERT_EQ(said.size(), 2u) << bot.Err();
  EXPECT_NE(said[0].find("store.db"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("events.jsonl"), std::string::npos) << said[1];
}

// One entry of a store file, as text ("" when absent).
std::string StoredValue(const fs::path& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT coalesce(ival, fval) FROM entries WHERE key = ?1", -1, &query, nullptr);
    sqlite3_bind_text(query, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(query) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return value;
}

TEST_F(DataDirRun, SetAsideStoreIsShownOnTheFirstScreenOnce) {
  std::mt19937 random(3);
  std::string garbage(8192, '\0');
  for (char& byte : garbage) byte = static_cast<char>(random());
  for (const std::string& damaged : {garbage, std::string()}) {
    SCOPED_TRACE(damaged.empty() ? "an empty store file" : "random bytes");
    fs::remove_all(data_);
    fs::create_directories(data_);
    std::ofstream(data_ / "store.db", std::ios::binary) << damaged;

    // The notice is there to be tapped away on the first start, and gone on the next.
    const fs::path tap = Script("0.5 tap-ui StoreNotice\n");
    const GameRun first = Junction("--headless --verbose --seconds 1 --script " + Quoted(tap));
    EXPECT_EQ(first.status, 0) << first.Err();
    EXPECT_TRUE(first.Says("store.db.corrupt-")) << first.Err();
    EXPECT_FALSE(first.Says("StoreNotice")) << "the notice was on screen: " << first.Err();

    const GameRun next = Junction("--headless --verbose --seconds 1 --script " + Quoted(tap));
    EXPECT_EQ(next.status, 0) << next.Err();
    EXPECT_TRUE(next.Says("StoreNotice")) << "no notice once the store is sound: " << next.Err();
  }
}

// A store made read-only names every file to make writable; once the store file is writable again,
// the read-only files SQLite left beside it are put right and the game saves again.
TEST_F(DataDirRun, AReadOnlyStoreNamesItsFilesAndSavesAgainOnceTheStoreIsWritable) {
  std::string prefix;
  if (::geteuid() == 0) {
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(data_, fs::perms::others_all, fs::perm_options::add);
  }
  ASSERT_EQ(Junction("--headless --scene 3 --frames 5", prefix).status, 0);
  const fs::path store = data_ / "store.db";
  fs::permissions(store, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const GameRun readOnly = Junction("--headless --scene 3 --frames 5", prefix);
  ASSERT_FALSE(readOnly.err.empty());
  EXPECT_NE(readOnly.err.front().find("make \"" + store.string() + "\""), std::string::npos) << readOnly.Err();

  fs::permissions(store, fs::perms::owner_write, fs::perm_options::add);
  const fs::path tap = Script("0.5 tap-ui SandboxButton\n");
  const GameRun writable = Junction("--headless --scene 3 --seconds 1 --script " + Quoted(tap), prefix);
  EXPECT_EQ(writable.status, 0) << writable.Err();
  EXPECT_FALSE(writable.Says("cannot be written")) << writable.Err();
  EXPECT_EQ(StoredValue(store, "sandbox.clicks"), "1");
}

// The bot quits on the frame after its last level ends, a second before the new-car panel opens:
// the win's quarter of the next car is kept all the same, saved with the level.
TEST_F(DataDirRun, TheNewCarQuarterOfAWinSurvivesAQuitRightAfterIt) {
  const char* quarters[] = {"0.25", "0.5", "0.75", "1.0"};
  for (int run = 1; run <= 4; ++run) {
    const GameRun played = Junction("--headless --autoplay --levels 1");
    ASSERT_EQ(played.status, 0) << played.Err();
    EXPECT_EQ(StoredValue(data_ / "store.db", "Level"), std::to_string(run));
    EXPECT_EQ(StoredValue(data_ / "store.db", "SliderFval"), quarters[run - 1]) << "after win " << run;
  }
}

}  // namespace
