/*
 * Turns a run's input and frame lengths into timed text lines, and copies the store the run began
 * from. Frame() writes input at once but batches frame lengths, which FlushFrames() later emits as
 * one line. Lines go through Line(), which keeps them in memory and, once Open() has succeeded,
 * streams them too, so SaveCopy() works without a streamed file. Quit() and then Close() end the
 * stream. RestoreRecordedStore() is the replay's side: it puts the store copy back before the run
 * opens its store.
 */
#include "engine/app/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/app/script.h"
#include "engine/core/trace.h"

namespace engine {

namespace {

// Frame lengths go out a second's worth a line.
constexpr size_t kFramesPerLine = 60;

// 64-bit FNV-1a: enough to tell one set of content files from another.
struct Fingerprint {
  uint64_t hash = 1469598103934665603ull;
  // The hash runs on across calls, so "ab" then "c" gives the same as "a" then "bc"; callers must
  // add their own separators.
  void Add(std::string_view bytes) {
    // Unsigned matters: a signed char above 127 would sign-extend and flip the hash's upper bits
    // too.
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  }
};

// False means the file could not be opened, and `out` is then left as it was.
bool ReadWhole(const std::filesystem::path& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  // The flush pushes buffered bytes out first, so a failed write shows in the result.
  return static_cast<bool>(file.flush());
}

std::string StoreCopyName(const std::filesystem::path& recording) { return recording.filename().string() + ".store.db"; }

// "0.016666666666666666*59 0.02": equal neighbours folded into a repeat count.
std::string FrameList(const std::vector<double>& frames) {
  // Lengths a, a, b: at i = 0 the run is 2 and gives "a*2", then i = 2 gives " b" with no count.
  std::string text;
  for (size_t i = 0; i < frames.size();) {
    size_t run = 1;
    while (i + run < frames.size() && frames[i + run] == frames[i]) ++run;
    if (!text.empty()) text += ' ';
    text += ExactNumber(frames[i]);
    if (run > 1) text += "*" + std::to_string(run);
    i += run;
  }
  return text;
}

}  // namespace

std::string ContentFingerprint(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& extra) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  // Directory order is unspecified, so without the sort the same files could hash differently. The
  // extra files follow in the caller's order, which therefore counts.
  std::sort(files.begin(), files.end());
  files.insert(files.end(), extra.begin(), extra.end());
  Fingerprint print;
  for (const std::filesystem::path& file : files) {
    std::string bytes;
    const std::string name = file.lexically_relative(folder).generic_string();
    // Names relative to the folder keep the result the same wherever the folder lies; a file
    // outside it counts by its bare name.
    print.Add(name.empty() || name.starts_with("..") ? file.filename().string() : name);
    // The zero byte ends the name, and another ends the content, so bytes cannot shift from one to
    // the other unnoticed. A file that cannot be opened still adds its name.
    print.Add(std::string(1, '\0'));
    if (ReadWhole(file, bytes)) print.Add(bytes);
    print.Add(std::string(1, '\0'));
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(print.hash));
  return hex;
}

Recorder::Recorder(RecordingStart start) : start_(std::move(start)) {}

Recorder::~Recorder() {
  std::string ignored;
  // A destructor has no one to give the error to; a caller who needs it calls Close() first, which
  // makes this a no-op.
  Close(&ignored);
}

bool Recorder::Close(std::string* error) {
  if (!file_) return true;
  // After Quit() the lengths are already out. Otherwise -1 stamps them with the time the last
  // frame reached.
  if (!quit_) FlushFrames(-1);
  bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  const std::string why = std::strerror(errno);  // the failed write's reason
  // fclose stands first in the condition so that the file is closed even when the flush failed.
  written = std::fclose(file_) == 0 && written;
  file_ = nullptr;
  if (!written) *error = "--record: cannot write " + path_.string() + ": " + why;
  return written;
}

