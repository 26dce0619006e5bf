/*
 * Works on an SQLite store's files as raw bytes, without opening them through SQLite. ScanWal
 * checks a write-ahead log frame by frame, and its WalScan says whether saved changes are lost and
 * tells RebuildFromWal how much of the log to trust. AsideName picks a free name for a damaged
 * store, which MoveAside or CopyAside then fills. MoveAside needs an OnDisk from an earlier
 * Snapshot call, since it moves only the files recorded there.
 */
#include "engine/core/store_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace engine::store_files {

namespace fs = std::filesystem;

namespace {

// The log's layout, as SQLite writes it: a 32-byte header, then frames of a 24-byte header and one page.
constexpr size_t kWalHeader = 32;
// Within a frame header: page number at byte 0, database size in pages at 4 (zero unless the frame
// commits), the log's salts at 8, checksums at 16.
constexpr size_t kFrameHeader = 24;
// The magic number selects the byte order of the words being summed; the header fields and stored
// sums are big-endian either way.
constexpr uint32_t kMagicLittleEndianSums = 0x377f0682;
constexpr uint32_t kMagicBigEndianSums = 0x377f0683;
constexpr uint32_t kWalVersion = 3007000;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

uint32_t BigEndian32(const unsigned char* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t LittleEndian32(const unsigned char* bytes) {
  return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

// SQLite's running checksum over pairs of 32-bit words.
struct Checksum {
  bool bigEndian = false;
  uint32_t s1 = 0, s2 = 0;
  // Each sum feeds the other, so order matters: from zero, words 1, 2 give s1 = 1, s2 = 3, then
  // words 3, 4 give s1 = 7, s2 = 14. Overflow wraps, as the format expects. A tail shorter than 8
  // bytes is skipped.
  void Add(const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i + 8 <= count; i += 8) {
      const uint32_t a = bigEndian ? BigEndian32(bytes + i) : LittleEndian32(bytes + i);
      const uint32_t b = bigEndian ? BigEndian32(bytes + i + 4) : LittleEndian32(bytes + i + 4);
      s1 += a + s2;
      s2 += b + s1;
    }
  }
  bool Matches(const unsigned char* stored) const { return s1 == BigEndian32(stored) && s2 == BigEndian32(stored + 4); }
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bit test accepts powers of two only: 4096 & 4095 is 0, but 1000 & 999 is 992.
bool ValidPageSize(uint32_t size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Calls `act(from, to)` for the store file and each companion that exists; the main file first.
template <typename Act>
void EachStoreFile(const fs::path& store, const fs::path& aside, Act act) {
  std::error_code ec;
  // The main file is passed on without an existence check, so `act` has to cope with its absence.
  act(store, aside);
  for (const char* suffix : kCompanions) {
    const fs::path from = store.string() + suffix;
    if (fs::exists(from, ec)) act(from, fs::path(aside.string() + suffix));
  }
}

}  // namespace

bool WalScan::Damaged() const {
  // A header alone, or part of one, is what a game stopped mid-write leaves: it holds no saved change.
  if (!headerValid) return size >= kWalHeader + kFrameHeader;
  // A break with no later commit from this log is just an unfinished write, not damage.
  return rejectedCommits > 0;
}

// Meant for a scan that is Damaged(): with a valid header, the text relies on firstBadFrame and
// rejectedCommits being set.
std::string WalScan::Describe() const {
  if (!headerValid) return "its header is damaged, so none of the " + std::to_string(size) + " bytes in it can be read";
  return "frame " + std::to_string(firstBadFrame) + " of " + std::to_string(frames) + " is damaged, so the last " +
         Plural(rejectedCommits, "saved change", "saved changes") + " in it " + (rejectedCommits == 1 ? "is" : "are") +
         " lost";
}

WalScan ScanWal(const fs::path& wal) {
  WalScan scan;
  std::error_code ec;
  if (!fs::is_regular_file(wal, ec)) return scan;
  const std::string text = ReadAll(wal);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  scan.size = text.size();
  if (text.size() < kWalHeader) return scan;

  const uint32_t magic = BigEndian32(bytes);
  Checksum sum;
  sum.bigEndian = magic == kMagicBigEndianSums;
  // This sum is also the starting value for the first frame, so every frame's checksum depends on
  // all the bytes summed before it.
  sum.Add(bytes, 24);
  const uint32_t pageSize = BigEndian32(bytes + 8);
  scan.headerValid = (magic == kMagicLittleEndianSums || magic == kMagicBigEndianSums) &&
                     BigEndian32(bytes + 4) == kWalVersion && ValidPageSize(pageSize) && sum.Matches(bytes + 24);
  if (!scan.headerValid) return scan;
  scan.pageSize = pageSize;

  const size_t frameSize = kFrameHeader + pageSize;
  // Division drops a partly written last frame: with 4096-byte pages a frame is 4120 bytes, so a
  // 12492-byte log has 3 frames and 100 spare bytes.
  scan.frames = (text.size() - kWalHeader) / frameSize;
  const unsigned char* salts = bytes + 16;
  bool broken = false;
  for (size_t i = 0; i < scan.frames; ++i) {
    const unsigned char* frame = bytes + kWalHeader + i * frameSize;
    const bool ours = std::equal(salts, salts + 8, frame + 8);
    const bool commit = BigEndian32(frame + 4) != 0;
    if (!broken) {
      Checksum next = sum;
      // The frame's salts and stored sums are not part of its checksum; the salts are compared
      // separately.
      next.Add(frame, 8);
      next.Add(frame + kFrameHeader, pageSize);
      if (ours && BigEndian32(frame) != 0 && next.Matches(frame + 16)) {
        sum = next;
        if (commit) {
          // Moves only at a commit, so frames of an unfinished transaction stay out. With commits
          // at frames 2, 4 and 6 and frame 3 damaged, acceptedFrames is 2, firstBadFrame 3 and
          // rejectedCommits 2.
          scan.acceptedFrames = i + 1;
          scan.acceptedCommits += 1;
          scan.databasePages = BigEndian32(frame + 4);
        }
        continue;
      }
      // Stays set for the rest of the log: later sums continue from the bad frame and cannot be
      // verified.
      broken = true;
      scan.firstBadFrame = i + 1;
    }
    // Past the break only frames written by this log (its salts) count; older frames of an earlier
    // run of the log legitimately linger there.
    if (ours && commit) scan.rejectedCommits += 1;
  }
  return scan;
}

fs::path AsideName(const fs::path& store) {
  const std::string base = store.string() + ".corrupt-" + LocalTimestamp();
  fs::path aside = base;
  std::error_code ec;
  // The log's name is tested too, because a store without a main file leaves only companions
  // aside. A second store set aside in the same second gets "-2".
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n)
    aside = base + "-" + std::to_string(n);
  return aside;
}

OnDisk Snapshot(const fs::path& store) {
  OnDisk before;
  std::error_code ec;
  for (const char* suffix : {"-wal", "-journal"})
    if (fs::exists(store.string() + suffix, ec)) before.companions.push_back(suffix);
  const fs::path shm = store.string() + "-shm";
  // The shared-memory file is kept as bytes, not just by name, so MoveAside can write it as it was
  // now even if it changes meanwhile.
  if (fs::is_regular_file(shm, ec)) before.sharedMemory = ReadAll(shm);
  return before;
}

void MoveAside(const fs::path& store, const fs::path& aside, const OnDisk& before) {
  const auto fail = [&](const fs::path& from, const fs::path& to, const std::string& why) {
    throw std::runtime_error("Store file " + Quoted(store) + " is damaged and " + Quoted(from) +
                             " cannot be moved aside to " + Quoted(to) + ": " + why);
  };
  std::error_code ec;
  // An empty store may have no main file at all.
  if (fs::exists(store, ec)) {
    fs::rename(store, aside, ec);
    if (ec) fail(store, aside, ec.message());
  }
  for (const std::string& suffix : before.companions) {
    const fs::path from = store.string() + suffix, to = aside.string() + suffix;
    fs::rename(from, to, ec);
    if (ec) fail(from, to, ec.message());
  }
  if (before.sharedMemory) {
    const fs::path from = store.string() + "-shm", to = aside.string() + "-shm";
    std::ofstream out(to, std::ios::binary);
    out << *before.sharedMemory;
    // Flushing brings out write errors that the stream's buffer would otherwise hide.
    if (!out.flush()) fail(from, to, "cannot write it");
  }
}

void CopyAside(const fs::path& store, const fs::path& aside) {
  EachStoreFile(store, aside, [&](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec)) return;
    // With no overwrite option, an existing target is an error, so an earlier copy is never
    // replaced.
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec)
      throw std::runtime_error("Store file " + Quoted(store) + " is damaged and " + Quoted(from) +
                               " cannot be copied aside to " + Quoted(to) + ": " + ec.message());
  });
}

