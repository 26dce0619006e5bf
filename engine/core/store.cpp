#include "engine/core/store.h"

#include "engine/core/store_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace engine {

namespace fs = std::filesystem;

namespace {

// "JNCT" in the SQLite header's application id marks the file as a Junction store.
constexpr int kApplicationId = 0x4A4E4354;
constexpr int kFormatVersion = 1;

constexpr const char* kFileReplaced = "the file was removed or replaced while the game was running";

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string QuotedPath(const fs::path& path) { return Quoted(path.string()); }

// An empty string_view may carry a null pointer, which SQLite would store as NULL.
const char* TextOf(std::string_view text) { return text.empty() ? "" : text.data(); }

Db OpenConnection(const fs::path& path, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  // Every connection waits for another one's lock instead of failing at once with "database is locked".
  sqlite3_busy_timeout(raw, 2000);
  return db;
}

// "file:<path>?immutable=1", with the characters that URIs reserve escaped.
std::string ImmutableUri(const fs::path& path) {
  std::string uri = "file:";
  for (const char c : path.string()) {
    if (c == '%' || c == '?' || c == '#') {
      static const char hex[] = "0123456789ABCDEF";
      uri += '%';
      uri += hex[static_cast<unsigned char>(c) >> 4];
      uri += hex[c & 0xf];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// A connection that only looks: closing it folds nothing into the main file and deletes no log,
// so a store found damaged is set aside exactly as it was on disk.
Db OpenForInspection(const fs::path& path, int flags, std::string& error) {
  Db db = OpenConnection(path, flags, error);
  if (db) sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

// Opens the file, creating it and the schema if missing. A new file is made whole beside the store and
// then moved into place, so a game killed while it makes its store never leaves an empty store file:
// an empty one is always damage.
Db OpenFresh(const fs::path& path, std::string& error) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      error = "cannot create directory " + QuotedPath(path.parent_path()) + ": " + ec.message();
      return nullptr;
    }
  }
  const std::string schema =
      "BEGIN;"
      "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY, kind INTEGER NOT NULL,"
      " ival INTEGER, fval REAL, sval TEXT);"
      "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
      "PRAGMA user_version = " + std::to_string(kFormatVersion) + ";"
      "COMMIT;";
  const fs::path made = path.string() + ".new";
  for (const char* suffix : {"", "-journal"}) fs::remove(made.string() + suffix, ec);
  {
    Db db = OpenConnection(made, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (db && sqlite3_exec(db.get(), schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db.get());
      db.reset();
    }
    if (!db) {
      fs::remove(made, ec);
      return nullptr;
    }
  }
  fs::rename(made, path, ec);
  if (ec) {
    error = "cannot move " + QuotedPath(made) + " into place: " + ec.message();
    fs::remove(made, ec);
    return nullptr;
  }
  return OpenConnection(path, SQLITE_OPEN_READWRITE, error);
}

struct Inspection {
  enum class Outcome { Valid, Empty, Invalid, Unreadable } outcome = Outcome::Valid;
  std::string reason;
  int code = SQLITE_OK;  // SQLite's result when unreadable

  // Unreadable perhaps only because SQLite cannot write its files beside the store (a read-only file
  // or directory, a full disk), as opposed to locked by another connection: a reader that writes
  // nothing may still get the entries.
  bool MaybeOnlyUnwritable() const {
    const int primary = code & 0xff;
    return outcome == Outcome::Unreadable && (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN ||
                                              primary == SQLITE_PERM || primary == SQLITE_IOERR);
  }
};

// Errors that mean the bytes are not a store, as opposed to a file that cannot be read right now.
Inspection FromError(sqlite3* db, int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
      return {Inspection::Outcome::Invalid, "is not an SQLite database"};
    case SQLITE_CORRUPT:
      return {Inspection::Outcome::Invalid, std::string("is damaged (") + sqlite3_errmsg(db) + ")"};
    default:
      return {Inspection::Outcome::Unreadable, sqlite3_errmsg(db), rc};
  }
}

// The first few faults on one line, and how many more there were.
std::string OneLine(const std::vector<std::string>& faults) {
  constexpr size_t kShown = 3;
  std::string line;
  for (size_t i = 0; i < faults.size() && i < kShown; ++i) line += (i ? "; " : "") + faults[i];
  if (faults.size() > kShown) line += "; and " + std::to_string(faults.size() - kShown) + " more";
  return line;
}

// Runs a query whose first row is one integer.
int QueryInt(sqlite3* db, const char* sql, int& value) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Statement statement(raw);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
  value = sqlite3_column_int(raw, 0);
  return SQLITE_OK;
}

Inspection Inspect(sqlite3* db, std::map<std::string, StoreValue, std::less<>>& entries) {
  using Outcome = Inspection::Outcome;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &raw, nullptr);
  Statement check(raw);
  if (rc != SQLITE_OK) return FromError(db, rc);
  rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW) return FromError(db, rc);
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
  if (std::string_view(verdict ? verdict : "") != "ok") {
    // SQLite lists every fault, a row or a line each; the report keeps to one line.
    std::vector<std::string> faults;
    do {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
      std::istringstream lines(text ? text : "");
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) faults.push_back(line);
    } while (sqlite3_step(raw) == SQLITE_ROW);
    return {Outcome::Invalid, "fails the integrity check (" + OneLine(faults) + ")"};
  }
  check.reset();

  int applicationId = 0;
  int formatVersion = 0;
  int objectCount = 0;
  if ((rc = QueryInt(db, "PRAGMA application_id", applicationId)) != SQLITE_OK ||
      (rc = QueryInt(db, "PRAGMA user_version", formatVersion)) != SQLITE_OK ||
      (rc = QueryInt(db, "SELECT count(*) FROM sqlite_master", objectCount)) != SQLITE_OK) {
    return FromError(db, rc);
  }
  if (applicationId == 0 && objectCount == 0) return {Outcome::Empty, ""};
  if (applicationId != kApplicationId) {
    return {Outcome::Invalid, "is an SQLite database of another program, not a Junction store"};
  }
  if (formatVersion != kFormatVersion) {
    return {Outcome::Invalid, "has store format version " + std::to_string(formatVersion) + " where " +
                                  std::to_string(kFormatVersion) + " was expected"};
  }

  rc = sqlite3_prepare_v2(db, "SELECT key, kind, ival, fval, sval FROM entries", -1, &raw, nullptr);
  Statement rows(raw);
  if (rc != SQLITE_OK) {
    if ((rc & 0xff) == SQLITE_ERROR) {
      return {Outcome::Invalid, std::string("has no proper entries table (") + sqlite3_errmsg(db) + ")"};
    }
    return FromError(db, rc);
  }
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (sqlite3_column_type(raw, 0) != SQLITE_TEXT) return {Outcome::Invalid, "has an entry whose key is not text"};
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                    static_cast<size_t>(sqlite3_column_bytes(raw, 0)));
    StoreValue value;
    switch (sqlite3_column_int(raw, 1)) {
      case static_cast<int>(StoreValue::Kind::Int):
        value.kind = StoreValue::Kind::Int;
        value.i = sqlite3_column_int(raw, 2);
        break;
      case static_cast<int>(StoreValue::Kind::Float):
        value.kind = StoreValue::Kind::Float;
        value.f = static_cast<float>(sqlite3_column_double(raw, 3));
        break;
      case static_cast<int>(StoreValue::Kind::String):
        value.kind = StoreValue::Kind::String;
        if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 4))) {
          value.s.assign(text, static_cast<size_t>(sqlite3_column_bytes(raw, 4)));
        }
        break;
      default:
        return {Outcome::Invalid, "has an entry of unknown kind " + std::to_string(sqlite3_column_int(raw, 1)) +
                                      " under the key " + Quoted(key)};
    }
    entries.insert_or_assign(std::move(key), std::move(value));
  }
  if (rc != SQLITE_DONE) return FromError(db, rc);
  return {Outcome::Valid, ""};
}

