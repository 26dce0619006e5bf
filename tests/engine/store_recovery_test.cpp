// The store after a crash and on a damaged disk: what a killed game leaves (a write-ahead log that
// holds the latest progress), damaged main files and logs, a busy second connection, an unwritable file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/store.h"
#include "tests/engine/store_test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

using store_test::NoFileWrites;
using store_test::ReadBytes;
using store_test::TempDir;
using store_test::WriteBytes;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

std::string SaveLevel(int level) {
  return "INSERT OR REPLACE INTO entries(key, kind, ival) VALUES('Level', 0, " + std::to_string(level) + ");";
}

// Writes levels as a game does and then stops dead, as a game killed after those saves: each is
// committed to the log, none has reached the main file.
void SaveThenStopDead(const fs::path& file, std::initializer_list<int> levels, bool fromEmptyFile = false) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  if (fromEmptyFile) {
    Exec(db,
         "CREATE TABLE entries(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, fval REAL, sval TEXT);"
         "PRAGMA application_id = 1246643028; PRAGMA user_version = 1;");
  }
  for (int level : levels) Exec(db, SaveLevel(level));
  sqlite3_close(db);
}

// A store whose main file holds Level 5 and whose log holds the saves of 6 and 7 after it.
void KilledStore(const fs::path& file) {
  SqliteStore::Open(file, nullptr)->SetInt("Level", 5);
  SaveThenStopDead(file, {6, 7});
}

void FlipByte(const fs::path& file, size_t offset) {
  std::string bytes = ReadBytes(file);
  ASSERT_LT(offset, bytes.size());
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
  WriteBytes(file, bytes);
}

// The files beside the store whose names start with "store.db.corrupt-", by suffix ("", "-wal", ...).
std::map<std::string, fs::path> SetAside(const fs::path& dir) {
  std::map<std::string, fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("store.db.corrupt-")) continue;
    const size_t dash = name.find_first_of('-', std::string("store.db.corrupt-YYYYMMDD-HHMMSS").size());
    found[dash == std::string::npos ? "" : name.substr(dash)] = entry.path();
  }
  return found;
}

struct RecoveryCase {
  const char* name;
  void (*make)(const fs::path& file);
  int level;                 // what the store holds afterwards (0: a fresh store)
  bool setAside;             // the store's files were set aside, byte for byte
  const char* reportSays;    // in the one-line report; "" for none at all
};

void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << c.name; }

class StoreRecoveryTest : public testing::TestWithParam<RecoveryCase> {};

