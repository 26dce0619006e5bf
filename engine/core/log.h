/*
 * Turns log calls into text and routes them to a replaceable destination. Debug's static calls
 * forward to the installed ILogger, which decides what passes and hands it to an ILogHandler, such
 * as the engine's own output. Since ILogger is itself an ILogHandler, loggers can be stacked by
 * giving one to another as its handler. Format and Debug::LogFormat both turn their arguments into
 * strings with ToText first, so the virtual interface needs no templates.
 */
#pragma once
// The replaceable global logger. Every log call of the application goes through the logger
// installed with Debug::SetLogger; a filtering logger can stand in that place.

#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Used here only as a pointer, so the declaration is enough and this header need not include
// object.h.
class Object;

// The numbers are not one severity scale: Exception is 4, past Log at 3. A bare `type <= filter`
// with the filter at Log would let 0 to 3 through and drop exceptions, so a filter has to treat
// Exception separately.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };
const char* LogTypeName(LogType type);

// Fills numbered placeholders: Format("IS_{0}", 5) gives "IS_5"; a number with no argument stays as
// written, and "{{" and "}}" are braces.
std::string FormatArgs(std::string_view format, const std::vector<std::string>& args);
// The branch is picked at compile time, and a type that fits neither of the first two needs an
// `operator<<`.
template <class T>
std::string ToText(const T& value) {
  // Tested first so that literals, strings and views are copied whole. A char pointer must not be
  // null, as its length is measured here.
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    // A stream would print 1 or 0 by default.
    return value ? "True" : "False";
  } else {
    // Default stream formatting keeps six significant digits: 1234567.0f becomes "1.23457e+06". An
    // 8-bit integer prints as a character, so widen it to int first if a number is wanted.
    std::ostringstream s;
    s << value;
    return s.str();
  }
}
template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  // Position in the list is the placeholder number: Format("{0}/{1}", 3, true) passes {"3",
  // "True"} and gives "3/True".
  return FormatArgs(format, std::vector<std::string>{ToText(args)...});
}

class ILogHandler {
 public:
  virtual ~ILogHandler() = default;
  // Pattern and arguments arrive apart, so an implementation can look at the unfilled pattern
  // before composing the line.
  virtual void LogFormat(LogType type, const Object* context, std::string_view format,
                         const std::vector<std::string>& args) = 0;
  virtual void LogException(const std::exception& exception, const Object* context) = 0;
};

class ILogger : public ILogHandler {
 public:
  virtual std::shared_ptr<ILogHandler> LogHandler() const = 0;
  virtual void SetLogHandler(std::shared_ptr<ILogHandler> handler) = 0;
  virtual bool LogEnabled() const = 0;
  virtual void SetLogEnabled(bool enabled) = 0;
  virtual LogType FilterLogType() const = 0;
  virtual void SetFilterLogType(LogType type) = 0;
  virtual bool IsLogTypeAllowed(LogType type) const = 0;

  using ILogHandler::LogException;
  using ILogHandler::LogFormat;
  virtual void Log(LogType type, std::string_view message) = 0;
  virtual void Log(LogType type, std::string_view message, const Object* context) = 0;
  virtual void Log(LogType type, std::string_view tag, std::string_view message) = 0;
  virtual void Log(LogType type, std::string_view tag, std::string_view message, const Object* context) = 0;
  virtual void Log(std::string_view message) = 0;
  // Two texts mean tag and message. LogType is a scoped enum that does not convert to or from
  // text, so this cannot be mistaken for the (type, message) form.
  virtual void Log(std::string_view tag, std::string_view message) = 0;
  virtual void Log(std::string_view tag, std::string_view message, const Object* context) = 0;
  virtual void LogWarning(std::string_view tag, std::string_view message) = 0;
  virtual void LogWarning(std::string_view tag, std::string_view message, const Object* context) = 0;
  virtual void LogError(std::string_view tag, std::string_view message) = 0;
  virtual void LogError(std::string_view tag, std::string_view message, const Object* context) = 0;
  // The context-free form. Declaring it would hide the inherited four-argument LogFormat, which
  // the using-declarations above keep callable through ILogger; LogException needs the same.
  virtual void LogFormat(LogType type, std::string_view format, const std::vector<std::string>& args) = 0;
  virtual void LogException(const std::exception& exception) = 0;
};

// The plain logger: filters by enabled flag and lowest type, then hands lines to its handler.
class Logger : public ILogger {
 public:
  explicit Logger(std::shared_ptr<ILogHandler> handler) : handler_(std::move(handler)) {}

