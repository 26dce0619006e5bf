/*
 * Filters log messages by severity, fills in their placeholders and sends them to standard error,
 * the trace and registered listeners. Logger decides whether a message passes and gives it to its
 * handler; EngineLogHandler formats it and calls WriteOut, which serves the outputs in that order.
 * Debug holds the shared logger and output switches in one static state, and creates a default
 * logger when one is first asked for.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <map>

#include "engine/core/object.h"
#include "engine/core/trace.h"

namespace engine {

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  // A value without a case above is named as a plain log.
  return "Log";
}

// Replaces "{n}" with args[n]: "{0}/{1}" with "3" and "5" gives "3/5". A placeholder that cannot
// be filled stays in the text as written, so a wrong format still shows up in the log instead of
// failing.
std::string FormatArgs(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // Doubled braces are tested first, or "{{" would be read as the start of a placeholder. The
    // extra step of i skips the second brace.
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{') {
      const size_t close = format.find('}', i);
      // With no closing brace the rest of the text is copied unchanged.
      if (close == std::string_view::npos) {
        out.append(format.substr(i));
        break;
      }
      std::string_view inner = format.substr(i + 1, close - i - 1);
      // Anything after ':' or ',' is dropped, so "{0:F2}" and "{0,8}" both insert args[0] as it
      // is, without rounding or padding.
      const size_t colon = inner.find_first_of(":,");
      if (colon != std::string_view::npos) inner = inner.substr(0, colon);
      size_t index = 0;
      // An empty "{}" has no index and is kept literally.
      bool numeric = !inner.empty();
      for (char d : inner) {
        if (d < '0' || d > '9') {
          numeric = false;
          break;
        }
        index = index * 10 + static_cast<size_t>(d - '0');
      }
      // With two arguments, "{2}" is out of range and is also kept literally.
      if (numeric && index < args.size()) {
        out += args[index];
      } else {
        out.append(format.substr(i, close - i + 1));
      }
      // Goes on after the closing brace. Inserted text is not scanned again, so braces inside an
      // argument survive.
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

// ---- Logger -----------------------------------------------------------------------------------

bool Logger::IsLogTypeAllowed(LogType type) const {
  // Comes before the severity test, so a disabled logger holds back exceptions too.
  if (!enabled_) return false;
  // Lower values are more severe; a type passes when it is at least as severe as the filter.
  // Exceptions always pass, and an Exception filter lets everything through.
  return type == LogType::Exception || filter_ == LogType::Exception ||
         static_cast<int>(type) <= static_cast<int>(filter_);
}

void Logger::Emit(LogType type, const Object* context, std::string_view text) {
  if (!IsLogTypeAllowed(type) || !handler_) return;
  // The text travels as an argument, not as the format, so a message containing "{0}" or "{{" is
  // printed exactly as given.
  handler_->LogFormat(type, context, "{0}", {std::string(text)});
}

static std::string Tagged(std::string_view tag, std::string_view message) {
  std::string s(tag);
  s += ": ";
  s += message;
  return s;
}

void Logger::LogFormat(LogType type, const Object* context, std::string_view format,
                       const std::vector<std::string>& args) {
  // Checked before the handler is called, so a refused message costs no formatting.
  if (!IsLogTypeAllowed(type) || !handler_) return;
  handler_->LogFormat(type, context, format, args);
}
void Logger::LogException(const std::exception& exception, const Object* context) {
  // Skips the severity filter, which exceptions pass in any case.
  if (!enabled_ || !handler_) return;
  handler_->LogException(exception, context);
}
void Logger::Log(LogType type, std::string_view message) { Emit(type, nullptr, message); }
void Logger::Log(LogType type, std::string_view message, const Object* context) { Emit(type, context, message); }
void Logger::Log(LogType type, std::string_view tag, std::string_view message) {
  Emit(type, nullptr, Tagged(tag, message));
}
void Logger::Log(LogType type, std::string_view tag, std::string_view message, const Object* context) {
  Emit(type, context, Tagged(tag, message));
}
void Logger::Log(std::string_view message) { Emit(LogType::Log, nullptr, message); }
void Logger::Log(std::string_view tag, std::string_view message) { Emit(LogType::Log, nullptr, Tagged(tag, message)); }
void Logger::Log(std::string_view tag, std::string_view message, const Object* context) {
  Emit(LogType::Log, context, Tagged(tag, message));
}
void Logger::LogWarning(std::string_view tag, std::string_view message) {
  Emit(LogType::Warning, nullptr, Tagged(tag, message));
}
void Logger::LogWarning(std::string_view tag, std::string_view message, const Object* context) {
  Emit(LogType::Warning, context, Tagged(tag, message));
}
void Logger::LogError(std::string_view tag, std::string_view message) {
  Emit(LogType::Error, nullptr, Tagged(tag, message));
}
void Logger::LogError(std::string_view tag, std::string_view message, const Object* context) {
  Emit(LogType::Error, context, Tagged(tag, message));
}
void Logger::LogFormat(LogType type, std::string_view format, const std::vector<std::string>& args) {
  LogFormat(type, nullptr, format, args);
}
void Logger::LogException(const std::exception& exception) { LogException(exception, nullptr); }

// ---- engine output ----------------------------------------------------------------------------

namespace {
struct OutputState {
  bool echo = true;
  bool traced = true;
  int nextListener = 1;
  std::map<int, Debug::Listener> listeners;
  std::shared_ptr<ILogHandler> handler = std::make_shared<EngineLogHandler>();
  std::shared_ptr<ILogger> logger;
};
// A local static is built on first use, so logging works even while other static objects are still
// being set up.
OutputState& Output() {
  static OutputState state;
  return state;
}

void WriteOut(LogType type, const std::string& text) {
  OutputState& out = Output();
  if (out.echo) {
    const char* prefix = type == LogType::Error || type == LogType::Exception || type == LogType::Assert ? "error: "
                         : type == LogType::Warning                                                   ? "warning: "
                                                                                                      : "";
    std::fprintf(stderr, "%s%s\n", prefix, text.c_str());
  }
  if (out.traced) Trace::Log(LogTypeName(type), text);
  if (!out.listeners.empty()) {
    const LogLine line{type, text};
    // Listeners run from a copy, so one may add or remove listeners during the call. One removed
    // this way still gets the current line, and one added waits for the next.
    auto copy = out.listeners;
    for (auto& [id, fn] : copy) fn(line);
  }
}
}  // namespace

void EngineLogHandler::LogFormat(LogType type, const Object*, std::string_view format,
                                 const std::vector<std::string>& args) {
  WriteOut(type, FormatArgs(format, args));
}

void EngineLogHandler::LogException(const std::exception& exception, const Object*) {
  // Bypasses FormatArgs, so braces in the exception's text stay as they are.
  WriteOut(LogType::Exception, exception.what());
}

// The reference holds only while this logger is installed; keep LoggerPtr() to use it beyond a
// SetLogger().
ILogger& Debug::Logger() { return *LoggerPtr(); }

std::shared_ptr<ILogger> Debug::LoggerPtr() {
  OutputState& out = Output();
  if (!out.logger) out.logger = std::make_shared<engine::Logger>(out.handler);
  return out.logger;
}

void Debug::SetLogger(std::shared_ptr<ILogger> logger) {
  OutputState& out = Output();
  // Null brings back a newly made default logger, so settings changed on an earlier one do not
  // carry over.
  out.logger = logger ? std::move(logger) : std::make_shared<engine::Logger>(out.handler);
}

std::shared_ptr<ILogHandler> Debug::EngineHandler() { return Output().handler; }
void Debug::SetEcho(bool echo) { Output().echo = echo; }
void Debug::SetTraced(bool traced) { Output().traced = traced; }
// Ids start at 1 and keep rising, so the id of a removed listener is not given to a later one.
int Debug::AddListener(Listener listener) {
  OutputState& out = Output();
  out.listeners.emplace(out.nextListener, std::move(listener));
  return out.nextListener++;
}
// An unknown or already removed id has no effect.
void Debug::RemoveListener(int id) { Output().listeners.erase(id); }

}  // namespace engine
