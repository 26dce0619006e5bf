#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// One stored value: the store keeps typed entries.
struct StoreValue {
  enum class Kind { Int, Float, String } kind = Kind::Int;
  int i = 0;
  float f = 0;
  std::string s;
};

// One entry of a save whose entries belong together: an int or a float under its key.
struct StoreEntry {
  std::string key;
  StoreValue value;

  static StoreEntry Int(std::string key, int value) { return {std::move(key), {StoreValue::Kind::Int, value, 0, {}}}; }
  static StoreEntry Float(std::string key, float value) {
    return {std::move(key), {StoreValue::Kind::Float, 0, value, {}}};
  }
};

// The player's persistent entries by key. Not thread-safe: the game uses it from the frame loop.
class KeyValueStore {
 public:
  using WriteObserver = std::function<void(std::string_view key, const StoreValue* valueOrNullOnDelete)>;

  virtual ~KeyValueStore() = default;

  // Absent keys, or an entry of another kind, read as the fallback.
  virtual int GetInt(std::string_view key, int fallback = 0) const = 0;
  virtual float GetFloat(std::string_view key, float fallback = 0.0f) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view fallback = "") const = 0;
  virtual bool HasKey(std::string_view key) const = 0;

  // A set replaces whatever entry the key had, of any kind.
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual void DeleteAll() = 0;
  // Sets every entry, in order, committed together: after a crash the file holds all of them or none.
  // A key given twice keeps its last value.
  virtual void SetTogether(const std::vector<StoreEntry>& entries);
  void SetIntsTogether(const std::vector<std::pair<std::string, int>>& entries);

  // Called after every write: once per set, once per entry that a delete removed.
  void SetWriteObserver(WriteObserver observer);

 protected:
  using Entries = std::map<std::string, StoreValue, std::less<>>;

  void NotifyWrite(std::string_view key, const StoreValue* valueOrNullOnDelete) const;

  // The typed reads and the map updates that every store shares.
  static int ReadInt(const Entries& entries, std::string_view key, int fallback);
  static float ReadFloat(const Entries& entries, std::string_view key, float fallback);
  static std::string ReadString(const Entries& entries, std::string_view key, std::string_view fallback);
  static const StoreValue& Put(Entries& entries, std::string_view key, StoreValue value);

 private:
  WriteObserver observer_;
};

// Entries kept in memory only.
class MemoryStore final : public KeyValueStore {
 public:
  int GetInt(std::string_view key, int fallback = 0) const override;
  float GetFloat(std::string_view key, float fallback = 0.0f) const override;
  std::string GetString(std::string_view key, std::string_view fallback = "") const override;
  bool HasKey(std::string_view key) const override;
  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void SetString(std::string_view key, std::string_view value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;

 private:
  Entries entries_;
};

// How the store's file keeps a write whole until it is committed. A desktop store keeps a write-ahead
// log; the browser's file system has no shared memory for one, so there the store keeps a rollback
// journal, deleted as each write commits.
enum class StoreJournal { WriteAheadLog, Rollback };

// The journal this platform's store keeps: the one place that decides it.
StoreJournal PlatformJournal();

// Entries read from memory; every write is committed to an SQLite file before it returns, and with a
// write-ahead log the log is folded into the main file after it, so the main file is always current.
class SqliteStore final : public KeyValueStore {
 public:
  // Opens (or creates) the store file. Before SQLite reads it, the file and its write-ahead log are checked:
  // - a main file that is not a valid store (not SQLite, wrong schema, fails the integrity check) is moved
  //   aside with its "-wal" and "-shm" files, byte for byte, to "<path>.corrupt-<YYYYMMDD-HHMMSS>" (never
  //   deleted: it is the player's data), and a fresh store starts;
  // - an empty or missing main file beside a log that holds the whole store is rebuilt from that log;
  // - a log with damaged frames, whose latest saved changes SQLite would silently drop, is copied aside
  //   whole and the store goes on from the last change it can read.
  // A store that cannot be written (read-only file or directory) goes on in memory: its entries are read
  // if they can be, and writes are kept for this run only (SavesToFile() is false).
  // `problem` receives one line naming the file, what was wrong, what was lost and where the old files
  // went (it is cleared when there was nothing to say).
  // Throws std::runtime_error if no store file can be created (e.g. a file where the directory should be),
  // if the file cannot be read at all (I/O error), since then it may well be intact, or if a damaged store
  // cannot be set aside.
  static std::unique_ptr<SqliteStore> Open(const std::filesystem::path& path, std::string* problem,
                                           StoreJournal journal = PlatformJournal());
  // A store for a file that cannot be created: every write stays in memory for this run.
  static std::unique_ptr<SqliteStore> WithoutFile(std::filesystem::path path);

  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int GetInt(std::string_view key, int fallback = 0) const override;
  float GetFloat(std::string_view key, float fallback = 0.0f) const override;
  std::string GetString(std::string_view key, std::string_view fallback = "") const override;
  bool HasKey(std::string_view key) const override;
  void SetInt(std::string_view key, int value) override;
  void SetFloat(std::string_view key, float value) override;
  void SetString(std::string_view key, std::string_view value) override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  void SetTogether(const std::vector<StoreEntry>& entries) override;

