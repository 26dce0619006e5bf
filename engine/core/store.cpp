/*
 * Keeps typed values under string keys, with all entries in memory and, for the SQLite store, a
 * file that follows them. Reads are answered from memory alone. A write changes the map first,
 * then goes through Commit to the file, and the observer hears of it last, whether or not the file
 * took it. When a write fails, the value stays in memory, the file counts as behind, and later
 * writes rewrite the whole file until one succeeds. Opening goes through recovery first, and a
 * store whose file can't be written goes on in memory only.
 */
#include "engine/core/store.h"

#include "engine/core/store_recovery.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace engine {

namespace fs = std::filesystem;
using namespace store_recovery;

namespace store_recovery {

// NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not use the same one
// at once.
Db OpenConnection(const fs::path& path, int flags, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can hand back a handle even when opening failed, and it has to be closed too, so it
  // gets its owner before the result is checked.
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
  // Table, application id and format version are set in one transaction, so the file has all of
  // them or none.
  const std::string schema =
      "BEGIN;"
      "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY, kind INTEGER NOT NULL,"
      " ival INTEGER, fval REAL, sval TEXT);"
      "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
      "PRAGMA user_version = " + std::to_string(kFormatVersion) + ";"
      "COMMIT;";
  const fs::path made = path.string() + ".new";
  // Clears what an interrupted attempt left behind. The journal has to go too, since SQLite could
  // otherwise play an old one back into the new file.
  for (const char* suffix : {"", "-journal"}) fs::remove(made.string() + suffix, ec);
  {
    // The inner block closes this connection before the file is moved.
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
  // Opened without the CREATE flag: if the file has vanished since the move, this fails instead of
  // making an empty one.
  return OpenConnection(path, SQLITE_OPEN_READWRITE, error);
}

}  // namespace store_recovery

namespace {

// SQLite reports no error when the file is gone from its path, so this text takes the place of its
// message.
constexpr const char* kFileReplaced = "the file was removed or replaced while the game was running";

// An empty string_view may carry a null pointer, which SQLite would store as NULL.
const char* TextOf(std::string_view text) { return text.empty() ? "" : text.data(); }

// Runs a prepared statement once and makes it ready for reuse, after a failure too. Cleared
// bindings read as NULL, so a value from one row can't slip into the next. The message is read
// before the reset, while it still belongs to this step.
bool Run(sqlite3* db, sqlite3_stmt* statement, std::string& error) {
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc == SQLITE_DONE;
}

// Fills only the column of the value's kind and leaves the other two NULL: a Float 1.5 gives ival
// NULL, fval 1.5, sval NULL. SQLITE_STATIC means that SQLite doesn't copy the text, which is
// enough because the row is written and unbound before this returns.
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

// Writes the entries one after another through the single setters, so each is saved and reported
// by itself. SqliteStore has its own version that puts them in one transaction.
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

// A null value tells the observer that the key was deleted.
void KeyValueStore::NotifyWrite(std::string_view key, const StoreValue* valueOrNullOnDelete) const {
  if (observer_) observer_(key, valueOrNullOnDelete);
}

// A key stored with another kind counts as missing, and nothing is converted: if it holds the
// Float 2.5, reading it as an int with fallback 7 gives 7. ReadFloat and ReadString follow the
// same rule.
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

// Returns the entry inside the map, not a copy. SqliteStore::SetTogether holds such addresses
// while it adds more keys, so Entries must be a container whose elements stay in place when others
// are inserted.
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

// True for a key of any kind, so a getter of another kind may still return its fallback.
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
  // The map is emptied before the first notice, so an observer that reads the store finds it
  // cleared, and one that writes to it doesn't disturb this loop.
  const Entries removed = std::exchange(entries_, {});
  for (const auto& [key, value] : removed) NotifyWrite(key, nullptr);
}

// ---------------------------------------------------------------------------------------------
// SqliteStore

StoreJournal PlatformJournal() {
#ifdef __EMSCRIPTEN__
  return StoreJournal::Rollback;
#else
  // Only in this mode does Checkpoint have work to do.
  return StoreJournal::WriteAheadLog;
#endif
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const fs::path& path, std::string* problem, StoreJournal journal) {
  // Damaged files are rebuilt or set aside first; what is left is a store to open, or none.
  store_recovery::Recovered found = store_recovery::Recover(path);
  if (problem) *problem = found.report;
  if (found.readOnly) return InMemory(path, std::move(found.entries));

  // A fresh store has just written its schema, which is all the proof of a writable file it needs.
  Db db = std::move(found.db);
  std::string error;
  // No connection from recovery means that there is no store to open, so a new one is made.
  // Failing to make it throws, while an existing file that refuses writes still gives a usable
  // store below.
  const bool fresh = !db;
  if (fresh) {
    db = OpenFresh(path, error);
    if (!db) throw std::runtime_error("Cannot create store file " + QuotedPath(path) + ": " + error);
  }
  // Ordinary connection from here on: closing it folds the log into the main file.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

  std::unique_ptr<SqliteStore> store(new SqliteStore(path, std::move(found.entries), journal));
  store->setAside_ = found.aside;
  // Writes the version the format already has: a real write that tests the file without changing
  // any entry.
  const std::string probe = "PRAGMA user_version = " + std::to_string(kFormatVersion);
  if (!store->Connect(db.release()) ||
      (!fresh && sqlite3_exec(store->db_, probe.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)) {
    // A file that reads but cannot take a write: keep what it holds for this run.
    const std::string why = store->db_ ? sqlite3_errmsg(store->db_) : store->lastError_;
    // The reason was copied first because SQLite's message belongs to the connection closed here.
    // If Connect failed, it has already closed the connection and left its message in lastError_.
    store->Disconnect();
    // From here on Commit only notes the changed keys, and the destructor doesn't try to write the
    // file.
    store->savesToFile_ = false;
    if (problem) *problem = found.report.empty() ? CannotWrite(path, why) : found.report + " " + CannotWrite(path, why);
    return store;
  }
  // A log left by a game that was stopped reaches the main file now.
  if (!fresh) store->Checkpoint();
  return store;
}

std::unique_ptr<SqliteStore> SqliteStore::WithoutFile(fs::path path) { return InMemory(std::move(path), {}); }

// The entries given are served as usual, but each later change is listed as unsaved and the file
// isn't touched.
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

// Takes over the connection at once and closes it itself on failure, so the caller must not close
// it. Afterwards db_ is either ready with all three statements or null.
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
  // Looks the file up by path after it was opened and notes which one it is, for FileIsOurs to
  // compare with later.
  if (!ok || ::stat(path_.c_str(), &info) != 0) {
    lastError_ = ok ? kFileReplaced : sqlite3_errmsg(db_);
    Disconnect();
    return false;
  }
  fileId_ = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
  return true;
}

// Finalizing and closing accept null, so this also works on a half-made connection or when called
// twice. Statements go first, since SQLite keeps a connection alive while it still has any.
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
  // Commit runs the lambda before it returns, if at all, so capturing the key and the stored value
  // by reference is enough.
  Commit(key, Quoted(key), [&] { return SaveEntry(key, stored); });
  NotifyWrite(key, &stored);
}

