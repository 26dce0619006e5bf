// The rendered frame of the busiest level at 1080 × 1920 on whatever GL the machine has
// (Mesa's software renderer here), with draw calls and triangles per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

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
    engine.RunFrames(180);  // the level is built and its first traffic is on the road
    for (auto _ : state) {
      engine.Frame();
      window->Present(engine);
    }
    state.counters["draw_calls"] = renderer.LastFrame().drawCalls;
    state.counters["triangles"] = renderer.LastFrame().triangles;
    engine.RemoveSubsystem(&renderer);
  }
  engine::Debug::SetEcho(true);
}
BENCHMARK(BM_RenderedFrameBusiestLevel)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
