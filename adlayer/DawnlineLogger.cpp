/*
 * Forwards log calls to the plain engine logger or drops them, as the settings decide at the
 * moment of the call. Each method that writes a line asks Target() first, and a null answer drops
 * the line without a trace. The handler, the enabled flag and the type filter live in the engine
 * logger itself, so their accessors skip Target() and keep working while lines are being dropped.
 * The class holds no state of its own.
 */
#include "adlayer/DawnlineLogger.h"

#include "adlayer/Dawnline.h"

namespace Corvane {

using engine::LogType;
using engine::Object;

// Without a settings asset nothing says to be quiet, so every line passes.
engine::ILogger* DawnlineLogger::Target() {
  // Settings are asked for on each call, so a changed verboseLogging takes effect with the next
  // line written.
  const auto& settings = Dawnline::Settings();
  if (settings && !settings->verboseLogging) return nullptr;
  // May itself be null, which callers treat just like a quiet setting: the line is dropped.
  return Dawnline::EngineLogger();
}

std::shared_ptr<engine::ILogHandler> DawnlineLogger::LogHandler() const {
  auto* logger = Dawnline::EngineLogger();
  return logger ? logger->LogHandler() : nullptr;
}
void DawnlineLogger::SetLogHandler(std::shared_ptr<engine::ILogHandler> handler) {
  if (auto* logger = Dawnline::EngineLogger()) logger->SetLogHandler(std::move(handler));
}
// With no engine logger logging reports itself as off, whereas FilterLogType() falls back to
// LogType::Log.
bool DawnlineLogger::LogEnabled() const {
  auto* logger = Dawnline::EngineLogger();
  return logger && logger->LogEnabled();
}
void DawnlineLogger::SetLogEnabled(bool enabled) {
  if (auto* logger = Dawnline::EngineLogger()) logger->SetLogEnabled(enabled);
}
LogType DawnlineLogger::FilterLogType() const {
  auto* logger = Dawnline::EngineLogger();
  return logger ? logger->FilterLogType() : LogType::Log;
}
void DawnlineLogger::SetFilterLogType(LogType type) {
  if (auto* logger = Dawnline::EngineLogger()) logger->SetFilterLogType(type);
}
// The type plays no part: with verboseLogging off even errors are refused. This repeats the test
// in Target(), so the two must change together or callers will be told something other than what
// happens.
bool DawnlineLogger::IsLogTypeAllowed(LogType) const {
  const auto& settings = Dawnline::Settings();
  return !settings || settings->verboseLogging;
}

void DawnlineLogger::LogFormat(LogType type, const Object* context, std::string_view format,
                               const std::vector<std::string>& args) {
  if (auto* t = Target()) t->LogFormat(type, context, format, args);
}
// Exceptions get no exemption from the filter and vanish like ordinary lines when verbose logging
// is off.
void DawnlineLogger::LogException(const std::exception& exception, const Object* context) {
  if (auto* t = Target()) t->LogException(exception, context);
}
void DawnlineLogger::Log(LogType type, std::string_view message) {
  if (auto* t = Target()) t->Log(type, message);
}
void DawnlineLogger::Log(LogType type, std::string_view message, const Object* context) {
  if (auto* t = Target()) t->Log(type, message, context);
}
void DawnlineLogger::Log(LogType type, std::string_view tag, std::string_view message) {
  if (auto* t = Target()) t->Log(type, tag, message);
}
void DawnlineLogger::Log(LogType type, std::string_view tag, std::string_view message, const Object* context) {
  if (auto* t = Target()) t->Log(type, tag, message, context);
}
void DawnlineLogger::Log(std::string_view message) {
  if (auto* t = Target()) t->Log(message);
}
void DawnlineLogger::Log(std::string_view tag, std::string_view message) {
  if (auto* t = Target()) t->Log(tag, message);
}
void DawnlineLogger::Log(std::string_view tag, std::string_view message, const Object* context) {
  if (auto* t = Target()) t->Log(tag, message, context);
}
void DawnlineLogger::LogWarning(std::string_view tag, std::string_view message) {
  if (auto* t = Target()) t->LogWarning(tag, message);
}
void DawnlineLogger::LogWarning(std::string_view tag, std::string_view message, const Object* context) {
  if (auto* t = Target()) t->LogWarning(tag, message, context);
}
// Tagged errors go out as warnings; errors written with a type keep the error type.
void DawnlineLogger::LogError(std::string_view tag, std::string_view message) {
  // A caller's tagged error therefore reaches the log handler as a warning, and a search by error
  // type will not find it.
  if (auto* t = Target()) t->LogWarning(tag, message);
}
void DawnlineLogger::LogError(std::string_view tag, std::string_view message, const Object* context) {
  if (auto* t = Target()) t->LogWarning(tag, message, context);
}
void DawnlineLogger::LogFormat(LogType type, std::string_view format, const std::vector<std::string>& args) {
  if (auto* t = Target()) t->LogFormat(type, format, args);
}
void DawnlineLogger::LogException(const std::exception& exception) {
  if (auto* t = Target()) t->LogException(exception);
}

}  // namespace Corvane
