// The headless game: frames per second of real time on the busiest level, and the cost of
// one level preparation (clearing the old piece and building the next).
#include <benchmark/benchmark.h>

#include "content/autoplay.h"
#include "content/scenes.h"
#include "engine/physics/physics.h"
#include "game/flow/EventManager.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace {

struct HeadlessGame {
  explicit HeadlessGame(int level) {
    engine::Debug::SetEcho(false);
    engine.Store().SetInt("Level", level);
    engine.AddSubsystem(&ui);
    engine.AddSubsystem(&physics);
    engine.AddSubsystem(&tweens);
    content::RegisterScenes(engine);
    engine.Boot(1);
  }
  ~HeadlessGame() { engine::Debug::SetEcho(true); }
  engine::Engine engine;
  engine::UISystem ui;
  engine::PhysicsWorld physics;
  engine::TweenManager tweens;
};

// Level 30: three computer lanes, the most cars to cross, the shortest phases. The bot plays it,
// so the traffic, the queue and the crossings are all live while frames are counted.
void BM_BusiestLevelFrame(benchmark::State& state) {
  HeadlessGame game(29);
  content::Autoplay bot(1000000, stderr);
  game.engine.AddSubsystem(&bot);
  game.engine.RunFrames(120);
  for (auto _ : state) game.engine.Frame();
  game.engine.RemoveSubsystem(&bot);
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusiestLevelFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// One preparation: the bus raise that clears the previous piece and builds the next, plus the
// end of the frame that destroys the old one.
void BM_LevelPreparation(benchmark::State& state) {
  HeadlessGame game(29);
  game.engine.RunFrames(10);
  auto* bus = game::EventManager::Instance();
  for (auto _ : state) {
    bus->PrepareLevel();
    game.engine.Frame();
  }
}
BENCHMARK(BM_LevelPreparation)->Unit(benchmark::kMicrosecond);

}  // namespace