bool Run(sqlite3* db, sqlite3_stmt* statement, std::string& error) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

bool WriteRow(sqlite3* db, sqlite3_stmt* upsert, std::string_view key, const StoreValue& value, std::string& error) {
  sqlite3_bind_text(upsert, 1, TextOf(key), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(upsert, 2, static_cast<int>(value.kind));
  switch (value.kind) {
    case StoreValue::Kind::Int:
      sqlite3_bind_int(upsert, 3, value.i);
      break;
    case StoreValue::Kind::Float:
      sqlite3_bind_double(upsert, 4, value.f);
      break;
    case StoreValue::Kind::String:
      sqlite3_bind_text(upsert, 5, TextOf(value.s), static_cast<int>(value.s.size()), SQLITE_STATIC);
      break;
  }
  return Run(db, upsert, error);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// KeyValueStore

void KeyValueStore::SetWriteObserver(WriteObserver observer) { observer_ = std::move(observer); }

void KeyValueStore::SetTogether(const std::vector<StoreEntry>& entries) {
  for (const StoreEntry& entry : entries) {
    if (entry.value.kind == StoreValue::Kind::Float) {
      SetFloat(entry.key, entry.value.f);
    } else if (entry.value.kind == StoreValue::Kind::String) {
      SetString(entry.key, entry.value.s);
    } else {
      SetInt(entry.key, entry.value.i);
    }
  }
}

void KeyValueStore::SetIntsTogether(const std::vector<std::pair<std::string, int>>& entries) {
  std::vector<StoreEntry> together;
  for (const auto& [key, value] : entries) together.push_back(StoreEntry::Int(key, value));
  SetTogether(together);
}

void KeyValueStore::NotifyWrite(std::string_view key, const StoreValue* valueOrNullOnDelete) const {
  if (observer_) observer_(key, valueOrNullOnDelete);
}

int KeyValueStore::ReadInt(const Entries& entries, std::string_view key, int fallback) {
  const auto it = entries.find(key);
  return it != entries.end() && it->second.kind == StoreValue::Kind::Int ? it->second.i : fallback;
}

float KeyValueStore::ReadFloat(const Entries& entries, std::string_view key, float fallback) {
  const auto it = entries.find(key);
  return it != entries.end() && it->second.kind == StoreValue::Kind::Float ? it->second.f : fallback;
}

std::string KeyValueStore::ReadString(const Entries& entries, std::string_view key, std::string_view fallback) {
  const auto it = entries.find(key);
  return it != entries.end() && it->second.kind == StoreValue::Kind::String ? it->second.s : std::string(fallback);
}

const StoreValue& KeyValueStore::Put(Entries& entries, std::string_view key, StoreValue value) {
  auto it = entries.find(key);
  if (it == entries.end()) return entries.emplace(std::string(key), std::move(value)).first->second;
  it->second = std::move(value);
  return it->second;
}

// ---------------------------------------------------------------------------------------------
// MemoryStore

int MemoryStore::GetInt(std::string_view key, int fallback) const { return ReadInt(entries_, key, fallback); }

float MemoryStore::GetFloat(std::string_view key, float fallback) const { return ReadFloat(entries_, key, fallback); }

std::string MemoryStore::GetString(std::string_view key, std::string_view fallback) const {
  return ReadString(entries_, key, fallback);
}

bool MemoryStore::HasKey(std::string_view key) const { return entries_.find(key) != entries_.end(); }

void MemoryStore::SetInt(std::string_view key, int value) {
  NotifyWrite(key, &Put(entries_, key, {StoreValue::Kind::Int, value, 0, {}}));
}

void MemoryStore::SetFloat(std::string_view key, float value) {
  NotifyWrite(key, &Put(entries_, key, {StoreValue::Kind::Float, 0, value, {}}));
}

void MemoryStore::SetString(std::string_view key, std::string_view value) {
  NotifyWrite(key, &Put(entries_, key, {StoreValue::Kind::String, 0, 0, std::string(value)}));
}

void MemoryStore::DeleteKey(std::string_view key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  entries_.erase(it);
  NotifyWrite(key, nullptr);
}

void MemoryStore::DeleteAll() {
  const Entries removed = std::exchange(entries_, {});
  for (const auto& [key, value] : removed) NotifyWrite(key, nullptr);
}

// ---------------------------------------------------------------------------------------------
// SqliteStore

StoreJournal PlatformJournal() {
#ifdef __EMSCRIPTEN__
  return StoreJournal::Rollback;
#else
  return StoreJournal::WriteAheadLog;
#endif
}

namespace {

// Opens the file only to read its entries; true when it is a valid store.
bool InspectFile(const fs::path& file, std::map<std::string, StoreValue, std::less<>>& entries, std::string& why) {
  Db db = OpenConnection(file, SQLITE_OPEN_READWRITE, why);
  if (!db) return false;
  const Inspection inspection = Inspect(db.get(), entries);
  why = inspection.reason;
  return inspection.outcome == Inspection::Outcome::Valid;
}

bool Writable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

// The store's files, and its directory, that this player may not write: what to make writable.
std::string FilesToFix(const fs::path& path) {
  std::vector<std::string> names;
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!Writable(folder)) names.push_back("the folder " + QuotedPath(folder));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path file = path.string() + suffix;
    if (fs::exists(file, ec) && !Writable(file)) names.push_back(QuotedPath(file));
  }
  std::string line;
  for (size_t i = 0; i < names.size(); ++i) line += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return line;
}

std::string CannotWrite(const fs::path& path, const std::string& why) {
  const std::string fix = FilesToFix(path);
  return "Store file " + QuotedPath(path) + " cannot be written (" + why + ")" +
         (fix.empty() ? std::string() : "; to save again, make " + fix + " writable") +
         "; the game goes on without saving, and progress made in this run is lost when it ends.";
}

// A store once opened while its main file was read-only leaves SQLite's companion files read-only
// too; once the main file is writable again they would still refuse every write. They are the
// player's own files beside it, so they get the main file's permissions back.
void RepairCompanions(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) || !Writable(path)) return;
  const fs::perms mode = fs::status(path, ec).permissions();
  if (ec) return;
  for (const char* suffix : {"-wal", "-shm"}) {
    const fs::path file = path.string() + suffix;
    if (fs::exists(file, ec) && !Writable(file)) fs::permissions(file, mode, fs::perm_options::replace, ec);
  }
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const fs::path& path, std::string* problem, StoreJournal journal) {
  namespace files = store_files;
  std::string report;
  fs::path aside;
  Entries entries;
  std::string error;
  std::error_code ec;
  const auto hasMainFile = [&] { return fs::exists(path, ec) && fs::file_size(path, ec) != 0; };

  RepairCompanions(path);
  // The log first, before SQLite drops what it cannot read or deletes a log beside an empty file.
  const files::OnDisk before = files::Snapshot(path);
  const fs::path walPath = path.string() + "-wal";
  const files::WalScan wal = files::ScanWal(walPath);
  if (!hasMainFile() && wal.acceptedCommits > 0) {
    const fs::path rebuilt = path.string() + ".rebuilt";
    std::string why;
    Entries recovered;
    if (files::RebuildFromWal(walPath, wal, rebuilt, why) && InspectFile(rebuilt, recovered, why)) {
      if (wal.Damaged()) files::CopyAside(path, aside = files::AsideName(path));
      fs::rename(rebuilt, path, ec);
      if (ec) throw std::runtime_error("Cannot rebuild store file " + QuotedPath(path) + ": " + ec.message());
      files::RemoveCompanions(path);
      report = "Store file " + QuotedPath(path) + " was empty; rebuilt it from its write-ahead log (" +
               std::to_string(wal.acceptedCommits) + " saved changes)" +
               (wal.Damaged() ? ", but " + wal.Describe() + "; copied the damaged files to " + QuotedPath(aside)
                              : std::string()) +
               ".";
    } else {
      fs::remove(rebuilt, ec);
      files::MoveAside(path, aside = files::AsideName(path), before);
      report = "Store file " + QuotedPath(path) + " is empty and its write-ahead log cannot rebuild it (" + why +
               "); moved them to " + QuotedPath(aside) +
               " and started a fresh store: the progress they held is lost.";
    }
  } else if (!hasMainFile() && fs::exists(path, ec) && !wal.Damaged()) {
    // No store is ever made empty, so an empty one lost what it held: the player is told.
    files::MoveAside(path, aside = files::AsideName(path), before);
    report = "Store file " + QuotedPath(path) + " is empty and there is no write-ahead log to rebuild it from; moved it to " +
             QuotedPath(aside) + " and started a fresh store: the progress it held is lost.";
  } else if (!hasMainFile() && wal.Damaged()) {
    files::MoveAside(path, aside = files::AsideName(path), before);
    report = "Store file " + QuotedPath(path) + " is empty and its write-ahead log is damaged (" + wal.Describe() +
             "); moved them to " + QuotedPath(aside) + " and started a fresh store: the progress they held is lost.";
  } else if (wal.Damaged()) {
    // Copied, not moved: the main file and the log's readable part are still the best store there is.
    files::CopyAside(path, aside = files::AsideName(path));
  }

  Db db;
  bool readOnly = false;
  if (hasMainFile()) {
    db = OpenForInspection(path, SQLITE_OPEN_READWRITE, error);
    if (!db) throw std::runtime_error("Cannot open store file " + QuotedPath(path) + ": " + error);
    Inspection inspection = Inspect(db.get(), entries);
    if (inspection.MaybeOnlyUnwritable()) {
      // A read-only directory leaves no room for SQLite's shared-memory file; a reader that promises
      // not to write needs none.
      Db reader = OpenForInspection(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error);
      Entries read;
      if (reader && Inspect(reader.get(), read).outcome == Inspection::Outcome::Valid) {
        entries = std::move(read);
        readOnly = true;
        report = CannotWrite(path, inspection.reason);
        inspection.outcome = Inspection::Outcome::Valid;
      }
      db.reset();
    }
    switch (inspection.outcome) {
      case Inspection::Outcome::Valid:
        if (wal.Damaged() && !readOnly) {
          report = "The write-ahead log of store file " + QuotedPath(path) + " is damaged: " + wal.Describe() +
                   "; the store goes on from the last change it could read, and the damaged files were copied to " +
                   QuotedPath(aside) + ".";
        }
        break;
      case Inspection::Outcome::Empty:
        db.reset();
        break;
      case Inspection::Outcome::Unreadable:
        throw std::runtime_error("Cannot read store file " + QuotedPath(path) + ": " + inspection.reason);
      case Inspection::Outcome::Invalid: {
        entries.clear();
        // Set aside while the inspecting connection is still open; closing it then touches nothing.
        if (aside.empty()) {
          files::MoveAside(path, aside = files::AsideName(path), before);
        } else {
          fs::remove(path, ec);  // already copied aside byte for byte
        }
        db.reset();
        // What the inspecting connection itself created has nothing of the player's.
        files::RemoveCompanions(path);
        report = "Store file " + QuotedPath(path) + " " + inspection.reason + "; moved it to " + QuotedPath(aside) +
                 " and started a fresh store.";
        break;
      }
    }
  }
  if (problem) *problem = report;

  if (readOnly) return InMemory(path, std::move(entries));
  // A fresh store has just written its schema, which is all the proof of a writable file it needs.
  const bool fresh = !db;
  if (fresh) {
    db = OpenFresh(path, error);
    if (!db) throw std::runtime_error("Cannot create store file " + QuotedPath(path) + ": " + error);
  }
  // Ordinary connection from here on: closing it folds the log into the main file.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

  std::unique_ptr<SqliteStore> store(new SqliteStore(path, std::move(entries), journal));
  store->setAside_ = aside;
  const std::string probe = "PRAGMA user_version = " + std::to_string(kFormatVersion);
  if (!store->Connect(db.release()) ||
      (!fresh && sqlite3_exec(store->db_, probe.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)) {
    // A file that reads but cannot take a write: keep what it holds for this run.
    const std::string why = store->db_ ? sqlite3_errmsg(store->db_) : store->lastError_;
    store->Disconnect();
    store->savesToFile_ = false;
    if (problem) *problem = report.empty() ? CannotWrite(path, why) : report + " " + CannotWrite(path, why);
    return store;
  }
  // A log left by a game that was stopped reaches the main file now.
  if (!fresh) store->Checkpoint();
  return store;
}

std::unique_ptr<SqliteStore> SqliteStore::WithoutFile(fs::path path) { return InMemory(std::move(path), {}); }

std::unique_ptr<SqliteStore> SqliteStore::InMemory(fs::path path, Entries entries) {
  std::unique_ptr<SqliteStore> store(new SqliteStore(std::move(path), std::move(entries)));
  store->savesToFile_ = false;
  return store;
}

SqliteStore::SqliteStore(fs::path path, Entries entries, StoreJournal journal)
    : path_(std::move(path)), journal_(journal), entries_(std::move(entries)) {}

SqliteStore::~SqliteStore() {
  // Last chance for writes that are only in memory, and for a file removed while the game ran.
  // The handler's owner may already be gone, so this report goes to stderr.
  if (savesToFile_ && (fileBehind_ || (db_ && !FileIsOurs())) && !RewriteAll()) {
    std::cerr << "Could not save the latest entries to store file " << QuotedPath(path_) << " on close: " << lastError_
              << "; changes since the last successful write are lost.\n";
  }
  Disconnect();
}

bool SqliteStore::Connect(sqlite3* db) {
  db_ = db;
  const auto prepare = [this](const char* sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
  };
  struct stat info {};
  const char* settings = journal_ == StoreJournal::WriteAheadLog
                             ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=2000;"
                             : "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA busy_timeout=2000;";
  const bool ok =
      sqlite3_exec(db_, settings, nullptr, nullptr, nullptr) == SQLITE_OK &&
      prepare("INSERT OR REPLACE INTO entries(key, kind, ival, fval, sval) VALUES(?1, ?2, ?3, ?4, ?5)", &upsert_) &&
      prepare("DELETE FROM entries WHERE key = ?1", &erase_) && prepare("DELETE FROM entries", &eraseAll_);
  if (!ok || ::stat(path_.c_str(), &info) != 0) {
    lastError_ = ok ? kFileReplaced : sqlite3_errmsg(db_);
    Disconnect();
    return false;
  }
  fileId_ = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
  return true;
}

void SqliteStore::Disconnect() {
  for (sqlite3_stmt** statement : {&upsert_, &erase_, &eraseAll_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// SQLite keeps writing happily to a file that was unlinked, so every write checks it is still at the path.
bool SqliteStore::FileIsOurs() const {
  struct stat info {};
  return ::stat(path_.c_str(), &info) == 0 &&
         fileId_ == FileId{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

int SqliteStore::GetInt(std::string_view key, int fallback) const { return ReadInt(entries_, key, fallback); }

float SqliteStore::GetFloat(std::string_view key, float fallback) const { return ReadFloat(entries_, key, fallback); }

std::string SqliteStore::GetString(std::string_view key, std::string_view fallback) const {
  return ReadString(entries_, key, fallback);
}

bool SqliteStore::HasKey(std::string_view key) const { return entries_.find(key) != entries_.end(); }

void SqliteStore::SetInt(std::string_view key, int value) {
  const StoreValue& stored = Put(entries_, key, {StoreValue::Kind::Int, value, 0, {}});
  Commit(key, Quoted(key), [&] { return SaveEntry(key, stored); });
  NotifyWrite(key, &stored);
}

void SqliteStore::SetTogether(const std::vector<StoreEntry>& entries) {
  if (entries.empty()) return;
  std::vector<const StoreValue*> stored;
  for (const StoreEntry& entry : entries) stored.push_back(&Put(entries_, entry.key, entry.value));
  std::string keys;
  for (const StoreEntry& entry : entries) keys += (keys.empty() ? "" : ", ") + Quoted(entry.key);
  Commit(entries.front().key, keys, [&] {
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) lastError_ = sqlite3_errmsg(db_);
    // Each row as it stands once the whole save is in: a key given twice is written with its last value.
    for (size_t i = 0; ok && i < entries.size(); ++i) ok = SaveEntry(entries[i].key, *stored[i]);
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      lastError_ = sqlite3_errmsg(db_);
      ok = false;
    }
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!savesToFile_ || fileBehind_) unsaved_.insert(entries[i].key);
    NotifyWrite(entries[i].key, stored[i]);
  }
}

void SqliteStore::SetFloat(std::string_view key, float value) {
  const StoreValue& stored = Put(entries_, key, {StoreValue::Kind::Float, 0, value, {}});
  Commit(key, Quoted(key), [&] { return SaveEntry(key, stored); });
  NotifyWrite(key, &stored);
}

void SqliteStore::SetString(std::string_view key, std::string_view value) {
  const StoreValue& stored = Put(entries_, key, {StoreValue::Kind::String, 0, 0, std::string(value)});
  Commit(key, Quoted(key), [&] { return SaveEntry(key, stored); });
  NotifyWrite(key, &stored);
}

void SqliteStore::DeleteKey(std::string_view key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  entries_.erase(it);
  Commit(key, "the deletion of " + Quoted(key), [&] { return EraseEntry(key); });
  NotifyWrite(key, nullptr);
}

void SqliteStore::DeleteAll() {
  const Entries removed = std::exchange(entries_, {});
  if (!removed.empty()) Commit(removed.begin()->first, "the deletion of all entries", [&] { return EraseAll(); });
  for (const auto& [key, value] : removed) {
    if (!savesToFile_ || fileBehind_) unsaved_.insert(key);
    NotifyWrite(key, nullptr);
  }
}

void SqliteStore::Commit(std::string_view key, const std::string& what, const std::function<bool()>& save) {
  if (!savesToFile_) {
    unsaved_.insert(std::string(key));
    return;
  }
  if (!fileBehind_ && save()) {
    Committed();
    return;
  }
  unsaved_.insert(std::string(key));
  CatchUp(what);
}

void SqliteStore::Checkpoint() {
  if (db_ && journal_ == StoreJournal::WriteAheadLog)
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqliteStore::Committed() {
  Checkpoint();
  if (onCommitted) onCommitted();
}

std::vector<std::string> SqliteStore::UnsavedKeys() {
  if (savesToFile_ && fileBehind_ && RewriteAll()) {
    fileBehind_ = false;
    unsaved_.clear();
  }
  return {unsaved_.begin(), unsaved_.end()};
}

bool SqliteStore::SaveEntry(std::string_view key, const StoreValue& value) {
  if (!FileIsOurs()) {
    lastError_ = kFileReplaced;
    return false;
  }
  return WriteRow(db_, upsert_, key, value, lastError_);
}

bool SqliteStore::EraseEntry(std::string_view key) {
  if (!FileIsOurs()) {
    lastError_ = kFileReplaced;
    return false;
  }
  sqlite3_bind_text(erase_, 1, TextOf(key), static_cast<int>(key.size()), SQLITE_STATIC);
  return Run(db_, erase_, lastError_);
}

bool SqliteStore::EraseAll() {
  if (!FileIsOurs()) {
    lastError_ = kFileReplaced;
    return false;
  }
  return Run(db_, eraseAll_, lastError_);
}

// Makes the file hold exactly the entries in memory, in one transaction; reopens it if it was removed.
bool SqliteStore::RewriteAll() {
  if (!db_ || !FileIsOurs()) {
    Disconnect();
    Db db = OpenFresh(path_, lastError_);
    if (!db || !Connect(db.release())) return false;
  }
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    return false;
  }
  bool ok = Run(db_, eraseAll_, lastError_);
  for (auto it = entries_.begin(); ok && it != entries_.end(); ++it) {
    ok = WriteRow(db_, upsert_, it->first, it->second, lastError_);
  }
  if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    ok = false;
  }
  if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (ok) Committed();
  return ok;
}

void SqliteStore::CatchUp(const std::string& what) {
  const bool wasBehind = fileBehind_;
  const std::string cause = lastError_;
  fileBehind_ = !RewriteAll();
  if (!fileBehind_) unsaved_.clear();
  std::string message;
  if (fileBehind_) {
    message = "Could not save " + what + " to store file " + QuotedPath(path_) + ": " + lastError_ +
              ". The value is kept in memory and saved with the next write that succeeds.";
  } else if (!wasBehind) {
    message = "Saving " + what + " to store file " + QuotedPath(path_) + " failed (" + cause +
              "); wrote every entry to the file anew.";
  } else {
    return;
  }
  if (onError) {
    onError(message);
  } else {
    std::cerr << message << '\n';
  }
}

}  // namespace engine
