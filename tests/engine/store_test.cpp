/*
 * Checks the key-value store from two sides: what callers read back through it, and what its
 * SQLite file holds on disk. One parameterised suite puts the same demands on the in-memory store
 * and on the SQLite store under both journals. The file tests write through a store, then judge
 * the result by reopening it or through QuerySql, a separate connection that sees the file and not
 * the store's memory. A NoFileWrites object imitates a full disk for as long as it lives, so its
 * scope relative to the store's decides whether the closing store can still write. The crash tests
 * fork a writer that reports finished saves over a pipe, kill it, and compare the file with the
 * last report.
 */
#include "engine/core/store.h"
#include "tests/engine/store_test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

using store_test::NoFileWrites;
using store_test::ReadBytes;
using store_test::TempDir;
using store_test::WriteBytes;

// Runs SQL on the file with a plain SQLite connection and returns the first column of the first row.
std::string QuerySql(const fs::path& file, const std::string& sql) {
  // Stays null if SQLite cannot even allocate a handle; sqlite3_close and sqlite3_free both accept
  // null, so the cleanup below needs no checks.
  sqlite3* db = nullptr;
  // The create flag matters to the "another program's database" case, which builds its file from
  // nothing through this function.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::string result;
  char* error = nullptr;
  // Captures nothing, so it converts to the plain C callback sqlite3_exec takes; the result string
  // travels through the void pointer instead.
  const auto firstColumn = [](void* out, int, char** values, char**) {
    auto& text = *static_cast<std::string*>(out);
    // A NULL column, such as group_concat over no rows, leaves the result empty. Later rows still
    // arrive, because returning 0 lets the query go on, but they no longer change a text that is
    // filled.
    if (text.empty() && values[0]) text = values[0];
    return 0;
  };
  // The error text takes the place of the result, so a failed query shows up as a readable
  // mismatch in the caller's expectation.
  if (sqlite3_exec(db, sql.c_str(), firstColumn, &result, &error) != SQLITE_OK) {
    result = std::string("error: ") + (error ? error : "");
  }
  sqlite3_free(error);
  sqlite3_close(db);
  return result;
}

// A test that has no interest in the problem text may leave it out: Open is still given a valid
// string to fill. The journal defaults to the platform's own, so tests that depend on one kind
// must name it.
std::unique_ptr<SqliteStore> OpenStore(const fs::path& file, std::string* problem = nullptr,
                                       StoreJournal journal = PlatformJournal()) {
  std::string ignored;
  return SqliteStore::Open(file, problem ? problem : &ignored, journal);
}

// Becomes part of the crash suite's test names, where gtest accepts only letters, digits and
// underscores.
const char* JournalName(StoreJournal journal) {
  return journal == StoreJournal::WriteAheadLog ? "WriteAheadLog" : "RollbackJournal";
}

// ---------------------------------------------------------------------------------------------
// What every store does, in memory and on disk.

struct StoreMaker {
  // Used as the suffix of the generated test name, so it must be unique within the suite and hold
  // no spaces or punctuation.
  const char* name;
  // A plain function pointer, so the makers below cannot capture; what they need arrives through
  // the directory.
  std::unique_ptr<KeyValueStore> (*make)(const fs::path& dir);
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const StoreMaker& c, std::ostream* os) { *os << c.name; }
// The member order carries a rule: the directory is constructed before the store that puts its
// file there, and destroyed after it, so the store closes while its directory still exists.
class AnyStoreTest : public testing::TestWithParam<StoreMaker> {
 protected:
  TempDir dir_;
  std::unique_ptr<KeyValueStore> store_ = GetParam().make(dir_.Path());
};

// The two SQLite entries spell out their journal instead of taking the platform's default, so both
// kinds run on whichever platform builds the tests.
INSTANTIATE_TEST_SUITE_P(
    Stores, AnyStoreTest,
    testing::Values(StoreMaker{"Memory", [](const fs::path&) -> std::unique_ptr<KeyValueStore> {
                                 // Has no use for the directory, which the fixture makes
                                 // regardless.
                                 return std::make_unique<MemoryStore>();
                               }},
                    StoreMaker{"Sqlite", [](const fs::path& dir) -> std::unique_ptr<KeyValueStore> {
                                 return OpenStore(dir / "store.db", nullptr, StoreJournal::WriteAheadLog);
                               }},
                    // The browser's store.
                    StoreMaker{"SqliteRollbackJournal", [](const fs::path& dir) -> std::unique_ptr<KeyValueStore> {
                                 return OpenStore(dir / "store.db", nullptr, StoreJournal::Rollback);
                               }}),
    [](const testing::TestParamInfo<StoreMaker>& info) { return std::string(info.param.name); });

