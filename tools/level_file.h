#pragma once
// One level file played on its own (--level FILE): every level the game prepares is that piece.
// The file is watched while the game runs; a save that validates rebuilds the level at once,
// keeping the camera where it is, and one that does not shows its one-line message on screen
// while the last good version stays in play.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace content {

class LevelFileWatcher : public engine::Subsystem {
 public:
  // Loads and checks the file (throws ContentError naming file and field, as the content loader does).
  LevelFileWatcher(std::filesystem::path file, const std::filesystem::path& contentDir);

  void ProcessInput() override;

 private:
  bool Changed();
  void Reload();
  void Rebuild();
  void ShowError(const std::string& message);

  std::filesystem::path file_;
  std::filesystem::path contentDir_;
  std::shared_ptr<const engine::Template> chunk_;
  std::filesystem::file_time_type stamp_{};
  uintmax_t size_ = 0;
  std::chrono::steady_clock::time_point nextLook_{};
  std::string error_;
  bool watching_ = false;  // a game scene has taken the piece
};

}  // namespace content
