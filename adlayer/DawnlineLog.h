#pragma once
// How the ad layer writes its lines: through the application's global logger, so they pass the
// filtering logger like every other line.

#include <charconv>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace Corvane::Log {

inline void Info(std::string_view message) { engine::Debug::Log(message); }
inline void Warning(std::string_view message) { engine::Debug::LogWarning(message); }
inline void Error(std::string_view message) { engine::Debug::LogError(message); }

// A float in its shortest exact form: 12.5 as "12.5", 35 as "35".
inline std::string FloatText(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace Corvane::Log