// The fallbacks 7, 0.5f and "Player" differ from the zero values, so a store that ignored its
// second argument would fail here.
TEST_P(AnyStoreTest, AbsentKeysReadAsZeroOrTheFallback) {
  EXPECT_FALSE(store_->HasKey("Level"));
  EXPECT_EQ(store_->GetInt("Level"), 0);
  EXPECT_EQ(store_->GetFloat("SliderFval"), 0.0f);
  EXPECT_EQ(store_->GetString("Name"), "");
  EXPECT_EQ(store_->GetInt("Level", 7), 7);
  EXPECT_EQ(store_->GetFloat("SliderFval", 0.5f), 0.5f);
  EXPECT_EQ(store_->GetString("Name", "Player"), "Player");
}

// One key read as the three kinds at once. Comparing the whole triple catches a value that shows
// up under a kind it was not written as; the stream operator makes a mismatch readable.
struct Reads {
  int i;
  float f;
  std::string s;
  bool operator==(const Reads&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Reads& r) {
    return out << "{" << r.i << ", " << r.f << ", \"" << r.s << "\"}";
  }
};

// The steps share one store and run in order. "Coin" is written as int 250, then float 2.5, then
// int 0, and after each rewrite the earlier kind must read as the fallback again. The fallbacks
// -1, -1.0f and "-" equal none of the written values, so a stored 0 or empty string is told apart
// from an absent one.
TEST_P(AnyStoreTest, EachKeyHoldsOneKindAndOtherKindsReadAsTheFallback) {
  const struct {
    const char* key;
    void (*write)(KeyValueStore&);
    Reads expected;
  } steps[] = {
      {"Coin", [](KeyValueStore& s) { s.SetInt("Coin", 250); }, {250, -1.0f, "-"}},
      {"SliderFval", [](KeyValueStore& s) { s.SetFloat("SliderFval", 0.75f); }, {-1, 0.75f, "-"}},
      {"Name", [](KeyValueStore& s) { s.SetString("Name", "Junction"); }, {-1, -1.0f, "Junction"}},
      {"Blank", [](KeyValueStore& s) { s.SetString("Blank", ""); }, {-1, -1.0f, ""}},
      {"Coin", [](KeyValueStore& s) { s.SetFloat("Coin", 2.5f); }, {-1, 2.5f, "-"}},
      {"Coin", [](KeyValueStore& s) { s.SetInt("Coin", 0); }, {0, -1.0f, "-"}},
  };
  for (const auto& step : steps) {
    step.write(*store_);
    EXPECT_TRUE(store_->HasKey(step.key));
    // For the first step this must give {250, -1, "-"}: the int is there, and the two other reads
    // fall back.
    EXPECT_EQ((Reads{store_->GetInt(step.key, -1), store_->GetFloat(step.key, -1.0f), store_->GetString(step.key, "-")}),
              step.expected)
        << "after writing " << step.key;
  }
}

// Deleting a key that was never written must pass without effect, and the store must still take
// writes after DeleteAll.
TEST_P(AnyStoreTest, DeleteKeyRemovesOneEntryAndDeleteAllRemovesEvery) {
  store_->SetInt("Level", 4);
  store_->SetFloat("SliderFval", 0.25f);
  store_->SetString("Name", "Bo");

  store_->DeleteKey("SliderFval");
  store_->DeleteKey("NeverWritten");
  EXPECT_FALSE(store_->HasKey("SliderFval"));
  // 9.0f comes back because the entry is gone; a store that merely zeroed the value would give 0.
  EXPECT_EQ(store_->GetFloat("SliderFval", 9.0f), 9.0f);
  EXPECT_EQ(store_->GetInt("Level"), 4);
  EXPECT_EQ(store_->GetString("Name"), "Bo");

  store_->DeleteAll();
  EXPECT_FALSE(store_->HasKey("Level"));
  EXPECT_FALSE(store_->HasKey("Name"));

  store_->SetInt("Level", 1);
  EXPECT_EQ(store_->GetInt("Level"), 1);
}

