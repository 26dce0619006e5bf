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

struct Token {
  std::string_view text;
  size_t end;  // offset just past the token in its line
};

std::vector<Token> Tokens(std::string_view line) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) tokens.push_back({line.substr(start, i - start), i});
  }
  return tokens;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<double> Number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Parses one non-empty, comment-free line; returns the error text, empty when good.
std::string ParseLine(std::string_view line, ScriptCommand& out) {
  const std::vector<Token> tokens = Tokens(line);
  const std::optional<double> time = Number(tokens[0].text);
  if (!time) return "bad time '" + std::string(tokens[0].text) + "' (expected seconds, e.g. 1.5)";
  if (*time < 0) return "time " + std::string(tokens[0].text) + " is negative";
  out.time = *time;
  if (tokens.size() < 2) return "missing command after the time";

  const std::string_view command = tokens[1].text;
  const size_t arguments = tokens.size() - 2;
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
  if (command == "pause") return noArguments(ScriptCommand::Type::Pause);
  if (command == "resume") return noArguments(ScriptCommand::Type::Resume);
  if (command == "quit") return noArguments(ScriptCommand::Type::Quit);
  return "unknown command '" + std::string(command) + "' (expected tap, tap-ui, key, pause, resume or quit)";
}

}  // namespace

std::string_view CommandName(ScriptCommand::Type type) {
  switch (type) {
    case ScriptCommand::Type::Tap: return "tap";
    case ScriptCommand::Type::TapUi: return "tap-ui";
    case ScriptCommand::Type::Key: return "key";
    case ScriptCommand::Type::Pause: return "pause";
    case ScriptCommand::Type::Resume: return "resume";
    case ScriptCommand::Type::Quit: return "quit";
  }
  return "";
}

ScriptParseResult ParseScript(std::string_view text, std::string_view fileName) {
  ScriptParseResult result;
  int lineNumber = 0;
  std::string previousTime;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    ++lineNumber;
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;

    ScriptCommand command;
    command.line = lineNumber;
    std::string error = ParseLine(line, command);
    if (error.empty() && !result.commands.empty() && command.time < result.commands.back().time)
      error = "time " + std::string(Tokens(line)[0].text) + " comes before the previous command's time " +
              previousTime + " (times must not decrease)";
    if (!error.empty()) {
      result.commands.clear();
      result.error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + error;
      return result;
    }
    previousTime = std::string(Tokens(line)[0].text);
    result.commands.push_back(std::move(command));
  }
  return result;
}

bool ScriptPlayer::HasQuit() const {
  for (const ScriptCommand& c : commands_)
    if (c.type == ScriptCommand::Type::Quit) return true;
  return false;
}

void ScriptPlayer::ApplyDue(Engine& engine, double time) {
  // The tolerance absorbs the rounding of a clock that sums 1/60 s steps.
  while (next_ < commands_.size() && commands_[next_].time <= time + 1e-9) Apply(engine, commands_[next_++]);
}

void ScriptPlayer::Apply(Engine& engine, const ScriptCommand& command) {
  nlohmann::json fields = {{"command", CommandName(command.type)}, {"line", command.line}};
  InputState& input = engine.GetInput();
  auto tap = [&](Vec2 at) {
    input.PushTap(at);
    fields["x"] = at.x;
    fields["y"] = at.y;
  };
  switch (command.type) {
    case ScriptCommand::Type::Tap:
      tap(command.position);
      break;
    case ScriptCommand::Type::TapUi: {
      GameObject* target = engine.Find(command.name);
      UISystem* ui = UISystem::Current();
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
      input.Push({InputEvent::Type::KeyDown, command.key, Vec2(0.0f), 0});
      input.Push({InputEvent::Type::KeyUp, command.key, Vec2(0.0f), 0});
      fields["key"] = KeyName(command.key);
      break;
    case ScriptCommand::Type::Pause:
      engine.SetPaused(true);
      break;
    case ScriptCommand::Type::Resume:
      engine.SetPaused(false);
      break;
    case ScriptCommand::Type::Quit:
      quitReached_ = true;
      break;
  }
  Trace::Write("input", std::move(fields));
}

}  // namespace engine