  const std::filesystem::path& Path() const { return path_; }
  // Where a damaged store was set aside when it was opened; empty when it was not.
  const std::filesystem::path& SetAsidePath() const { return setAside_; }
  // False when the file could not be written at start-up and writes stay in memory.
  bool SavesToFile() const { return savesToFile_; }
  // True while the file misses writes that failed (they are kept in memory), with the reason.
  bool FileBehind() const { return fileBehind_; }
  const std::string& LastError() const { return lastError_; }
  // Keys written in this run whose latest value is not in the file (one more try is made first).
  std::vector<std::string> UnsavedKeys();

  // Receives one message per write that could not be committed as asked (disk full, file removed).
  // The value stays in memory, and the next write rewrites every entry to the file.
  // Without a handler the message goes to stderr. Closing the store tries unsaved entries once more
  // and reports a failure of that last try to stderr only.
  std::function<void(const std::string& message)> onError;
  // Called after each write that reached the file: where the file lives in memory until it is copied
  // to lasting storage (a browser's IndexedDB), this is the moment to copy it.
  std::function<void()> onCommitted;

 private:
  struct FileId {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const FileId&) const = default;
  };

  SqliteStore(std::filesystem::path path, Entries entries, StoreJournal journal = PlatformJournal());
  // A store that keeps its writes in memory because the file cannot be written.
  static std::unique_ptr<SqliteStore> InMemory(std::filesystem::path path, Entries entries);

  // Takes the connection; on failure closes it and leaves lastError_.
  bool Connect(sqlite3* db);
  void Disconnect();
  bool FileIsOurs() const;
  bool SaveEntry(std::string_view key, const StoreValue& value);
  bool EraseEntry(std::string_view key);
  bool EraseAll();
  bool RewriteAll();
  void CatchUp(const std::string& what);
  // Folds a write-ahead log into the main file; a failure loses nothing (the change is in the log).
  void Checkpoint();
  // After a write reached the file: the log folded in, and onCommitted told.
  void Committed();
  // Commits one write with `save`, or keeps it in memory only when the store cannot write.
  void Commit(std::string_view key, const std::string& what, const std::function<bool()>& save);

  std::filesystem::path path_;
  StoreJournal journal_ = StoreJournal::WriteAheadLog;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* erase_ = nullptr;
  sqlite3_stmt* eraseAll_ = nullptr;
  FileId fileId_;
  std::string lastError_;
  // True while the file misses writes that failed; the next write rewrites everything.
  bool fileBehind_ = false;
  bool savesToFile_ = true;
  std::filesystem::path setAside_;
  // Keys written since the file last held every entry.
  std::set<std::string, std::less<>> unsaved_;
  Entries entries_;
};

}  // namespace engine
