// The game window's own keys, as SDL delivers them: F12 saves the frame to the data directory and
// says where, even while the game's log filter holds every line back.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/engine_kit.h"
#include "engine/app/window.h"
#include "engine/render/renderer.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace fs = std::filesystem;

namespace {

TEST(WindowKeys, F12SavesAScreenshotAndNamesItPastTheLogFilter) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const fs::path dir = fs::temp_directory_path() / ("junction-window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string error;
  auto window = engine::Window::Open(270, 480, dir, &error);
  ASSERT_TRUE(window) << error;

  engine::Debug::SetEcho(false);
  std::vector<std::string> lines;
  const int listener = engine::Debug::AddListener([&](const engine::LogLine& line) { lines.push_back(line.text); });
  // A logger that lets nothing through, as the ad layer's does without verbose logging.
  auto silent = std::make_shared<engine::Logger>(engine::Debug::EngineHandler());
  silent->SetLogEnabled(false);
  engine::Debug::SetLogger(silent);
  {
    engine::KitParts parts = engine::kOnlyUI;
    parts.window = window.get();
    engine::EngineKit kit({}, parts);
    engine::Engine& engine = kit.GetEngine();
    SDL_Event press{};
    press.type = SDL_KEYDOWN;
    press.key.keysym.sym = SDLK_F12;
    ASSERT_EQ(SDL_PushEvent(&press), 1) << SDL_GetError();
    window->PumpEvents(engine);
    engine.Frame();
    window->Present(engine);
    const fs::path shot = dir / ("screenshot-" + std::to_string(engine.FrameCount()) + ".png");
    EXPECT_TRUE(fs::exists(shot));
    const std::vector<std::string> expected{"Screenshot saved to " + shot.string()};
    EXPECT_EQ(lines, expected);
  }
  engine::Debug::SetLogger(nullptr);
  engine::Debug::RemoveListener(listener);
  engine::Debug::SetEcho(true);
  fs::remove_all(dir);
}

}  // namespace
