/*
 * Turns script text into timed commands and feeds them to the engine's input as the run's clock
 * reaches them. ParseScript cuts the text into lines and passes each command line to ParseLine,
 * which fills a ScriptCommand or gives an error text; one bad line rejects the whole script.
 * ScriptPlayer then owns the commands: ApplyDue walks them in time order and pushes input events,
 * while NextFrameSeconds hands out a recording's frame lengths separately. Applied commands go to
 * the trace through InputTraceFields, except that a quit is written later by TraceQuit.
 */
#include "engine/app/script.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

// A view into the line being parsed, so it must not outlive that line's text.
struct Token {
  std::string_view text;
  size_t end;  // offset just past the token in its line
};

// Splits at whitespace. For "2 tap-ui Play" the tokens end at 1, 8 and 13. An empty or blank line
// gives no tokens.
std::vector<Token> Tokens(std::string_view line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Trailing whitespace leaves i equal to start at the line's end, and no empty token may come
    // out of it.
    if (i > start) tokens.push_back({line.substr(start, i - start), i});
  }
  return tokens;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The whole text must be one finite number. from_chars stops at the first character it cannot use,
// so comparing ptr with the end rejects "1.5s"; it also accepts "inf" and "nan", which isfinite
// then turns away. It ignores the locale, so the decimal point is always a dot.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads straight into a float rather than through a double, so text written by ExactNumber(float)
// comes back as the same float, with no second rounding.
std::optional<float> FloatNumber(std::string_view text) {
  float value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "X Y" or "X Y POINTER" of a press, release or move; returns the error text, empty when good.
std::string ParsePointer(const std::vector<Token>& tokens, std::string_view command, ScriptCommand& out) {
  // ParseLine has already made sure of the time and the command word, so this subtraction cannot
  // wrap below zero.
  const size_t arguments = tokens.size() - 2;
  if (arguments != 2 && arguments != 3)
    return std::string(command) + " needs X and Y in canvas units, and optionally the finger number";
  for (int axis = 0; axis < 2; ++axis) {
    const std::string_view text = tokens[2 + static_cast<size_t>(axis)].text;
    const std::optional<float> value = FloatNumber(text);
    if (!value) return "bad number '" + std::string(text) + "'";
    out.position[axis] = *value;
  }
  // Without a third argument the command keeps the pointer it was created with.
  if (arguments == 3) {
    const std::string_view text = tokens[4].text;
    int pointer = -1;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), pointer);
    if (ec != std::errc() || ptr != text.data() + text.size() || pointer < 0 || pointer > 9)
      return "bad finger number '" + std::string(text) + "' (expected 0 to 9)";
    out.pointer = pointer;
  }
  return "";
}

// Frame lengths "0.0166*3 0.017": seconds above 0 and at most an hour, each optionally repeated.
// A window's frame can stall past a second (a slow machine's first frames); its recording keeps
// the real length, so the replay must take it.
// `framesSoFar` counts the frames of the script's earlier lines, against its bound.
std::string ParseFrames(const std::vector<Token>& tokens, size_t framesSoFar, ScriptCommand& out) {
  if (tokens.size() < 3) return "frames needs at least one frame length in seconds";
  constexpr long kMostRepeats = 1000000;
  // Tokens 0 and 1 are the time and the command word.
  for (size_t i = 2; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i].text;
    // With no star, find gives npos and substr takes the whole token as the length. For "0.0166*3"
    // the star is at 6, the length is 0.0166 and the count is "3", which adds three entries.
    const size_t star = token.find('*');
    const std::optional<double> seconds = Number(token.substr(0, star));
    if (!seconds || *seconds <= 0 || *seconds > 3600)
      return "bad frame length '" + std::string(token) + "' (expected seconds above 0 and at most 3600, e.g. 0.0167*3)";
    long repeats = 1;
    if (star != std::string_view::npos) {
      const std::string_view count = token.substr(star + 1);
      auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), repeats);
      if (ec != std::errc() || ptr != count.data() + count.size() || repeats < 1 || repeats > kMostRepeats)
        return "bad repeat count in '" + std::string(token) + "' (expected 1 to 1000000 after the *)";
    }
    // Tested before the insert, so an oversized count never allocates its entries. The sum takes
    // in earlier lines, earlier tokens of this line and this token; the cap on repeats keeps it
    // from overflowing.
    if (framesSoFar + out.frameSeconds.size() + static_cast<size_t>(repeats) > kMostScriptFrames)
      return "the script's frames come to more than " + std::to_string(kMostScriptFrames) +
             " in all (the most a script may hold)";
    out.frameSeconds.insert(out.frameSeconds.end(), static_cast<size_t>(repeats), *seconds);
  }
  return "";
}