void SqliteStore::SetTogether(const std::vector<StoreEntry>& entries) {
  if (entries.empty()) return;
  std::vector<const StoreValue*> stored;
  // Memory takes all the values before the file is tried, so they can be read even if the save
  // fails. A key given twice yields the same address twice.
  for (const StoreEntry& entry : entries) stored.push_back(&Put(entries_, entry.key, entry.value));
  std::string keys;
  for (const StoreEntry& entry : entries) keys += (keys.empty() ? "" : ", ") + Quoted(entry.key);
  Commit(entries.front().key, keys, [&] {
    // IMMEDIATE asks for the write lock at the start, so a busy file shows up before any row is
    // written.
    bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) lastError_ = sqlite3_errmsg(db_);
    // Each row as it stands once the whole save is in: a key given twice is written with its last value.
    for (size_t i = 0; ok && i < entries.size(); ++i) ok = SaveEntry(entries[i].key, *stored[i]);
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      lastError_ = sqlite3_errmsg(db_);
      ok = false;
    }
    // SQLite ends the transaction by itself after some errors. Autocommit being off shows that it
    // is still open and needs the rollback.
    if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    // Commit was given only the first key, so after a failed save the others are noted here.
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
  // The entry leaves memory even if the file can't follow. The key then counts as unsaved until a
  // rewrite brings the file level.
  entries_.erase(it);
  Commit(key, "the deletion of " + Quoted(key), [&] { return EraseEntry(key); });
  NotifyWrite(key, nullptr);
}

