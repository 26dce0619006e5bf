// The rendered frame at 1080 × 1920 on whatever GL the machine has (Mesa's software renderer
// here): the busiest level under its tap-to-play prompt, in play, under the fail screen, under
// the new-car panel with a complete car and with the car shop open, and the world map without
// and with the rating prompt; beside them two probes that set the scale, one that only clears and
// presents (the floor of any frame) and one that clears, draws one cheap shaded, depth-tested
// layer over the whole screen and presents (the least a 3D picture covering the screen can cost).
//
// Every row prints its median frame (`median_ms`) and that frame in layers (`layers`): its
// median over the median of the one-layer probe, timed in the same window just before and just
// after the row, so that a machine loaded by other work moves both alike. Draw calls, triangles
// and the model pictures drawn while timed (each is drawn once, so none are expected) go beside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bench/probe_layer.h"
#include "content/scenes/scenes.h"
#include "engine/app/engine_kit.h"
#include "engine/app/window.h"
#include "engine/physics/physics.h"
#include "engine/render/gpu.h"
#include "engine/render/renderer.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "sdk/stand_ins.h"

namespace {

using bench::Probe;

constexpr int kWidth = 1080, kHeight = 1920;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

std::unique_ptr<engine::Window> OpenWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  auto window = engine::Window::Open(kWidth, kHeight, "", &error);
  if (!window) state.SkipWithError(("no window: " + error).c_str());
  return window;
}

// The one-layer probe timed beside a row: its median over the frames before and after.
struct LayerScale {
  std::vector<double> probeMs;
  void Take(Probe& probe, engine::Window& window, const engine::Engine& engine) {
    constexpr int kFrames = 40;
    const double ms = probe.MedianMs(window, engine, 1, kFrames);
    probeMs.push_back(ms);
  }
  void Report(benchmark::State& state, double rowMs) const {
    const double layer = Median(probeMs);
    state.counters["median_ms"] = rowMs;
    state.counters["layer_ms"] = layer;
    state.counters["layers"] = layer > 0 ? rowMs / layer : 0;
  }
};

// Clears and presents (`layers` 0), or draws that many probe layers between.
void BM_ProbeFrame(benchmark::State& state) {
  auto window = OpenWindow(state);
  if (!window) return;
  engine::Debug::SetEcho(false);
  {
    engine::EngineOptions options;
    options.headless = true;
    engine::Engine engine(std::move(options));
    const int layers = static_cast<int>(state.range(0));
    Probe probe;
    LayerScale scale;
    probe.MedianMs(*window, engine, layers, 30);  // warm up the driver's code for it
    scale.Take(probe, *window, engine);
    std::vector<double> frameMs;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      probe.Frame(*window, engine, layers);
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    scale.Take(probe, *window, engine);
    state.SetLabel(layers == 0 ? "clear and present" : layers == 1 ? "one layer" : "layers");
    scale.Report(state, Median(frameMs));
  }
  engine::Debug::SetEcho(true);
}
BENCHMARK(BM_ProbeFrame)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Times the game's frames (input, update, render, present) once `warmUp` has brought the scene
// to the picture timed; `input` is given each warm-up frame's number to act on.
// `services` installs the store services' local stand-ins (the rating prompt among them).
template <class Input>
void TimeGameFrames(benchmark::State& state, int scene, int warmUp, const char* label, Input&& input,
                    bool services = false) {
  auto window = OpenWindow(state);
  if (!window) return;
  engine::Debug::SetEcho(false);
  {
    engine::EngineOptions options;
    options.headless = true;  // the virtual clock: every frame is 1/60 s of game time
    engine::EngineKit kit(std::move(options), {.audio = false, .window = window.get()});
    engine::Engine& engine = kit.GetEngine();
    engine::UISystem& ui = kit.UI();
    engine::Renderer& renderer = *kit.GetRenderer();
    engine.Store().SetInt("Level", 29);
    engine.Store().SetFloat("SliderFval", 0.75f);  // the next win completes a car
    content::RegisterScenes(engine);
    if (services) sdk::InstallStandIns(engine);
    engine.Boot(scene);
    // Each frame is presented, so no backlog of unrasterised frames is left for the timed ones.
    for (int i = 0; i < warmUp; ++i) {
      input(engine, ui, i);
      engine.Frame();
      window->Present(engine);
    }
    Probe probe;
    LayerScale scale;
    scale.Take(probe, *window, engine);
    state.SetLabel(label);
    std::vector<double> frameMs;
    int pictures = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      engine.Frame();
      window->Present(engine);
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      pictures += renderer.LastFrame().picturesRendered;
    }
    const engine::RenderStats last = renderer.LastFrame();
    scale.Take(probe, *window, engine);
    scale.Report(state, Median(frameMs));
    state.counters["draw_calls"] = last.drawCalls;
    state.counters["triangles"] = static_cast<double>(last.triangles);
    state.counters["shapes"] = last.shapes;
    state.counters["pictures_rendered"] = pictures;
  }
  engine::Debug::SetEcho(true);
}

void Tap(engine::Engine& engine, engine::UISystem& ui, const char* name) {
  if (engine::GameObject* object = engine.Find(name))
    if (auto centre = ui.CenterOf(*object)) engine.GetInput().PushTap(*centre);
}

// The level is built and its first traffic is on the road. In play, the prompt has been tapped
// away and the own cars queue at the red light while the computer traffic crosses. The fail
// screen is timed with its offer and RETRY up; the new-car panel once CLAIM is up.
void BM_RenderedFrameBusiestLevel(benchmark::State& state) {
  const int shown = static_cast<int>(state.range(0));
  const bool inPlay = shown >= 1 && shown <= 3;
  const engine::Key ending = shown == 2 ? engine::Key::L : engine::Key::W;
  const int warmUp = shown == 3 ? 420 : shown == 2 ? 300 : 180;
  const bool shop = shown == 4;
  const char* labels[] = {"tap-to-play prompt", "in play", "fail screen", "new-car panel", "car shop"};
  TimeGameFrames(state, 1, warmUp, labels[shown], [&](engine::Engine& engine, engine::UISystem& ui, int i) {
    if (i == 30 && inPlay) Tap(engine, ui, "UI_TapToPlay");
    if (i == 60 && inPlay && shown >= 2) engine.GetInput().Push({engine::InputEvent::Type::KeyDown, ending, {}, 0});
    if (i == 61 && inPlay && shown >= 2) engine.GetInput().Push({engine::InputEvent::Type::KeyUp, ending, {}, 0});
    if (i == 90 && shop) Tap(engine, ui, "storeObject");
  });
}
BENCHMARK(BM_RenderedFrameBusiestLevel)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The world map once the car has driven to the saved level's stop and parked: alone, and with
// the store's rating prompt up (it asks a second after the map opens), so that the map's own
// share shows apart from the prompt's.
void BM_RenderedFrameMap(benchmark::State& state) {
  const bool prompt = state.range(0) == 1;
  TimeGameFrames(
      state, 2, 240, prompt ? "world map, rating prompt up" : "world map", [](engine::Engine&, engine::UISystem&, int) {},
      prompt);
}
BENCHMARK(BM_RenderedFrameMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