// Parses one non-empty, comment-free line; returns the error text, empty when good.
std::string ParseLine(std::string_view line, size_t framesSoFar, ScriptCommand& out) {
  // The line must hold at least one non-space character, since tokens[0] is read without a check.
  // ParseScript skips empty lines before calling.
  const std::vector<Token> tokens = Tokens(line);
  const std::optional<double> time = Number(tokens[0].text);
  if (!time) return "bad time '" + std::string(tokens[0].text) + "' (expected seconds, e.g. 1.5)";
  if (*time < 0) return "time " + std::string(tokens[0].text) + " is negative";
  out.time = *time;
  if (tokens.size() < 2) return "missing command after the time";

  const std::string_view command = tokens[1].text;
  const size_t arguments = tokens.size() - 2;
  // For commands made of a single word: sets the type and turns down anything after it.
  auto noArguments = [&](ScriptCommand::Type type) -> std::string {
    out.type = type;
    return arguments == 0 ? "" : std::string(command) + " takes no arguments";
  };
  if (command == "tap") {
    out.type = ScriptCommand::Type::Tap;
    if (arguments != 2) return "tap needs X and Y in canvas units";
    for (int axis = 0; axis < 2; ++axis) {
      const std::string_view text = tokens[2 + static_cast<size_t>(axis)].text;
      const std::optional<double> value = Number(text);
      if (!value) return "bad number '" + std::string(text) + "'";
      out.position[axis] = static_cast<float>(*value);
    }
    return "";
  }
  if (command == "tap-ui") {
    out.type = ScriptCommand::Type::TapUi;
    // Taken from the line rather than the tokens, so a name may contain spaces: "2 tap-ui Play
    // Again" gives "Play Again", inner spacing kept. A '#' cannot be part of the name, because
    // ParseScript has already cut the line there.
    out.name = std::string(Trim(line.substr(tokens[1].end)));
    return out.name.empty() ? "tap-ui needs the name of a UI object" : "";
  }
  if (command == "key") {
    out.type = ScriptCommand::Type::Key;
    if (arguments != 1) return "key needs one key name, e.g. W or Escape";
    const std::optional<Key> key = KeyFromName(tokens[2].text);
    if (!key) return "unknown key '" + std::string(tokens[2].text) + "'";
    out.key = *key;
    return "";
  }
  if (command == "key-down" || command == "key-up") {
    out.type = command == "key-down" ? ScriptCommand::Type::KeyDown : ScriptCommand::Type::KeyUp;
    if (arguments != 1) return std::string(command) + " needs one key name, e.g. W or Escape";
    const std::optional<Key> key = KeyFromName(tokens[2].text);
    if (!key) return "unknown key '" + std::string(tokens[2].text) + "'";
    out.key = *key;
    return "";
  }
  if (command == "press" || command == "release" || command == "move") {
    out.type = command == "press"     ? ScriptCommand::Type::Press
               : command == "release" ? ScriptCommand::Type::Release
                                      : ScriptCommand::Type::Move;
    return ParsePointer(tokens, command, out);
  }
  if (command == "frames") {
    out.type = ScriptCommand::Type::Frames;
    return ParseFrames(tokens, framesSoFar, out);
  }
  if (command == "pause") return noArguments(ScriptCommand::Type::Pause);
  if (command == "resume") return noArguments(ScriptCommand::Type::Resume);
  if (command == "quit") return noArguments(ScriptCommand::Type::Quit);
  return "unknown command '" + std::string(command) +
         "' (expected tap, tap-ui, key, pause, resume, quit, or a recording's press, release, move, key-down, "
         "key-up, frames)";
}

}  // namespace

