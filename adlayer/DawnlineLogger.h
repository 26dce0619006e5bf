#pragma once
// The application's filtering logger: every log call passes here once the ad layer has started,
// and goes on to the plain engine logger only while the settings ask for verbose logging.

#include "platform/engine.h"

namespace Corvane {

class DawnlineLogger : public engine::ILogger {
 public:
  std::shared_ptr<engine::ILogHandler> LogHandler() const override;
  void SetLogHandler(std::shared_ptr<engine::ILogHandler> handler) override;
  bool LogEnabled() const override;
  void SetLogEnabled(bool enabled) override;
  engine::LogType FilterLogType() const override;
  void SetFilterLogType(engine::LogType type) override;
  bool IsLogTypeAllowed(engine::LogType type) const override;

  void LogFormat(engine::LogType type, const engine::Object* context, std::string_view format,
                 const std::vector<std::string>& args) override;
  void LogException(const std::exception& exception, const engine::Object* context) override;
  void Log(engine::LogType type, std::string_view message) override;
  void Log(engine::LogType type, std::string_view message, const engine::Object* context) override;
  void Log(engine::LogType type, std::string_view tag, std::string_view message) override;
  void Log(engine::LogType type, std::string_view tag, std::string_view message,
           const engine::Object* context) override;
  void Log(std::string_view message) override;
  void Log(std::string_view tag, std::string_view message) override;
  void Log(std::string_view tag, std::string_view message, const engine::Object* context) override;
  void LogWarning(std::string_view tag, std::string_view message) override;
  void LogWarning(std::string_view tag, std::string_view message, const engine::Object* context) override;
  void LogError(std::string_view tag, std::string_view message) override;
  void LogError(std::string_view tag, std::string_view message, const engine::Object* context) override;
  void LogFormat(engine::LogType type, std::string_view format, const std::vector<std::string>& args) override;
  void LogException(const std::exception& exception) override;

 private:
  // The plain engine logger while verbose logging is on, otherwise none.
  static engine::ILogger* Target();
};

}  // namespace Corvane
