#pragma once
// The files of a store on disk, looked at without SQLite: what the write-ahead log holds,
// setting a store's files aside together, and rebuilding a main file from a log that holds
// every page. SQLite itself silently drops a log it cannot read, and deletes a log that sits
// beside an empty main file, so these checks run before it opens anything.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::store_files {

// What a write-ahead log holds, frame by frame, checked the way SQLite checks it.
struct WalScan {
  uintmax_t size = 0;          // bytes in the file; 0 when it is missing
  bool headerValid = false;
  uint32_t pageSize = 0;
  size_t frames = 0;           // whole frames in the file
  size_t acceptedFrames = 0;   // frames SQLite replays: up to the last commit before the first bad frame
  size_t acceptedCommits = 0;  // saved changes among them
  uint32_t databasePages = 0;  // pages of the store after the last accepted commit
  size_t firstBadFrame = 0;    // 1-based; 0 when every frame reads
  size_t rejectedCommits = 0;  // saved changes after the first bad frame, which SQLite would drop

  // The log holds saved changes that SQLite would not replay.
  bool Damaged() const;
  // "frame 3 of 7 is damaged, so the last 2 saved changes in it are lost"
  std::string Describe() const;
};

WalScan ScanWal(const std::filesystem::path& wal);

// A free "<store>.corrupt-<YYYYMMDD-HHMMSS>" name (a "-N" suffix when that is taken).
std::filesystem::path AsideName(const std::filesystem::path& store);

// The store's companion files as they stood before SQLite opened the store: which of "-wal" and
// "-journal" exist, and the bytes of "-shm", which merely reading the store rewrites.
struct OnDisk {
  std::vector<std::string> companions;
  std::optional<std::string> sharedMemory;
};
OnDisk Snapshot(const std::filesystem::path& store);

// The store file with its companions, set aside byte for byte under the same names with `aside` in
// place of the store's name: moved as they stood in `before`, or copied as they stand now.
// Throws std::runtime_error naming the file that failed.
void MoveAside(const std::filesystem::path& store, const std::filesystem::path& aside, const OnDisk& before);
void CopyAside(const std::filesystem::path& store, const std::filesystem::path& aside);
// Removes the store file's companions ("-wal", "-shm", "-journal"); the main file stays.
void RemoveCompanions(const std::filesystem::path& store);

// Writes the store as of the log's last accepted commit to `out`, synced to disk.
// False, with `error` set, when the log lacks one of the store's pages or the file cannot be written.
bool RebuildFromWal(const std::filesystem::path& wal, const WalScan& scan, const std::filesystem::path& out,
                    std::string& error);

}  // namespace engine::store_files