// The spellings must stay the ones ParseLine accepts, so a traced command reads like its script
// line. The final return is reached only by a value outside the enum.
std::string_view CommandName(ScriptCommand::Type type) {
  switch (type) {
    case ScriptCommand::Type::Tap: return "tap";
    case ScriptCommand::Type::TapUi: return "tap-ui";
    case ScriptCommand::Type::Key: return "key";
    case ScriptCommand::Type::Pause: return "pause";
    case ScriptCommand::Type::Resume: return "resume";
    case ScriptCommand::Type::Quit: return "quit";
    case ScriptCommand::Type::Press: return "press";
    case ScriptCommand::Type::Release: return "release";
    case ScriptCommand::Type::Move: return "move";
    case ScriptCommand::Type::KeyDown: return "key-down";
    case ScriptCommand::Type::KeyUp: return "key-up";
    case ScriptCommand::Type::Frames: return "frames";
  }
  return "";
}

// to_chars without a precision writes the shortest text that reads back as the same double, which
// fits easily in 64 characters. It adds no terminating zero, so the string is built from the end
// pointer.
std::string ExactNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A separate overload because widening would lengthen the text: 0.1f gives "0.1" here, but
// 0.10000000149011612 as a double.
std::string ExactNumber(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The pointer appears only when it is not 0. A tap-ui gets neither name nor position here; Apply
// adds them once it has found the object.
nlohmann::json InputTraceFields(const ScriptCommand& command) {
  nlohmann::json fields = {{"command", CommandName(command.type)}, {"line", command.line}};
  switch (command.type) {
    case ScriptCommand::Type::Tap:
    case ScriptCommand::Type::Press:
    case ScriptCommand::Type::Release:
    case ScriptCommand::Type::Move:
      fields["x"] = command.position.x;
      fields["y"] = command.position.y;
      if (command.pointer != 0) fields["pointer"] = command.pointer;
      break;
    case ScriptCommand::Type::Key:
    case ScriptCommand::Type::KeyDown:
    case ScriptCommand::Type::KeyUp:
      fields["key"] = KeyName(command.key);
      break;
    default:
      break;
  }
  return fields;
}

// All or nothing: the first bad line empties both the commands and the header fields, and the
// error reads "file:line: reason".
ScriptParseResult ParseScript(std::string_view text, std::string_view fileName) {
  ScriptParseResult result;
  int lineNumber = 0;
  std::string previousTime;
  bool header = false;  // inside a recording's header comments
  size_t frames = 0;     // frame lengths so far
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a newline is still parsed, and leaves the text empty to end the loop.
    // The '\r' of a CRLF line goes with the trimming.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;
    const std::string_view whole = Trim(line);
    if (lineNumber == 1 && whole == kRecordingFirstLine) header = true;
    // "# name: value" lines before the first command are the recording's header fields.
    if (header && whole.starts_with("#")) {
      const std::string_view field = Trim(whole.substr(1));
      const size_t colon = field.find(':');
      // Splits at the first colon, so a value may hold colons itself: "# seed: 7" stores "7" under
      // "seed". A line with no colon or no name is skipped, and a repeated name keeps its last
      // value.
      if (colon != std::string_view::npos && colon > 0)
        result.recording[std::string(Trim(field.substr(0, colon)))] = std::string(Trim(field.substr(colon + 1)));
      continue;
    }
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    // Blank lines leave the header open; the first command line closes it, and later '#' lines are
    // plain comments.
    header = false;
    ScriptCommand command;
    command.line = lineNumber;
    std::string error = ParseLine(line, frames, command);
    // Equal times are allowed and keep their script order. ApplyDue relies on this order, since it
    // stops at the first command not yet due.
    if (error.empty() && !result.commands.empty() && command.time < result.commands.back().time)
      error = "time " + std::string(Tokens(line)[0].text) + " comes before the previous command's time " +
              previousTime + " (times must not decrease)";
    if (!error.empty()) {
      result.commands.clear();
      result.recording.clear();
      result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + error;
      return result;
    }
    // Kept as written in the script, so the message quotes "1.50" and not a reformatted number.
    previousTime = std::string(Tokens(line)[0].text);
    frames += command.frameSeconds.size();
    result.commands.push_back(std::move(command));
  }
  return result;
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptCommand> commands) : commands_(std::move(commands)) {
  // The frame lengths move into one list: a long recording's are not held twice.
  for (ScriptCommand& c : commands_) {
    // All frames lines join into one sequence in script order; their own times play no part in
    // when a length is used.
    frameSeconds_.insert(frameSeconds_.end(), c.frameSeconds.begin(), c.frameSeconds.end());
    c.frameSeconds = {};
  }
}

