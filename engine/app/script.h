#pragma once
// Input scripts: timed taps, taps on named UI objects, keys, pause/resume and quit, one command
// a line, fed to the engine as the run's clock reaches each command's time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.h"
#include "engine/core/math.h"

namespace engine {

class Engine;

struct ScriptCommand {
  enum class Type { Tap, TapUi, Key, Pause, Resume, Quit };
  Type type = Type::Tap;
  double time = 0;      // seconds since the start of the run
  Vec2 position{0.0f};  // Tap: canvas units, origin bottom-left
  std::string name;     // TapUi: the UI object's name
  Key key = Key::None;  // Key
  int line = 0;         // where it stands in the script
};

struct ScriptParseResult {
  std::vector<ScriptCommand> commands;
  std::string error;  // "FILE:LINE: what is wrong"; empty when the script is good
  bool Ok() const { return error.empty(); }
};

// Parses a whole script; the first bad line stops the parse with its error.
ScriptParseResult ParseScript(std::string_view text, std::string_view fileName);
// The command's name as scripts spell it ("tap", "tap-ui", "key", ...).
std::string_view CommandName(ScriptCommand::Type type);

// Feeds a parsed script to the engine, in order, as its times come due.
class ScriptPlayer {
 public:
  explicit ScriptPlayer(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {}

  // Applies every command due at or before `time` (the time the coming frame reaches).
  void ApplyDue(Engine& engine, double time);
  bool QuitReached() const { return quitReached_; }
  bool HasQuit() const;

 private:
  void Apply(Engine& engine, const ScriptCommand& command);

  std::vector<ScriptCommand> commands_;
  size_t next_ = 0;
  bool quitReached_ = false;
};

}  // namespace engine