void SqliteStore::DeleteAll() {
  const Entries removed = std::exchange(entries_, {});
  // With nothing in memory there is no key to name and no save is tried.
  if (!removed.empty()) Commit(removed.begin()->first, "the deletion of all entries", [&] { return EraseAll(); });
  for (const auto& [key, value] : removed) {
    if (!savesToFile_ || fileBehind_) unsaved_.insert(key);
    NotifyWrite(key, nullptr);
  }
}

// Saves one change, or falls back to rewriting the file. `key` is what gets listed as unsaved,
// `what` is the wording for messages, and `save` writes just this change.
void SqliteStore::Commit(std::string_view key, const std::string& what, const std::function<bool()>& save) {
  if (!savesToFile_) {
    unsaved_.insert(std::string(key));
    return;
  }
  // A file that is behind lacks earlier changes, so saving only this one wouldn't be enough. If
  // a=1 failed and b=2 comes next, CatchUp writes both.
  if (!fileBehind_ && save()) {
    Committed();
    return;
  }
  // Noted before CatchUp, which clears the whole list when its rewrite succeeds.
  unsaved_.insert(std::string(key));
  CatchUp(what);
}

// Moves the log into the main file and cuts it to zero length. The result isn't checked: if
// another connection holds it up, the commit still stands in the log.
void SqliteStore::Checkpoint() {
  if (db_ && journal_ == StoreJournal::WriteAheadLog)
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqliteStore::Committed() {
  // Comes before the callback, so that a listener that looks at the main file can find the change
  // there.
  Checkpoint();
  if (onCommitted) onCommitted();
}

// Not just a getter: if the file is behind, it first tries the full rewrite again. Without a file
// it lists the keys changed during this run.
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
  // With no connection, or another file at the path, a new store file is made and connected. If
  // that fails, db_ may stay null and the next attempt starts here again.
  if (!db_ || !FileIsOurs()) {
    Disconnect();
    Db db = OpenFresh(path_, lastError_);
    if (!db || !Connect(db.release())) return false;
  }
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    lastError_ = sqlite3_errmsg(db_);
    return false;
  }
  // Emptying the table first also drops rows whose keys were deleted in memory. Being in the same
  // transaction, a failure further on brings the old rows back.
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
  // Both are copied because RewriteAll can overwrite lastError_ and its result replaces
  // fileBehind_.
  const bool wasBehind = fileBehind_;
  const std::string cause = lastError_;
  fileBehind_ = !RewriteAll();
  if (!fileBehind_) unsaved_.clear();
  std::string message;
  if (fileBehind_) {
    // Here lastError_ comes from the failed rewrite, while `cause` below is the error of the
    // single save before it.
    message = "Could not save " + what + " to store file " + QuotedPath(path_) + ": " + lastError_ +
              ". The value is kept in memory and saved with the next write that succeeds.";
  } else if (!wasBehind) {
    message = "Saving " + what + " to store file " + QuotedPath(path_) + " failed (" + cause +
              "); wrote every entry to the file anew.";
  } else {
    // The earlier failure was already reported, so catching up after it passes without a message.
    return;
  }
  if (onError) {
    onError(message);
  } else {
    std::cerr << message << '\n';
  }
}

}  // namespace engine