void RemoveCompanions(const fs::path& store) {
  // A log or journal left beside a new main file could be taken by SQLite as belonging to it. A
  // missing companion is no error.
  for (const char* suffix : kCompanions) {
    std::error_code ec;
    fs::remove(store.string() + suffix, ec);
  }
}

bool RebuildFromWal(const fs::path& wal, const WalScan& scan, const fs::path& out, std::string& error) {
  if (!scan.headerValid || scan.acceptedCommits == 0) {
    error = "the log holds no saved change";
    return false;
  }
  const std::string text = ReadAll(wal);
  const size_t frameSize = kFrameHeader + scan.pageSize;
  // The log is read afresh here, so its length is checked again before pointers are formed into
  // it.
  if (text.size() < kWalHeader + scan.acceptedFrames * frameSize) {
    error = "the log changed while it was read";
    return false;
  }
  // The last image of each page up to the last accepted commit is the page.
  std::map<uint32_t, const char*> pages;
  for (size_t i = 0; i < scan.acceptedFrames; ++i) {
    const char* frame = text.data() + kWalHeader + i * frameSize;
    // Later frames replace earlier ones. The pointers refer into `text`, which must stay alive and
    // unchanged until the pages are written.
    pages[BigEndian32(reinterpret_cast<const unsigned char*>(frame))] = frame + kFrameHeader;
  }
  // Every page must be present: if the database has 3 pages and the log holds only 1 and 3, the
  // rebuild stops at page 2 before `out` is touched.
  for (uint32_t page = 1; page <= scan.databasePages; ++page) {
    if (!pages.count(page)) {
      error = "the log lacks page " + std::to_string(page) + " of " + std::to_string(scan.databasePages) +
              ", which only the main file held";
      return false;
    }
  }

  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  // Pages go out in order without gaps, so page 3 of 4096 bytes lands at offset 8192, where SQLite
  // looks for it.
  for (uint32_t page = 1; ok && page <= scan.databasePages; ++page)
    ok = ::write(fd, pages[page], scan.pageSize) == static_cast<ssize_t>(scan.pageSize);
  ok = ok && ::fsync(fd) == 0;
  // Built before close, which may change errno.
  if (!ok) error = "cannot write " + Quoted(out) + ": " + std::error_code(errno, std::generic_category()).message();
  if (fd >= 0) ::close(fd);
  return ok;
}

}  // namespace engine::store_files