// The observer gets a null value for a deletion. It reads the store from inside the call, so the
// store has to be up to date, and usable, by the time it speaks.
TEST_P(AnyStoreTest, ObserverHearsEveryWriteAfterTheStoreHasIt) {
  std::vector<std::string> heard;
  store_->SetWriteObserver([&](std::string_view key, const StoreValue* value) {
    std::string line(key);
    if (!value) {
      line += " deleted";
    } else if (value->kind == StoreValue::Kind::Int) {
      // The part after "reads" comes from the store itself; it would show the old number if the
      // observer were told before the write took hold.
      line += "=" + std::to_string(value->i) + " reads " + std::to_string(store_->GetInt(key));
    } else if (value->kind == StoreValue::Kind::Float) {
      // std::to_string prints six decimals, hence "0.500000" in the expected list.
      line += "=" + std::to_string(value->f);
    } else {
      line += "='" + value->s + "'";
    }
    if (!value && store_->HasKey(key)) line += " but still there";
    heard.push_back(line);
  });

  store_->SetInt("Coin", 250);
  // Writing the value already held is announced again: repeats are not filtered out.
  store_->SetInt("Coin", 250);
  store_->SetFloat("SliderFval", 0.5f);
  store_->SetString("Name", "Bo");
  store_->DeleteKey("SliderFval");
  // Nothing was removed, so the expected list has no line for it.
  store_->DeleteKey("NeverWritten");
  // Heard as one deletion for each key still present, here Coin and Name; SliderFval went earlier
  // and must not be named twice.
  store_->DeleteAll();

  const std::vector<std::string> expected = {
      "Coin=250 reads 250", "Coin=250 reads 250", "SliderFval=0.500000", "Name='Bo'",
      "SliderFval deleted", "Coin deleted",       "Name deleted",
  };
  EXPECT_EQ(heard, expected);
}

// ---------------------------------------------------------------------------------------------
// The SQLite file.

class SqliteStoreTest : public testing::Test {
 protected:
  TempDir dir_;
  // Initialised from dir_, so it has to stay declared below it.
  fs::path file_ = dir_.Path() / "store.db";
};

