#pragma once
// Input scripts: timed taps, taps on named UI objects, keys, pause/resume and quit, one command
// a line, fed to the engine as the run's clock reaches each command's time. A recording (what
// --record writes) is a script too: its header comments name the run it came from, its presses,
// releases and moves keep pointer input that was not a plain tap, and its frame-time lines give
// every frame its recorded length.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/input.h"
#include "engine/core/math.h"

namespace engine {

class Engine;

struct ScriptCommand {
  enum class Type { Tap, TapUi, Key, Pause, Resume, Quit, Press, Release, Move, KeyDown, KeyUp, Frames };
  Type type = Type::Tap;
  double time = 0;      // seconds since the start of the run
  Vec2 position{0.0f};  // Tap, Press, Release, Move: canvas units, origin bottom-left
  int pointer = 0;      // Press, Release, Move: which finger
  std::string name;     // TapUi: the UI object's name
  Key key = Key::None;  // Key, KeyDown, KeyUp
  std::vector<double> frameSeconds;  // Frames: the lengths of the next frames, in order
  int line = 0;         // where it stands in the script
};

// The first line of every recording, and the header fields that follow it as "# name: value".
inline constexpr std::string_view kRecordingFirstLine = "# Junction recording";

struct ScriptParseResult {
  std::vector<ScriptCommand> commands;
  std::map<std::string, std::string> recording;  // the header of a recording; empty for other scripts
  std::string error;  // "FILE:LINE: what is wrong"; empty when the script is good
  bool Ok() const { return error.empty(); }
  bool IsRecording() const { return !recording.empty(); }
};

// The trace fields of an input command as it is applied ("command", "line", and x, y or key).
nlohmann::json InputTraceFields(const ScriptCommand& command);
// The shortest text that reads back as exactly this number.
std::string ExactNumber(double value);
std::string ExactNumber(float value);

// The most a script may hold: bytes of its file, and frame lengths in all its frames lines (a
// recording of a day and more at 60 frames a second). Past them it is refused, not half-read.
inline constexpr uintmax_t kLongestScriptBytes = 16ull << 20;
inline constexpr size_t kMostScriptFrames = 10'000'000;

// Parses a whole script; the first bad line stops the parse with its error.
ScriptParseResult ParseScript(std::string_view text, std::string_view fileName);
// The command's name as scripts spell it ("tap", "tap-ui", "key", ...).
std::string_view CommandName(ScriptCommand::Type type);

// Feeds a parsed script to the engine, in order, as its times come due.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(std::vector<ScriptCommand> commands);

  // Applies every command due at or before `time` (the time the coming frame reaches).
  void ApplyDue(Engine& engine, double time);
  bool QuitReached() const { return quitReached_; }
  bool HasQuit() const;
  // Writes the quit's trace line: once the frame it ended has run, so a quit always follows it.
  void TraceQuit() const;
  // Off while a recording writes the input lines of the run itself.
  void SetTracing(bool on) { tracing_ = on; }

  // Recorded frame lengths: whether the script has any, and the next one (none once all have run).
  bool HasFrameTimes() const { return !frameSeconds_.empty(); }
  std::optional<double> NextFrameSeconds();

 private:
  void Apply(Engine& engine, const ScriptCommand& command);

  std::vector<ScriptCommand> commands_;
  std::vector<double> frameSeconds_;
  size_t next_ = 0, nextFrame_ = 0;
  bool quitReached_ = false;
  bool tracing_ = true;
  const ScriptCommand* quit_ = nullptr;
};

}  // namespace engine
