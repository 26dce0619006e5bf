// The rendered frame of the busiest level at 1080 × 1920, under its tap-to-play prompt, in play,
// under the fail screen, under the new-car panel with a complete car and with the car shop open,
// on whatever GL the machine has (Mesa's software renderer here), with draw calls and
// triangles per frame, and the model pictures drawn while it was timed (each is drawn once, so
// none are expected).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "content/scenes.h"
#include "engine/app/window.h"
#include "engine/physics/physics.h"
#include "engine/render/renderer.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace {

void BM_RenderedFrameBusiestLevel(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  engine::Debug::SetEcho(false);
  std::string error;
  auto window = engine::Window::Open(1080, 1920, "", &error);
  if (!window) {
    state.SkipWithError(("no window: " + error).c_str());
    return;
  }
  {
    engine::EngineOptions options;
    options.headless = true;  // the virtual clock: every frame is 1/60 s of game time
    engine::Engine engine(std::move(options));
    engine.Store().SetInt("Level", 29);
    engine.Store().SetFloat("SliderFval", 0.75f);  // the next win completes a car
    engine::UISystem ui;
    engine::PhysicsWorld physics;
    engine::TweenManager tweens;
    engine::Renderer renderer(*window);
    engine.AddSubsystem(&ui);
    engine.AddSubsystem(&physics);
    engine.AddSubsystem(&tweens);
    engine.AddSubsystem(&renderer);
    content::RegisterScenes(engine);
    engine.Boot(1);
    // The level is built and its first traffic is on the road; each frame is presented, so no
    // backlog of unrasterised frames is left for the timed ones. In play, the prompt has been
    // tapped away and the own cars queue at the red light while the computer traffic crosses.
    // The fail screen is timed with its offer and RETRY up; the new-car panel once CLAIM is up.
    const int shown = static_cast<int>(state.range(0));
    const bool inPlay = shown >= 1 && shown <= 3;
    const engine::Key ending = shown == 2 ? engine::Key::L : engine::Key::W;
    const int warmUp = shown == 3 ? 420 : shown == 2 ? 300 : 180;
    const bool shop = shown == 4;
    for (int i = 0; i < warmUp; ++i) {
      if (i == 30 && inPlay)
        if (engine::GameObject* prompt = engine.Find("UI_TapToPlay"))
          if (auto centre = ui.CenterOf(*prompt)) engine.GetInput().PushTap(*centre);
      if (i == 60 && inPlay && shown >= 2) engine.GetInput().Push({engine::InputEvent::Type::KeyDown, ending, {}, 0});
      if (i == 61 && inPlay && shown >= 2) engine.GetInput().Push({engine::InputEvent::Type::KeyUp, ending, {}, 0});
      if (i == 90 && shop)
        if (engine::GameObject* button = engine.Find("storeObject"))
          if (auto centre = ui.CenterOf(*button)) engine.GetInput().PushTap(*centre);
      engine.Frame();
      window->Present(engine);
    }
    const char* labels[] = {"tap-to-play prompt", "in play", "fail screen", "new-car panel", "car shop"};
    state.SetLabel(labels[shown]);
    std::vector<double> frameMs;
    int pictures = 0;
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      engine.Frame();
      window->Present(engine);
      frameMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      pictures += renderer.LastFrame().picturesRendered;
    }
    std::nth_element(frameMs.begin(), frameMs.begin() + static_cast<long>(frameMs.size() / 2), frameMs.end());
    state.counters["median_ms"] = frameMs.empty() ? 0 : frameMs[frameMs.size() / 2];
    state.counters["draw_calls"] = renderer.LastFrame().drawCalls;
    state.counters["triangles"] = renderer.LastFrame().triangles;
    state.counters["pictures_rendered"] = pictures;
    engine.RemoveSubsystem(&renderer);
  }
  engine::Debug::SetEcho(true);
}
BENCHMARK(BM_RenderedFrameBusiestLevel)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