// The inner block closes the first store, so the reads after it can be answered only from the
// file. The values sit at the edges of what a round trip may damage: extreme ints, floats that
// short decimals would round, non-ASCII text, an embedded NUL and an empty key.
TEST_F(SqliteStoreTest, EntriesSurviveReopenInMissingDirectories) {
  // Neither "data" nor "junction" exists yet; opening the store has to make both.
  const fs::path nested = dir_.Path() / "data" / "junction" / "store.db";
  // Far longer than SQLite's default page of 4096 bytes, so the value cannot sit in a single page
  // of that size.
  const std::string longText(20000, 'x');
  // The explicit length 8 keeps the NUL and the four letters after it; without it the string would
  // end at "car".
  const std::string withNul("car\0name", 8);
  // Starts out filled to show that a good open clears the text and does not just leave it alone.
  std::string problem = "stale";
  {
    auto store = OpenStore(nested, &problem);
    EXPECT_EQ(problem, "");
    store->SetInt("Level", 41);
    store->SetInt("Low", INT_MIN);
    store->SetInt("High", INT_MAX);
    store->SetFloat("Tiny", 1.17549435e-38f);
    store->SetFloat("Third", 1.0f / 3.0f);
    store->SetString("Name", "Ünïcödé 🚗");
    store->SetString("Long", longText);
    store->SetString(withNul, withNul);
    store->SetString("", "empty key");
    store->SetInt("Gone", 1);
    store->DeleteKey("Gone");
    // Overwrites the 41 from above, so the reopened store must give the latest value and not the
    // first.
    store->SetInt("Level", 42);
  }
  auto store = OpenStore(nested, &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(store->GetInt("Level"), 42);
  EXPECT_EQ(store->GetInt("Low"), INT_MIN);
  EXPECT_EQ(store->GetInt("High"), INT_MAX);
  EXPECT_EQ(store->GetFloat("Tiny"), 1.17549435e-38f);
  EXPECT_EQ(store->GetFloat("Third"), 1.0f / 3.0f);
  EXPECT_EQ(store->GetString("Name"), "Ünïcödé 🚗");
  EXPECT_EQ(store->GetString("Long"), longText);
  EXPECT_EQ(store->GetString(withNul), withNul);
  EXPECT_EQ(store->GetString(""), "empty key");
  EXPECT_FALSE(store->HasKey("Gone"));
  EXPECT_EQ(store->GetInt("Car", -1), -1);
}

// The browser copies the store file to lasting storage when told a write reached it: by then the
// file must hold the write, and a rollback journal must leave nothing beside it.
TEST_F(SqliteStoreTest, EachCommittedWriteIsAnnouncedWithTheFileAlreadyHoldingIt) {
  // Declared before the store whose callback fills it, so it outlives that callback.
  std::vector<std::string> seen;
  auto store = OpenStore(file_, nullptr, StoreJournal::Rollback);
  store->onCommitted = [&] {
    // Runs on a second connection in the middle of the announcement, so it sees just what has been
    // committed. The inner SELECT sorts the rows before they are joined.
    seen.push_back(QuerySql(file_, "SELECT group_concat(key || '=' || ival) FROM (SELECT * FROM entries ORDER BY key)"));
    for (const char* suffix : {"-wal", "-journal"})
      EXPECT_FALSE(fs::exists(file_.string() + suffix)) << suffix << " beside the store after " << seen.back();
  };
  store->SetInt("Level", 2);
  store->SetIntsTogether({{"Coin", 30}, {"Level", 3}});
  store->DeleteKey("Coin");
  store->DeleteKey("Absent");
  store->DeleteAll();
  // Five calls give four announcements. The two ints saved together count as one, deleting
  // "Absent" gives none, and the last text is empty because DeleteAll left no rows.
  EXPECT_EQ(seen, (std::vector<std::string>{"Level=2", "Coin=30,Level=3", "Level=3", ""}));
  // "delete" is SQLite's name for a rollback journal that is removed at each commit.
  EXPECT_EQ(QuerySql(file_, "PRAGMA journal_mode"), "delete");

  // A write that cannot reach the file is not announced.
  store->SetInt("Level", 4);
  // Declared after the store, so it is destroyed first and the disk is writable again when the
  // store closes.
  NoFileWrites noWrites;
  store->onError = [](const std::string&) {};
  store->SetInt("Level", 5);
  // Four announcements from above plus the one for Level 4; the failed write of 5 adds none.
  EXPECT_EQ(seen.size(), 5u);
}

// Entries as the file holds them: "key=value" in key order, ints and floats alike.
std::string FileEntries(const fs::path& file) {
  // Coalesce takes the int column unless it is null, then the float one. A row where both are null
  // yields NULL, which group_concat leaves out.
  return QuerySql(file, "SELECT group_concat(key || '=' || coalesce(ival, fval)) FROM (SELECT * FROM entries ORDER BY key)");
}

// A save of several entries reaches the file whole or not at all: while no file can be written the
// file keeps every entry as it was before the save, and the close that can write brings the whole save.
TEST(SqliteStoreBatchTest, ASaveOfSeveralEntriesReachesTheFileWholeOrNotAtAll) {
  // The text FileEntries gives for the first save below, in key order. The "nothing" case expects
  // it unchanged at the end too.
  const char* before = "Coin=40,Level=3,SliderFval=0.5";
  const struct {
    const char* name;
    std::vector<StoreEntry> save;
    const char* after;
  } cases[] = {
      {"ints", {StoreEntry::Int("Level", 4), StoreEntry::Int("Coin", 90), StoreEntry::Int("LevelSize", 30)},
       "Coin=90,Level=4,LevelSize=30,SliderFval=0.5"},
      {"ints and floats", {StoreEntry::Int("Level", 4), StoreEntry::Float("SliderFval", 0.75f)},
       "Coin=40,Level=4,SliderFval=0.75"},
      {"a key given twice keeps its last value",
       {StoreEntry::Int("Car_Scout", 1), StoreEntry::Int("MyCar", 1), StoreEntry::Int("MyCar", 2)},
       "Car_Scout=1,Coin=40,Level=3,MyCar=2,SliderFval=0.5"},
      {"an entry of another kind is replaced", {StoreEntry::Float("Coin", 2.5f), StoreEntry::Int("SliderFval", 0)},
       "Coin=2.5,Level=3,SliderFval=0"},
      {"nothing", {}, before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice from a fresh directory: once with a working disk, and once with a
    // failing one that recovers before the close.
    for (const bool fileWritable : {true, false}) {
      TempDir dir;
      const fs::path file = dir.Path() / "store.db";
      auto store = OpenStore(file);
      store->onError = [](const std::string&) {};
      store->SetTogether({StoreEntry::Int("Level", 3), StoreEntry::Int("Coin", 40), StoreEntry::Float("SliderFval", 0.5f)});
      // An assertion, because the later comparisons mean nothing unless the file starts from this
      // state.
      ASSERT_EQ(FileEntries(file), before);
      {
        // Optional, so that the limit applies in the second round alone. The enclosing block lifts
        // it again before store.reset(), which is what lets the close write the pending save.
        std::optional<NoFileWrites> full;
        if (!fileWritable) full.emplace();
        store->SetTogether(c.save);
        // In the failing round the file must still show the whole earlier save. For "ints", a text
        // with Level=4 beside Coin=40 would be a torn save.
        EXPECT_EQ(FileEntries(file), fileWritable ? c.after : before) << (fileWritable ? "written" : "nothing written");
      }
      // Memory takes the save whether or not the file did.
      for (const StoreEntry& entry : c.save) EXPECT_TRUE(store->HasKey(entry.key)) << "read from memory at once";
      store.reset();
      EXPECT_EQ(FileEntries(file), c.after) << "after the close";
    }
  }
}

// Save number i writes Level i, Coin 10 * i, a quarter that cycles with i, and a car of its own;
// for i = 6 that is 6, 60, 0.5 and "Car6". A reader can thus work out from Level alone what the
// rest must be. It runs in a forked child and ends by _exit, so it never returns into the test
// runner.
[[noreturn]] void SaveTogetherUntilKilled(const fs::path& file, StoreJournal journal, int ackPipe) {
  // An exception must not climb out of the child into its copy of the test framework.
  try {
    auto store = OpenStore(file, nullptr, journal);
    for (int i = 1;; ++i) {
      store->SetTogether({StoreEntry::Int("Level", i), StoreEntry::Int("Coin", 10 * i),
                          StoreEntry::Float("SliderFval", static_cast<float>(i % 4) * 0.25f),
                          StoreEntry::Int("Car" + std::to_string(i), 1)});
      // Sent after SetTogether has returned, so a number the parent reads stands for a finished
      // save.
      if (::write(ackPipe, &i, sizeof i) != sizeof i) break;
    }
  } catch (...) {
  }
  ::_exit(1);
}

// Each statement opens a store and closes it at the semicolon, when the temporary is destroyed, so
// each step starts from the file the one before it left behind.
TEST_F(SqliteStoreTest, DeleteAllSurvivesReopen) {
  OpenStore(file_)->SetInt("Level", 3);
  OpenStore(file_)->DeleteAll();
  OpenStore(file_)->SetInt("Coin", 9);
  auto store = OpenStore(file_);
  EXPECT_FALSE(store->HasKey("Level"));
  EXPECT_EQ(store->GetInt("Coin"), 9);
}

// A store is never made empty (a new one is made whole, then moved into place), so an empty file
// with no log to rebuild it from lost what it held: it is set aside and reported like any damage.
TEST_F(SqliteStoreTest, AnEmptyFileWithoutALogIsSetAsideAndReported) {
  WriteBytes(file_, "");
  std::string problem;
  auto store = OpenStore(file_, &problem);
  // The report must name the store's file, say that it was empty, and name the place it was moved
  // to, so that a person can find it.
  EXPECT_NE(problem.find(file_.string()), std::string::npos) << problem;
  EXPECT_NE(problem.find("empty"), std::string::npos) << problem;
  ASSERT_FALSE(store->SetAsidePath().empty());
  EXPECT_TRUE(fs::exists(store->SetAsidePath()));
  EXPECT_EQ(fs::file_size(store->SetAsidePath()), 0u);
  EXPECT_NE(problem.find(store->SetAsidePath().string()), std::string::npos) << problem;
  store->SetInt("Level", 2);
  store.reset();
  // The replacement is an ordinary store: it reopens with its entry and without a report.
  EXPECT_EQ(OpenStore(file_, &problem)->GetInt("Level"), 2);
  EXPECT_EQ(problem, "");
}

TEST_F(SqliteStoreTest, ThrowsWhenNoStoreCanBeCreated) {
  // A plain file now holds the name "data", so no directory can be made there for the store.
  WriteBytes(dir_.Path() / "data", "a file where the directory should be");
  std::string problem;
  EXPECT_THROW(SqliteStore::Open(dir_.Path() / "data" / "store.db", &problem), std::runtime_error);
}

// "store.db.corrupt-YYYYMMDD-HHMMSS"
bool IsCorruptName(const std::string& name) {
  const std::string prefix = "store.db.corrupt-";
  // Substr throws if it starts beyond the end, so the start is capped at the name's length:
  // "store.db" has 8 characters and gives an empty stamp, which the size check then rejects.
  const std::string stamp = name.substr(std::min(name.size(), prefix.size()));
  // Searching backwards from position 0 can match only there, so this asks whether the name begins
  // with the prefix. The stamp is 8 date digits, a hyphen and 6 time digits, 15 in all, with the
  // hyphen at index 8.
  if (name.rfind(prefix, 0) != 0 || stamp.size() != 15 || stamp[8] != '-') return false;
  for (size_t i = 0; i < stamp.size(); ++i) {
    // The cast is needed because isdigit is undefined for negative values, which a plain char can
    // hold.
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
  }
  return true;
}

// 400 values of 200 bytes make some 80,000 bytes, enough to fill many pages, so that cutting the
// file or damaging its index hits stored data.
void WriteManyCars(const fs::path& file) {
  auto store = OpenStore(file);
  for (int i = 0; i < 400; ++i) store->SetString("Car" + std::to_string(i), std::string(200, 'c'));
}

std::string RandomBytes() {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  std::string bytes(8192, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Each case builds a file the store must refuse to use, in a directory of its own. Opening it has
// to move the file away byte for byte, report both paths, and leave a store that works and reopens
// without complaint.
TEST(SqliteStoreDamagedFileTest, IsMovedAsideIntactAndAFreshStoreStarts) {
  const struct {
    const char* name;
    void (*make)(const fs::path& file);
  } cases[] = {
      {"random bytes", [](const fs::path& file) { WriteBytes(file, RandomBytes()); }},
      {"another program's database",
       [](const fs::path& file) {
         // A sound SQLite database with a foreign table: being readable by SQLite is not enough to
         // be taken for a store.
         QuerySql(file, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('Bo', 12);");
       }},
      {"store of another format version",
       [](const fs::path& file) {
         // The temporary store closes at the end of this statement, so the version below is
         // changed in a file nobody else has open.
         OpenStore(file)->SetInt("Level", 3);
         QuerySql(file, "PRAGMA user_version = 99;");
       }},
      {"truncated store",
       [](const fs::path& file) {
         WriteManyCars(file);
         fs::resize_file(file, fs::file_size(file) / 2);
       }},
      {"store with a damaged key index",
       [](const fs::path& file) {
         WriteManyCars(file);
         const long page = std::stol(QuerySql(file, "PRAGMA page_size"));
         // The page where the index's tree begins. SQLite counts pages from 1, so page 5 of a file
         // with 4096-byte pages starts at 4 * 4096 = 16384.
         const long root = std::stol(QuerySql(file, "SELECT rootpage FROM sqlite_master WHERE type = 'index'"));
         // Opening for both reading and writing keeps the existing content; writing alone would
         // empty the file.
         std::fstream bytes(file, std::ios::binary | std::ios::in | std::ios::out);
         // Skips the first 8 bytes of the page, which hold its type and cell count, so the page
         // still looks like an index page while the pointers after them are overwritten.
         bytes.seekp((root - 1) * page + 8);
         bytes << std::string(64, '\x7f');
       }},
  };
  for (const auto& damage : cases) {
    SCOPED_TRACE(damage.name);
    TempDir dir;
    const fs::path file = dir.Path() / "store.db";
    damage.make(file);
    // With no log left beside it, the file alone holds the store's content, so its bytes are a
    // full record of what must be kept.
    ASSERT_FALSE(fs::exists(file.string() + "-wal"));
    const std::string original = ReadBytes(file);

    std::string problem;
    auto store = OpenStore(file, &problem);

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      // Apart from the store and shared-memory files, whatever lies in the directory is counted,
      // so a second leftover would fail the size check below.
      if (entry.path() != file && entry.path().filename().string().find("-shm") == std::string::npos) {
        aside.push_back(entry.path());
      }
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(IsCorruptName(aside[0].filename().string())) << aside[0];
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two whole
    // files.
    EXPECT_TRUE(ReadBytes(aside[0]) == original) << "the moved file's bytes changed";
    EXPECT_NE(problem.find(file.string()), std::string::npos) << problem;
    EXPECT_NE(problem.find(aside[0].string()), std::string::npos) << problem;

    // The version case had saved Level 3; the fresh store must not carry it over.
    EXPECT_FALSE(store->HasKey("Level"));
    store->SetInt("Level", 5);
    store.reset();
    EXPECT_EQ(OpenStore(file, &problem)->GetInt("Level"), 5);
    EXPECT_EQ(problem, "");
  }
}


// During the outage an overwrite, a deletion and a new key each fail and are reported in turn,
// while memory moves on. The next write that succeeds has to bring the file level with memory, the
// deletion included.
TEST_F(SqliteStoreTest, FailedWritesAreReportedKeptAndSavedWithTheNextWrite) {
  std::vector<std::string> errors;
  auto store = OpenStore(file_);
  store->onError = [&](const std::string& message) { errors.push_back(message); };
  store->SetInt("Coin", 1);
  {
    NoFileWrites full;
    store->SetInt("Coin", 2);
    store->DeleteKey("Coin");
    store->SetInt("Level", 7);
  }
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("\"Coin\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(file_.string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("deletion of \"Coin\""), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("\"Level\""), std::string::npos) << errors[2];
  EXPECT_EQ(store->GetInt("Level"), 7);

  store->SetInt("Sound", 1);
  // Still three: catching up on the missed changes raises no further report.
  EXPECT_EQ(errors.size(), 3u);
  // Coin=1 had reached the file before the outage, so its absence shows that the failed deletion
  // was carried out later.
  EXPECT_EQ(QuerySql(file_, "SELECT group_concat(key || '=' || ival) FROM (SELECT * FROM entries ORDER BY key)"),
            "Level=7,Sound=1");
}

// Writes that failed while the disk was full reach the file when the game closes the store.
TEST_F(SqliteStoreTest, ClosingAfterAFailedWriteSavesWhatOnlyMemoryHeld) {
  {
    auto store = OpenStore(file_);
    store->onError = [](const std::string&) {};
    store->SetInt("Coin", 1);
    // Destroyed before the store, being declared after it, so the disk works again at the moment
    // the store closes.
    NoFileWrites full;
    store->SetInt("Coin", 2);
    store->SetInt("Level", 7);
  }
  EXPECT_EQ(QuerySql(file_, "SELECT group_concat(key || '=' || ival) FROM (SELECT * FROM entries ORDER BY key)"),
            "Coin=2,Level=7");
  EXPECT_EQ(OpenStore(file_)->GetInt("Level"), 7);
}

// Collects what is written to stderr in a pipe: a full disk stops files, not pipes.
class StderrPipe {
 public:
  // Points descriptor 2 at the pipe from construction until Take, which must be called once to
  // restore it. Nothing reads the pipe in between, so the captured text has to fit in the pipe's
  // buffer.
  StderrPipe() {
    // With both ends at -1 the dup2 below fails and leaves stderr where it was; Take then returns
    // an empty text.
    if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    // Sends out what was buffered earlier, so it does not end up in the captured text.
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(fds_[1], 2);
  }
  std::string Take() {
    // Both flushes come before descriptor 2 is switched back, or buffered text would miss the
    // pipe. Restoring 2 and closing fds_[1] then removes both write ends held here; with one left
    // open the read loop would wait forever for the end.
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    ::close(fds_[1]);
    std::string text;
    char buffer[512];
    // Read does not terminate the buffer, so just the n bytes received are added. The loop ends on
    // 0, the end of the pipe, and on -1, an error.
    for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(fds_[0]);
    return text;
  }

 private:
  int fds_[2];
  int saved_ = -1;
};

// When even the close cannot write, the file keeps the last good save and says so on stderr.
TEST_F(SqliteStoreTest, ACloseThatCannotWriteEitherKeepsTheLastGoodSaveAndSaysSo) {
  std::string err;
  {
    auto store = OpenStore(file_);
    store->onError = [](const std::string&) {};
    store->SetInt("Coin", 1);
    NoFileWrites full;
    store->SetInt("Coin", 2);
    StderrPipe pipe;
    // Closed by hand while the limit still holds, so the last attempt to save fails too and has to
    // be reported on stderr.
    store.reset();
    err = pipe.Take();
  }
  EXPECT_NE(err.find("on close"), std::string::npos) << err;
  EXPECT_NE(err.find(file_.string()), std::string::npos) << err;
  // The value 2 lived only in memory and is lost; the file still opens with the 1 saved before the
  // outage.
  EXPECT_EQ(OpenStore(file_)->GetInt("Coin"), 1);
}

// A store another program holds locked is readable later: it is reported, and left where it is.
TEST_F(SqliteStoreTest, AStoreThatCannotBeReadNowIsReportedAndNotMovedAside) {
  OpenStore(file_)->SetInt("Coin", 40);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file_.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Under a write-ahead log BEGIN EXCLUSIVE still lets other connections read, so the exclusive
  // locking mode is needed to shut them out. The UPDATE writes the values back as they were, and
  // 40 is still there at the end.
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE entries SET ival = ival;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(holder);

  std::string problem;
  // Caught by hand, because the message is examined as well as the type: it must name the file and
  // say that it is locked.
  try {
    SqliteStore::Open(file_, &problem);
    ADD_FAILURE() << "opened a store another connection holds";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(file_.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("locked"), std::string::npos) << e.what();
  }
  // The lock has to be gone before the reopen at the end, which shows that the entry was unharmed
  // all along.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  for (const auto& entry : fs::directory_iterator(dir_.Path()))
    EXPECT_FALSE(IsCorruptName(entry.path().filename().string())) << entry.path();
  EXPECT_EQ(OpenStore(file_)->GetInt("Coin"), 40);
}

TEST_F(SqliteStoreTest, FileRemovedWhileOpenIsWrittenAnewWithEveryEntry) {
  std::vector<std::string> errors;
  auto store = OpenStore(file_);
  store->onError = [&](const std::string& message) { errors.push_back(message); };
  store->SetInt("Coin", 5);
  // The store keeps its open handles to files that no longer have a name. Fs::remove just returns
  // false for a side file that does not exist, so the loop suits either journal.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file_.string() + suffix);

  store->SetInt("Level", 3);
  // The removal is reported once even though the write itself ends up in a new file.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("removed"), std::string::npos) << errors[0];
  // Coin was saved only to the removed file, so it can have come back only from the store's
  // memory.
  EXPECT_EQ(QuerySql(file_, "SELECT group_concat(key || '=' || ival) FROM (SELECT * FROM entries ORDER BY key)"),
            "Coin=5,Level=3");
}

// ---------------------------------------------------------------------------------------------
// A writer killed at a random moment.

[[noreturn]] void WriteUntilKilled(const fs::path& file, StoreJournal journal, int ackPipe) {
  // The car is written before the counter, and the number is sent after both. Once the parent has
  // read 150, cars 1 to 150 and a counter of at least 150 must be in the file.
  try {
    auto store = OpenStore(file, nullptr, journal);
    for (int i = 1;; ++i) {
      store->SetInt("Car" + std::to_string(i), 1);
      store->SetInt("Counter", i);
      if (::write(ackPipe, &i, sizeof i) != sizeof i) break;
    }
  } catch (...) {
  }
  ::_exit(1);
}

class SqliteStoreCrashTest : public testing::TestWithParam<StoreJournal> {
 protected:
  // Enough saves that the kill lands in the middle of steady writing and not during the opening of
  // the store.
  static constexpr int kAcksBeforeKill = 150;

  // Runs `writer` in a child that acknowledges each committed write on a pipe, kills it with
  // SIGKILL once kAcksBeforeKill writes are acknowledged, and returns the last acknowledged count.
  int KillWriterAfterAcks(void (*writer)(const fs::path&, StoreJournal, int), const fs::path& file) {
    // The child writes to ack[1] and the parent reads from ack[0]; each closes the end it does not
    // use.
    int ack[2];
    if (::pipe(ack) != 0) {
      ADD_FAILURE() << "no pipe";
      return 0;
    }
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "no writer process";
      ::close(ack[0]);
      ::close(ack[1]);
      return 0;
    }
    if (child == 0) {
      ::close(ack[0]);
      // Both writers passed in end by _exit or by the kill, so the child never reaches the
      // parent's code below.
      writer(file, GetParam(), ack[1]);
    }
    ::close(ack[1]);
    // After the kill a second loop drains the numbers still in the pipe, since those saves were
    // finished too. It ends because the parent has closed its own write end and the child's is
    // gone; otherwise the read would block.
    int acknowledged = 0, value = 0;
    while (acknowledged < kAcksBeforeKill && ::read(ack[0], &value, sizeof value) == sizeof value) acknowledged = value;
    ::kill(child, SIGKILL);
    while (::read(ack[0], &value, sizeof value) == sizeof value) acknowledged = value;
    ::close(ack[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // A writer that failed leaves by _exit(1) instead, which shows up here as a normal exit and
    // not as the signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself";
    return acknowledged;
  }
};

INSTANTIATE_TEST_SUITE_P(Journals, SqliteStoreCrashTest,
                         testing::Values(StoreJournal::WriteAheadLog, StoreJournal::Rollback),
                         [](const testing::TestParamInfo<StoreJournal>& info) { return JournalName(info.param); });

TEST_P(SqliteStoreCrashTest, KillMinus9LosesNoAcknowledgedWriteAndLeavesAHealthyFile) {
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  const int acknowledged = KillWriterAfterAcks(WriteUntilKilled, file);
  // The helper's own failures do not end this test, so they are checked here before its count is
  // used.
  ASSERT_FALSE(HasFailure());
  ASSERT_GE(acknowledged, kAcksBeforeKill);

  // Runs before the store opens the file, so SQLite's own recovery from the journal must be enough
  // to make it sound.
  EXPECT_EQ(QuerySql(file, "PRAGMA integrity_check"), "ok");
  std::string problem;
  auto store = OpenStore(file, &problem, GetParam());
  EXPECT_EQ(problem, "");
  // It may be higher: the kill can fall between a finished write and its acknowledgement.
  EXPECT_GE(store->GetInt("Counter"), acknowledged);
  int missing = 0;
  // The comparison adds 1 for each car that is not there, so many losses give one failure with a
  // count.
  for (int i = 1; i <= acknowledged; ++i) missing += store->GetInt("Car" + std::to_string(i)) != 1;
  EXPECT_EQ(missing, 0) << "of " << acknowledged << " acknowledged writes";
}

// Saves of a level, its coins, its quarter and a car, killed at a random moment: every save is
// whole in the file, whichever write of it the kill came between.
TEST_P(SqliteStoreCrashTest, KillMinus9NeverTearsASaveOfSeveralEntries) {
  TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  const int acknowledged = KillWriterAfterAcks(SaveTogetherUntilKilled, file);
  ASSERT_FALSE(HasFailure());

  std::string problem;
  auto store = OpenStore(file, &problem, GetParam());
  EXPECT_EQ(problem, "");
  // Whatever save the file ended on is the measure for the rest. For level 153 the coins must be
  // 1530, the quarter 0.25 because 153 % 4 is 1, and "Car153" present.
  const int level = store->GetInt("Level");
  EXPECT_GE(level, acknowledged);
  EXPECT_EQ(store->GetInt("Coin"), 10 * level);
  EXPECT_EQ(store->GetFloat("SliderFval"), static_cast<float>(level % 4) * 0.25f);
  EXPECT_EQ(store->GetInt("Car" + std::to_string(level)), 1);
  // A car of the following save without its level would mean that part of that save got in.
  EXPECT_FALSE(store->HasKey("Car" + std::to_string(level + 1)));
}

}  // namespace
}  // namespace engine
