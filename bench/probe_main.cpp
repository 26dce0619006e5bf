// The least a windowed frame of the game holds in memory: the game's window and GL context at
// the game's size, cleared and presented, and nothing else. bench/windowed.sh sets the game's
// first frame beside it; what the game holds above this is its own.
//   junction_probe [--size 1080x1920] [--frames 1]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "engine/app/window.h"
#include "engine/render/gpu.h"

int main(int argc, char** argv) {
  // The command line: the window's size and how many frames to present.
  CLI::App cli{"Opens the game's window, clears and presents, and exits.", "junction_probe"};
  std::string size = "1080x1920";
  int frames = 1;
  cli.add_option("--size", size, "Window size in pixels, WIDTHxHEIGHT (default 1080x1920)");
  cli.add_option("--frames", frames, "Frames to present (default 1)")->check(CLI::Range(1, 1000000));
  CLI11_PARSE(cli, argc, argv);
  int width = 0, height = 0;
  if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "junction_probe: expected --size WIDTHxHEIGHT, not '%s'\n", size.c_str());
    return 2;
  }

  // The window and its context, opened as the game opens them.
  engine::EngineOptions options;
  options.headless = true;
  engine::Engine engine(std::move(options));
  std::string error;
  auto window = engine::Window::Open(width, height, {}, &error);
  if (!window) {
    std::fprintf(stderr, "junction_probe: %s\n", error.c_str());
    return 1;
  }

  // Clear and present, frame after frame.
  for (int i = 0; i < frames && !window->CloseRequested(); ++i) {
    window->PumpEvents(engine);
    glClearColor(0.5f, 0.7f, 0.9f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    window->Present(engine);
  }
  return 0;
}