// `path` is the file this header goes into, streamed or copied, since the replay line and the
// store name both derive from it.
std::string Recorder::Header(const std::filesystem::path& path, const std::string& note) const {
  std::string text = std::string(kRecordingFirstLine) + "\n";
  text += "# replay: junction --script " + path.filename().string() + " (add --headless to replay without a window)\n";
  text += "# version: " + start_.version + "\n";
  text += "# content: " + start_.content + "\n";
  text += "# seed: " + std::to_string(start_.seed) + "\n";
  text += "# scene: " + std::to_string(start_.scene) + "\n";
  // Only a bare name is written, so a recording and its store copy can move together; "none" is
  // the word RestoreRecordedStore() knows for no store.
  text += "# store: " + (start_.storeFile.empty() ? std::string("none") : StoreCopyName(path)) + "\n";
  if (!start_.level.empty()) text += "# level: " + start_.level.string() + "\n";
  if (!note.empty()) text += "# note: " + note + "\n";
  return text;
}

// Writes the bytes held since the start, not the store's present state, so a copy saved late in a
// run still replays from its beginning. "run.txt" gets "run.txt.store.db", plus "-wal" when there
// was a log.
bool Recorder::WriteStore(const std::filesystem::path& recording, const RecordingStart& start, std::string* error) {
  if (start.storeFile.empty()) return true;
  const std::filesystem::path copy = recording.parent_path() / StoreCopyName(recording);
  std::error_code ec;
  // A log left by an earlier recording of the same name would otherwise be paired with the new
  // store.
  std::filesystem::remove(copy.string() + "-wal", ec);
  if (!WriteWhole(copy, start.storeFile) ||
      (!start.storeLog.empty() && !WriteWhole(copy.string() + "-wal", start.storeLog))) {
    *error = "cannot write the recording's store copy " + copy.string();
    return false;
  }
  return true;
}

bool Recorder::Open(const std::filesystem::path& path, std::string* error) {
  file_ = std::fopen(path.string().c_str(), "wb");
  path_ = path;
  if (!file_) {
    *error = "--record: cannot write " + path.string();
    return false;
  }
  if (!WriteStore(path, start_, error)) return false;
  const std::string header = Header(path, "");
  std::fputs(header.c_str(), file_);
  // Input lines are numbered on from the header, so the trace names their real place in the file.
  lineNumber_ = static_cast<int>(std::count(header.begin(), header.end(), '\n'));
  return true;
}

// Without an open file the line is only remembered and lineNumber_ does not move.
void Recorder::Line(const std::string& text) {
  lines_.push_back(text);
  if (!file_) return;
  std::fputs(text.c_str(), file_);
  std::fputc('\n', file_);
  ++lineNumber_;
}

void Recorder::FlushFrames(double time) {
  if (pendingFrames_.empty()) return;
  if (time < 0) time = lastReaches_;
  Line(ExactNumber(time) + " frames " + FrameList(pendingFrames_));
  pendingFrames_.clear();
  // If the run dies, what was recorded up to here is already out of the process's buffer.
  if (file_) std::fflush(file_);
}