TEST_P(StoreRecoveryTest, KeepsWhatCanBeReadAndSetsTheRestAsideWhole) {
  const RecoveryCase& c = GetParam();
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  c.make(file);
  std::map<std::string, std::string> before;
  for (const char* suffix : {"", "-wal"})
    if (fs::exists(file.string() + suffix)) before[suffix] = ReadBytes(file.string() + suffix);

  std::string problem;
  auto store = SqliteStore::Open(file, &problem);
  EXPECT_EQ(store->GetInt("Level"), c.level);
  EXPECT_TRUE(store->SavesToFile());
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  if (*c.reportSays == '\0') {
    EXPECT_EQ(problem, "");
  } else {
    EXPECT_NE(problem.find(c.reportSays), std::string::npos) << problem;
    EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
  }

  const std::map<std::string, fs::path> aside = SetAside(dir.Path());
  if (c.setAside) {
    EXPECT_EQ(store->SetAsidePath(), aside.count("") ? aside.at("") : fs::path()) << problem;
    EXPECT_NE(problem.find(store->SetAsidePath().string()), std::string::npos) << problem;
    for (const auto& [suffix, bytes] : before) {
      SCOPED_TRACE("store.db" + suffix);
      ASSERT_TRUE(aside.count(suffix));
      EXPECT_TRUE(ReadBytes(aside.at(suffix)) == bytes) << "the file set aside is not the file that was on disk";
    }
  } else {
    EXPECT_TRUE(aside.empty());
    EXPECT_TRUE(store->SetAsidePath().empty());
  }

  // Whatever was recovered is in the main file now, and the store takes writes.
  store->SetInt("Coin", 40);
  store.reset();
  auto reopened = SqliteStore::Open(file, &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(reopened->GetInt("Level"), c.level);
  EXPECT_EQ(reopened->GetInt("Coin"), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreRecoveryTest,
    testing::Values(
        RecoveryCase{"killed_store_replays_its_log", KilledStore, 7, false, ""},
        RecoveryCase{"killed_then_damaged_main_file_is_set_aside_with_its_log",
                     [](const fs::path& file) {
                       KilledStore(file);
                       // The schema's cell at the end of the first page, which the log does not cover.
                       std::string bytes = ReadBytes(file);
                       bytes.replace(3900, 196, std::string(196, '\x33'));
                       WriteBytes(file, bytes);
                     },
                     0, true, "started a fresh store"},
        RecoveryCase{"empty_main_file_beside_a_whole_log_is_rebuilt",
                     [](const fs::path& file) {
                       SaveThenStopDead(file, {3, 4}, true);
                       fs::resize_file(file, 0);
                     },
                     4, false, "rebuilt it from its write-ahead log"},
        RecoveryCase{"missing_main_file_beside_a_whole_log_is_rebuilt",
                     [](const fs::path& file) {
                       SaveThenStopDead(file, {3, 4}, true);
                       fs::remove(file);
                     },
                     4, false, "rebuilt it from its write-ahead log"},
        RecoveryCase{"empty_main_file_beside_a_log_of_changes_only_is_set_aside",
                     [](const fs::path& file) {
                       KilledStore(file);
                       fs::resize_file(file, 0);
                     },
                     0, true, "the progress they held is lost"},
        RecoveryCase{"damaged_log_is_named_with_what_it_lost_and_copied_aside",
                     [](const fs::path& file) {
                       KilledStore(file);
                       FlipByte(file.string() + "-wal", 32 + 24 + 100);  // inside the first frame's page
                     },
                     5, true, "the last 2 saved changes in it are lost"},
        RecoveryCase{"damaged_log_header_is_named_and_copied_aside",
                     [](const fs::path& file) {
                       KilledStore(file);
                       FlipByte(file.string() + "-wal", 12);
                     },
                     5, true, "its header is damaged"},
        RecoveryCase{"log_cut_inside_its_last_frame_keeps_the_saves_before",
                     [](const fs::path& file) {
                       KilledStore(file);
                       const fs::path wal = file.string() + "-wal";
                       fs::resize_file(wal, fs::file_size(wal) - 100);
                     },
                     6, false, ""}),
    [](const testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

TEST(StoreRecovery, EverySaveReachesTheMainFile) {
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  auto store = SqliteStore::Open(file, nullptr);
  store->SetInt("Level", 12);
  // A copy of the main file alone, taken while the game runs, holds the save.
  fs::copy_file(file, dir.Path() / "copy.db");
  EXPECT_EQ(SqliteStore::Open(dir.Path() / "copy.db", nullptr)->GetInt("Level"), 12);
}

// Whether a thread of this process is asleep (its state in /proc is S).
bool ThreadSleeps(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');
  return name != std::string::npos && name + 2 < text.size() && text[name + 2] == 'S';
}

TEST(StoreRecovery, BusySecondConnectionWaitsInsteadOfFailing) {
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  SqliteStore::Open(file, nullptr)->SetInt("Level", 1);

  // Another connection holds the write lock, as a tool reading the save might, and lets it go once
  // the game is waiting for it.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  Exec(other, "BEGIN IMMEDIATE; " + SaveLevel(2));
  const pid_t writer = static_cast<pid_t>(::syscall(SYS_gettid));
  std::atomic<bool> writing{false};
  std::thread release([other, writer, &writing] {
    // The game is waiting once it sleeps in the store; a deadline no loaded machine comes near.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < giveUp && !(writing && ThreadSleeps(writer))) std::this_thread::yield();
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });

  std::vector<std::string> errors;
  std::string problem;
  writing = true;  // from here the game opens the store and writes to it
  auto store = SqliteStore::Open(file, &problem);
  store->onError = [&](const std::string& message) { errors.push_back(message); };
  store->SetInt("Coin", 9);
  release.join();
  sqlite3_close(other);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(store->UnsavedKeys().empty());
  store.reset();
  EXPECT_EQ(SqliteStore::Open(file, nullptr)->GetInt("Coin"), 9);
}


TEST(StoreRecovery, UnwritableStoreGoesOnInMemoryAndNamesWhatWasNotSaved) {
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  SqliteStore::Open(file, nullptr)->SetInt("Level", 8);
  const std::string saved = ReadBytes(file);

  std::vector<std::string> errors;
  std::string problem;
  std::vector<std::string> unsaved;
  {
    NoFileWrites readOnly;
    auto store = SqliteStore::Open(file, &problem);
    store->onError = [&](const std::string& message) { errors.push_back(message); };
    EXPECT_FALSE(store->SavesToFile());
    EXPECT_EQ(store->GetInt("Level"), 8) << "what the file holds is still read";
    store->SetInt("Level", 9);
    store->SetIntsTogether({{"Coin", 30}, {"Car_Pip", 1}});
    EXPECT_EQ(store->GetInt("Level"), 9);
    unsaved = store->UnsavedKeys();
  }
  EXPECT_NE(problem.find("cannot be written"), std::string::npos) << problem;
  EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
  EXPECT_TRUE(errors.empty()) << "one warning at the start, not one per write: " << errors.front();
  EXPECT_EQ(unsaved, (std::vector<std::string>{"Car_Pip", "Coin", "Level"}));
  EXPECT_TRUE(ReadBytes(file) == saved) << "the file is left as it was";
  EXPECT_TRUE(SetAside(dir.Path()).empty());
}

TEST(StoreRecovery, IntegrityReportKeepsToOneLine) {
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  {
    auto store = SqliteStore::Open(file, nullptr);
    for (int i = 0; i < 300; ++i) store->SetString("Car" + std::to_string(i), std::string(300, 'c'));
  }
  // Scramble the cells of several pages so that the check finds many faults.
  std::string bytes = ReadBytes(file);
  for (size_t page = 2; page * 4096 < bytes.size(); page += 2)
    for (size_t i = 200; i < 4000; i += 7) bytes[(page - 1) * 4096 + i] = '\x01';
  WriteBytes(file, bytes);

  std::string problem;
  SqliteStore::Open(file, &problem);
  EXPECT_NE(problem.find("integrity check"), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
}

}  // namespace
}  // namespace engine