  // Returns a shared copy, so the caller's handler stays alive even if SetLogHandler replaces it
  // meanwhile.
  std::shared_ptr<ILogHandler> LogHandler() const override { return handler_; }
  // Lets go of the old handler, which is destroyed here if nobody else holds it.
  void SetLogHandler(std::shared_ptr<ILogHandler> handler) override { handler_ = std::move(handler); }
  bool LogEnabled() const override { return enabled_; }
  void SetLogEnabled(bool enabled) override { enabled_ = enabled; }
  LogType FilterLogType() const override { return filter_; }
  void SetFilterLogType(LogType type) override { filter_ = type; }
  bool IsLogTypeAllowed(LogType type) const override;

  void LogFormat(LogType type, const Object* context, std::string_view format,
                 const std::vector<std::string>& args) override;
  void LogException(const std::exception& exception, const Object* context) override;
  void Log(LogType type, std::string_view message) override;
  void Log(LogType type, std::string_view message, const Object* context) override;
  void Log(LogType type, std::string_view tag, std::string_view message) override;
  void Log(LogType type, std::string_view tag, std::string_view message, const Object* context) override;
  void Log(std::string_view message) override;
  void Log(std::string_view tag, std::string_view message) override;
  void Log(std::string_view tag, std::string_view message, const Object* context) override;
  void LogWarning(std::string_view tag, std::string_view message) override;
  void LogWarning(std::string_view tag, std::string_view message, const Object* context) override;
  void LogError(std::string_view tag, std::string_view message) override;
  void LogError(std::string_view tag, std::string_view message, const Object* context) override;
  void LogFormat(LogType type, std::string_view format, const std::vector<std::string>& args) override;
  void LogException(const std::exception& exception) override;

 private:
  // Takes finished text, unlike LogFormat, which carries a pattern and its arguments.
  void Emit(LogType type, const Object* context, std::string_view text);
  // Shared, because one handler may serve several loggers at once.
  std::shared_ptr<ILogHandler> handler_;
  bool enabled_ = true;
  LogType filter_ = LogType::Log;
};

// A line that reached the engine's output.
struct LogLine {
  // The line owns its text, while log calls pass views that last only as long as the caller's
  // string; a listener can therefore keep a copy of the line.
  LogType type;
  std::string text;
};

// The engine's own output: stderr (unless quiet), the trace, and any listeners (tests).
class EngineLogHandler : public ILogHandler {
 public:
  // The class has no fields of its own: echo and listeners are set through Debug's static
  // functions, not per instance.
  void LogFormat(LogType type, const Object* context, std::string_view format,
                 const std::vector<std::string>& args) override;
  void LogException(const std::exception& exception, const Object* context) override;
};

class Debug {
 public:
  // The application's global logger (never null: the engine's plain logger until replaced).
  static ILogger& Logger();
  // Take this pointer before SetLogger when wrapping the present logger. The reference from
  // Logger() owns nothing and may dangle once the logger is replaced.
  static std::shared_ptr<ILogger> LoggerPtr();
  static void SetLogger(std::shared_ptr<ILogger> logger);
  // The handler that writes to the engine's output; what a new plain logger wraps by default.
  static std::shared_ptr<ILogHandler> EngineHandler();

  // Inside Debug, `Logger` names the static function above and hides the class of the same name.
  static void Log(std::string_view message) { Logger().Log(LogType::Log, message); }
  static void Log(std::string_view message, const Object* context) { Logger().Log(LogType::Log, message, context); }
  static void LogWarning(std::string_view message) { Logger().Log(LogType::Warning, message); }
  static void LogError(std::string_view message) { Logger().Log(LogType::Error, message); }
  static void LogException(const std::exception& e) { Logger().LogException(e, nullptr); }
  template <class... Args>
  static void LogFormat(std::string_view format, const Args&... args) {
    // The arguments become strings before the logger is asked, so their cost is paid even for a
    // line that is then filtered out.
    Logger().LogFormat(LogType::Log, format, std::vector<std::string>{ToText(args)...});
  }

  // Engine output controls: stderr echo and observers of every line that reaches the output.
  static void SetEcho(bool echo);
  using Listener = std::function<void(const LogLine&)>;
  // Keep the id, since std::function objects cannot be compared and RemoveListener has no other
  // way to find one. Whatever the listener captures must last until it is removed.
  static int AddListener(Listener listener);
  static void RemoveListener(int id);
};

}  // namespace engine