// Each call uses up one length, so it must be called once per frame. Gives nullopt when the script
// had no frame lengths or they have run out.
std::optional<double> ScriptPlayer::NextFrameSeconds() {
  if (nextFrame_ >= frameSeconds_.size()) return std::nullopt;
  return frameSeconds_[nextFrame_++];
}

// Writes nothing until Apply has reached a quit, or when tracing is off.
void ScriptPlayer::TraceQuit() const {
  if (quit_ && tracing_) Trace::Write("input", InputTraceFields(*quit_));
}

// Looks through the whole script, whether or not the quit has been reached yet.
bool ScriptPlayer::HasQuit() const {
  for (const ScriptCommand& c : commands_)
    if (c.type == ScriptCommand::Type::Quit) return true;
  return false;
}

// Applies every due command in script order, each once, since next_ moves on before Apply runs. A
// command at 0.5 is due when the clock reads 0.4999999999, being within 1e-9 of it.
void ScriptPlayer::ApplyDue(Engine& engine, double time) {
  // The tolerance absorbs the rounding of a clock that sums 1/60 s steps.
  while (next_ < commands_.size() && commands_[next_].time <= time + 1e-9) Apply(engine, commands_[next_++]);
}

void ScriptPlayer::Apply(Engine& engine, const ScriptCommand& command) {
  nlohmann::json fields = InputTraceFields(command);
  InputState& input = engine.GetInput();
  // Used for tap-ui, whose position is known only now: it adds the point actually tapped to the
  // trace fields.
  auto tap = [&](Vec2 at) {
    input.PushTap(at);
    fields["x"] = at.x;
    fields["y"] = at.y;
  };
  auto pointer = [&](InputEvent::Type type) {
    input.Push({type, Key::None, command.position, command.pointer});
  };
  switch (command.type) {
    case ScriptCommand::Type::Tap:
      input.PushTap(command.position);
      break;
    case ScriptCommand::Type::Press:
      pointer(InputEvent::Type::PointerDown);
      break;
    case ScriptCommand::Type::Release:
      pointer(InputEvent::Type::PointerUp);
      break;
    case ScriptCommand::Type::Move:
      pointer(InputEvent::Type::PointerMove);
      break;
    case ScriptCommand::Type::KeyDown:
      input.Push({InputEvent::Type::KeyDown, command.key, Vec2(0.0f), 0});
      break;
    case ScriptCommand::Type::KeyUp:
      input.Push({InputEvent::Type::KeyUp, command.key, Vec2(0.0f), 0});
      break;
    case ScriptCommand::Type::Frames:
      return;  // frame lengths are taken frame by frame, not applied
    case ScriptCommand::Type::TapUi: {
      GameObject* target = engine.Find(command.name);
      UISystem* ui = UISystem::Current();
      // No such object, no current UI system and an object without a centre all end the same way:
      // a warning, no input and no trace line.
      const std::optional<Vec2> centre = target && ui ? ui->CenterOf(*target) : std::nullopt;
      if (!centre) {
        // The script's author needs this whatever the game's log filter lets through.
        Debug::EngineHandler()->LogFormat(
            LogType::Warning, nullptr, "Script line {0}: no active UI object named '{1}' to tap",
            {std::to_string(command.line), command.name});
        return;
      }
      fields["name"] = command.name;
      tap(*centre);
      break;
    }
    case ScriptCommand::Type::Key:
      // Both events are queued in the same call, so the key goes down and up with no frame between
      // them.
      input.Push({InputEvent::Type::KeyDown, command.key, Vec2(0.0f), 0});
      input.Push({InputEvent::Type::KeyUp, command.key, Vec2(0.0f), 0});
      break;
    case ScriptCommand::Type::Pause:
      engine.SetPaused(true);
      break;
    case ScriptCommand::Type::Resume:
      engine.SetPaused(false);
      break;
    case ScriptCommand::Type::Quit:
      quitReached_ = true;
      // Points into commands_, so that vector must not grow, shrink or be reassigned while
      // TraceQuit may still read it. ApplyDue carries on after a quit, so other commands due at
      // the same moment are still applied.
      quit_ = &command;
      return;  // its line follows the frame it ends
  }
  if (tracing_) Trace::Write("input", std::move(fields));
}

}  // namespace engine