void Recorder::Frame(const std::vector<InputEvent>& queued, std::optional<bool> paused, double step, double reaches) {
  const std::string at = ExactNumber(reaches) + " ";
  auto record = [&](ScriptCommand command, const std::string& text) {
    // Line() goes first: it advances lineNumber_, which then names the line just written.
    Line(at + text);
    command.time = reaches;
    command.line = lineNumber_;
    Trace::Write("input", InputTraceFields(command));
  };
  auto point = [](const InputEvent& e) {
    std::string text = ExactNumber(e.position.x) + " " + ExactNumber(e.position.y);
    // Pointer 0 is left implicit: "10 20", but "10 20 1" for pointer 1.
    if (e.pointer != 0) text += " " + std::to_string(e.pointer);
    return text;
  };
  if (paused) {
    ScriptCommand command;
    command.type = *paused ? ScriptCommand::Type::Pause : ScriptCommand::Type::Resume;
    record(command, *paused ? "pause" : "resume");
  }
  for (size_t i = 0; i < queued.size(); ++i) {
    const InputEvent& e = queued[i];
    // Only direct neighbours are folded: down, up becomes one tap, while down, move, up stays
    // three lines.
    const InputEvent* next = i + 1 < queued.size() ? &queued[i + 1] : nullptr;
    ScriptCommand command;
    command.position = e.position;
    command.pointer = e.pointer;
    command.key = e.key;
    using T = InputEvent::Type;
    // A press and its release at the same point in one frame is a tap; a key down and up, a key.
    if (e.type == T::PointerDown && next && next->type == T::PointerUp && next->pointer == e.pointer &&
        next->position == e.position) {
      command.type = ScriptCommand::Type::Tap;
      record(command, "tap " + point(e));
      // Skips the release that the tap already covers.
      ++i;
    } else if (e.type == T::KeyDown && next && next->type == T::KeyUp && next->key == e.key) {
      command.type = ScriptCommand::Type::Key;
      record(command, "key " + std::string(KeyName(e.key)));
      ++i;
    } else if (e.type == T::KeyDown || e.type == T::KeyUp) {
      command.type = e.type == T::KeyDown ? ScriptCommand::Type::KeyDown : ScriptCommand::Type::KeyUp;
      record(command, std::string(CommandName(command.type)) + " " + std::string(KeyName(e.key)));
    } else {
      command.type = e.type == T::PointerDown ? ScriptCommand::Type::Press
                     : e.type == T::PointerUp ? ScriptCommand::Type::Release
                                              : ScriptCommand::Type::Move;
      record(command, std::string(CommandName(command.type)) + " " + point(e));
    }
  }
  pendingFrames_.push_back(step);
  lastReaches_ = reaches;
  // The 60th length empties the batch, stamped with the time that frame reaches.
  if (pendingFrames_.size() >= kFramesPerLine) FlushFrames(reaches);
}

void Recorder::Quit(double time) {
  if (quit_) return;
  // The pending lengths must precede the quit line, and quit_ then keeps Close() from flushing
  // again.
  FlushFrames(time);
  quit_ = true;
  ScriptCommand command;
  command.type = ScriptCommand::Type::Quit;
  Line(ExactNumber(time) + " quit");
  command.line = lineNumber_;
  Trace::Write("input", InputTraceFields(command));
  if (file_) std::fflush(file_);
}

bool Recorder::SaveCopy(const std::filesystem::path& path, double now, std::string* error) const {
  if (!WriteStore(path, start_, error)) return false;
  std::string text = Header(path, "kept at " + ExactNumber(now) + " s; replays the run from its start");
  for (const std::string& line : lines_) text += line + "\n";
  // The pending lengths are copied but not cleared, so the live recording goes on undisturbed.
  // After 90 frames, lines_ holds the first 60 and this line adds the other 30.
  if (!pendingFrames_.empty()) text += ExactNumber(now) + " frames " + FrameList(pendingFrames_) + "\n";
  if (!WriteWhole(path, text)) {
    *error = "cannot write the recording " + path.string();
    return false;
  }
  return true;
}

bool RestoreRecordedStore(const std::filesystem::path& recording, const std::string& storeField,
                          const std::filesystem::path& dataDir, std::string* error) {
  std::error_code ec;
  const std::filesystem::path target = dataDir / "store.db";
  // Checked even when the recording had no store, since that replay must start without one too.
  if (std::filesystem::exists(target, ec)) {
    *error = "--data-dir: " + dataDir.string() +
             " already holds a store; a replay starts from the recording's own (leave out --data-dir, or name an "
             "empty folder)";
    return false;
  }
  if (storeField.empty() || storeField == "none") return true;
  const std::filesystem::path copy = recording.parent_path() / storeField;
  std::string bytes, log;
  if (storeField.find('/') != std::string::npos || storeField.find('\\') != std::string::npos ||
      !ReadWhole(copy, bytes)) {
    *error = recording.string() + ": the header's store '" + storeField +
             "' is not a store copy beside the recording";
    return false;
  }
  // The result is ignored because a log is optional: with none, `log` stays empty and no log is
  // written.
  ReadWhole(copy.string() + "-wal", log);
  if (!WriteWhole(target, bytes) || (!log.empty() && !WriteWhole(target.string() + "-wal", log))) {
    *error = "cannot write the recorded store into " + dataDir.string();
    return false;
  }
  return true;
}

}  // namespace engine
