// Switching between the game scene and the world map, drawn at the phone's 540 × 960 window on
// whatever GL the machine has: the time from the request (the map button's asynchronous load,
// the map's play button) to the first presented frame of the new scene, with the frames that
// took, and the memory of the process over twenty round trips (resident now and at its peak).
//
// Frames here run back to back; in a window each also waits for its 1/60 s turn, so a switch
// costs at least frames × 16.7 ms there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "content/scenes/scenes.h"
#include "engine/app/engine_kit.h"
#include "engine/app/window.h"
#include "engine/physics/physics.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace {

// A figure of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
double StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  return 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

void BM_GameMapRoundTrips(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  engine::Debug::SetEcho(false);
  std::string error;
  auto window = engine::Window::Open(540, 960, "", &error);
  if (!window) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  {
    engine::EngineOptions options;
    options.headless = true;
    engine::EngineKit kit(std::move(options), {.audio = false, .window = window.get()});
    engine::Engine& engine = kit.GetEngine();
    engine::UISystem& ui = kit.UI();
    engine.Store().SetInt("Level", 42);
    engine.Store().SetInt("MyCar", 4);
    content::RegisterScenes(engine);
    engine.Boot(1);

    auto drawn = [&] {
      engine.Frame();
      window->Present(engine);
    };
    // Frames from a request to the first presented frame of `scene`, and how long they took.
    auto switchTo = [&](const std::string& scene, auto request, std::vector<double>& ms, std::vector<double>& frames) {
      const auto start = std::chrono::steady_clock::now();
      request();
      int count = 0;
      while (engine.ActiveScene().Name() != scene && count < 30) {
        drawn();
        ++count;
      }
      drawn();  // the new scene's first frame
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      frames.push_back(count + 1);
    };

    for (int i = 0; i < 60; ++i) drawn();
    std::vector<double> toMapMs, toMapFrames, toGameMs, toGameFrames;
    double rssFirst = 0, peakFirst = 0, peakTenth = 0;
    for (auto _ : state) {
      for (int trip = 0; trip < 20; ++trip) {
        switchTo("Map", [&] { engine.LoadSceneAsync(2); }, toMapMs, toMapFrames);
        // The play button slides in once the car has parked; then a tap on it.
        for (int i = 0; i < 75; ++i) drawn();
        engine::GameObject* play = engine.Find("playButton");
        if (!play) {
          state.SkipWithError("the map shows no play button");
          return;
        }
        const auto centre = ui.CenterOf(*play);
        switchTo("Game", [&] { engine.GetInput().PushTap(*centre); }, toGameMs, toGameFrames);
        for (int i = 0; i < 30; ++i) drawn();
        if (trip == 0) {
          rssFirst = StatusKb("VmRSS");
          peakFirst = StatusKb("VmHWM");
        }
        if (trip == 9) peakTenth = StatusKb("VmHWM");
      }
    }
    state.counters["to_map_median_ms"] = Median(toMapMs);
    state.counters["to_map_max_ms"] = *std::max_element(toMapMs.begin(), toMapMs.end());
    state.counters["to_map_frames"] = Median(toMapFrames);
    state.counters["to_game_median_ms"] = Median(toGameMs);
    state.counters["to_game_max_ms"] = *std::max_element(toGameMs.begin(), toGameMs.end());
    state.counters["to_game_frames"] = Median(toGameFrames);
    state.counters["rss_after_1st_kb"] = rssFirst;
    state.counters["rss_after_20th_kb"] = StatusKb("VmRSS");
    state.counters["peak_after_1st_kb"] = peakFirst;
    state.counters["peak_after_10th_kb"] = peakTenth;
    state.counters["peak_after_20th_kb"] = StatusKb("VmHWM");
  }
  engine::Debug::SetEcho(true);
}
BENCHMARK(BM_GameMapRoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
