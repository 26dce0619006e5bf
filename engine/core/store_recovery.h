#pragma once
// Opening a store file that may be damaged: a main file emptied by a crash is rebuilt from its
// write-ahead log, a damaged file is set aside beside the store, and a store that can be read but
// not written is kept for the run. What is left is a store to open, or none, and the words for
// the player. Also the SQLite basics that opening and saving share.

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/store.h"

namespace engine::store_recovery {

// "JNCT" in the SQLite header's application id marks the file as a Junction store.
constexpr int kApplicationId = 0x4A4E4354;
constexpr int kFormatVersion = 1;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
inline std::string QuotedPath(const std::filesystem::path& path) { return Quoted(path.string()); }

Db OpenConnection(const std::filesystem::path& path, int flags, std::string& error);
// Opens the file, creating it and the schema if missing.
Db OpenFresh(const std::filesystem::path& path, std::string& error);

// What the player is told when the store's files cannot be written.
std::string CannotWrite(const std::filesystem::path& path, const std::string& why);

struct Recovered {
  Db db;  // the inspecting connection on a valid store; none when a fresh store is to be made
  std::map<std::string, StoreValue, std::less<>> entries;
  std::filesystem::path aside;  // where damaged files were set aside, if anywhere
  std::string report;           // what the player is told; empty when all was well
  bool readOnly = false;        // the entries could be read, but the files cannot be written
};

// Looks at the store's files before anything else opens them, rebuilding or setting aside what is damaged.
Recovered Recover(const std::filesystem::path& path);

}  // namespace engine::store_recovery
