// Opening a store file that may be damaged: the write-ahead log is read before SQLite can drop
// it, an empty main file is rebuilt from it, a damaged file is set aside, and a store that reads
// but cannot be written is kept in memory for the run.

#include "engine/core/store_recovery.h"

#include "engine/core/store_files.h"

#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace engine::store_recovery {

namespace fs = std::filesystem;

namespace {

using Entries = std::map<std::string, StoreValue, std::less<>>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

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

bool HasMainFile(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && fs::file_size(path, ec) != 0;
}

// A main file that is empty, or a log that is damaged, before SQLite sees either: the log rebuilds
// the main file when it can, and what cannot be rebuilt is set aside.
void RecoverFromLog(const fs::path& path, const store_files::OnDisk& before, const store_files::WalScan& wal,
                    Recovered& found) {
  namespace files = store_files;
  std::string& report = found.report;
  fs::path& aside = found.aside;
  std::error_code ec;
  const fs::path walPath = path.string() + "-wal";
  if (!HasMainFile(path) && wal.acceptedCommits > 0) {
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
  } else if (!HasMainFile(path) && fs::exists(path, ec) && !wal.Damaged()) {
    // No store is ever made empty, so an empty one lost what it held: the player is told.
    files::MoveAside(path, aside = files::AsideName(path), before);
    report = "Store file " + QuotedPath(path) + " is empty and there is no write-ahead log to rebuild it from; moved it to " +
             QuotedPath(aside) + " and started a fresh store: the progress it held is lost.";
  } else if (!HasMainFile(path) && wal.Damaged()) {
    files::MoveAside(path, aside = files::AsideName(path), before);
    report = "Store file " + QuotedPath(path) + " is empty and its write-ahead log is damaged (" + wal.Describe() +
             "); moved them to " + QuotedPath(aside) + " and started a fresh store: the progress they held is lost.";
  } else if (wal.Damaged()) {
    // Copied, not moved: the main file and the log's readable part are still the best store there is.
    files::CopyAside(path, aside = files::AsideName(path));
  }
}

// Reads the main file's entries: a valid store keeps its connection, one that only reads is kept
// read-only, and a damaged one is set aside for a fresh store.
void InspectMainFile(const fs::path& path, const store_files::OnDisk& before, const store_files::WalScan& wal,
                     Recovered& found) {
  namespace files = store_files;
  std::string& report = found.report;
  fs::path& aside = found.aside;
  Entries& entries = found.entries;
  Db& db = found.db;
  bool& readOnly = found.readOnly;
  std::string error;
  std::error_code ec;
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

}  // namespace

std::string CannotWrite(const fs::path& path, const std::string& why) {
  const std::string fix = FilesToFix(path);
  return "Store file " + QuotedPath(path) + " cannot be written (" + why + ")" +
         (fix.empty() ? std::string() : "; to save again, make " + fix + " writable") +
         "; the game goes on without saving, and progress made in this run is lost when it ends.";
}

Recovered Recover(const fs::path& path) {
  Recovered found;
  RepairCompanions(path);
  // The log first, before SQLite drops what it cannot read or deletes a log beside an empty file.
  const store_files::OnDisk before = store_files::Snapshot(path);
  const store_files::WalScan wal = store_files::ScanWal(path.string() + "-wal");
  RecoverFromLog(path, before, wal, found);
  if (HasMainFile(path)) InspectMainFile(path, before, wal, found);
  return found;
}

}  // namespace engine::store_recovery
