#pragma once
// Records a run's input as a script that --script replays: every frame's taps, presses, moves and
// keys, pause and resume, the quit, and the length of every frame, so a replay (headless or in a
// window) runs the same frames with the same times and input. The header comments name what the
// run started from: seed, scene, the store as it was read, the content's fingerprint, the version.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/input.h"

namespace engine {

// What a recording's replay must start from.
struct RecordingStart {
  std::string version;
  std::string content;  // fingerprint of the content files
  uint64_t seed = 1;
  int scene = 0;
  std::filesystem::path level;  // the one level file the run played, if any
  // The store file (and its write-ahead log) as the run read them; empty when there was none.
  std::string storeFile, storeLog;
};

// Fingerprint of every file below `folder` and of the extra files: names and bytes, as 16 hex digits.
std::string ContentFingerprint(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& extra);

class Recorder {
 public:
  explicit Recorder(RecordingStart start);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Streams the recording to `path` as it goes (the store copy goes beside it); false with `error`.
  bool Open(const std::filesystem::path& path, std::string* error);

  // Before each frame: the input waiting for it, whether pause changed, and the frame's length and
  // the time it reaches. Writes the trace's input lines for what it records.
  void Frame(const std::vector<InputEvent>& queued, std::optional<bool> paused, double step, double reaches);
  // The run ends at `time` by a quit (a script's, Escape or the window's close).
  void Quit(double time);
  // Ends the streamed file: its last frame lengths, flushed and closed. False with `error` when any
  // of it could not be written (a full disk, say), so the run does not end as if it had been kept.
  bool Close(std::string* error);
  // Writes everything recorded so far as a recording of its own (F9): header, store copy, input.
  bool SaveCopy(const std::filesystem::path& path, double now, std::string* error) const;

 private:
  std::string Header(const std::filesystem::path& path, const std::string& note) const;
  void Line(const std::string& text);
  void FlushFrames(double time);
  static bool WriteStore(const std::filesystem::path& recording, const RecordingStart& start, std::string* error);

  RecordingStart start_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  int lineNumber_ = 0;        // lines of the streamed file so far (the trace names them)
  std::vector<std::string> lines_;  // the input lines, for copies
  std::vector<double> pendingFrames_;
  double lastReaches_ = 0;
  bool quit_ = false;
};

// Restores a recording's store copy into `dataDir` (which must hold no store); false with `error`.
bool RestoreRecordedStore(const std::filesystem::path& recording, const std::string& storeField,
                          const std::filesystem::path& dataDir, std::string* error);

}  // namespace engine
