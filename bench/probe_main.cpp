// The least a windowed frame of the game holds in memory: the game's window and GL context at
// the game's size, cleared and presented, and nothing else. bench/windowed.sh sets the game's
// first frame beside it; what the game holds above this is its own. With --layers 1 every frame
// also draws one cheap shaded layer over the whole window: what the GL driver holds as soon as
// anything at all is drawn with a shader (its compiler, the program and its variant), so the
// studio can tell the driver's share of the game's memory from the game's own.
//   junction_probe [--size 1080x1920] [--frames 1] [--layers 0]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "bench/probe_layer.h"
#include "engine/app/window.h"

int main(int argc, char** argv) {
  // The command line: the window's size and how many frames to present.
  CLI::App cli{"Opens the game's window, clears and presents, and exits.", "junction_probe"};
  std::string size = "1080x1920";
  int frames = 1;
  cli.add_option("--size", size, "Window size in pixels, WIDTHxHEIGHT (default 1080x1920)");
  int layers = 0;
  cli.add_option("--frames", frames, "Frames to present (default 1)")->check(CLI::Range(1, 1000000));
  cli.add_option("--layers", layers, "Shaded full-window layers drawn each frame (default 0: clear only)")
      ->check(CLI::Range(0, 16));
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

  // Clear (and draw the layers) and present, frame after frame.
  bench::Probe probe(width, height);
  for (int i = 0; i < frames && !window->CloseRequested(); ++i) {
    window->PumpEvents(engine);
    probe.Frame(*window, engine, layers);
  }
  // The frames are drawn to the end before the probe exits, as the game's are: a software GL
  // rasterises after the present, and its memory for that belongs to what drawing anything costs.
  glFinish();
  return 0;
}
