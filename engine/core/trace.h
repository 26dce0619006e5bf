#pragma once
// The run trace: one JSON object per line with the frame, the game time and what happened
// (bus events, store writes, scene loads, SDK calls, log lines, input, UI changes). Off unless a
// file or a listener is set.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

class Trace {
 public:
  // Opens the trace file; returns false (with `error` set) when it cannot be written.
  static bool Open(const std::filesystem::path& path, std::string* error);
  static void Close();
  static bool Enabled();

  // Writes one line: {"frame":..,"t":..,"kind":kind, ...fields}.
  static void Write(std::string_view kind, nlohmann::json fields);
  static void Event(std::string_view name, nlohmann::json args = nlohmann::json::array());
  static void Sdk(std::string_view sdk, std::string_view call, nlohmann::json args = nlohmann::json::array());
  static void Log(std::string_view type, std::string_view text);
  static void Flush();
  // Flushes the file and says whether every line reached it; false with `error` naming the file
  // and the reason (a full disk, say).
  static bool AllWritten(std::string* error);
  // Sees every line as it is written, file or not (tests read the run this way).
  using Listener = std::function<void(const nlohmann::json& line)>;
  static void SetListener(Listener listener);
};

}  // namespace engine
