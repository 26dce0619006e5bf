// The headless game: frames per second of real time on the busiest level, the cost of one level
// preparation (clearing the old piece and building the next), and an hour left at the prompt.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "content/scenes/scenes.h"
#include "tools/autoplay.h"
#include "engine/app/engine_kit.h"
#include "engine/physics/physics.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelData.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "tools/autoplay.h"

namespace {

struct HeadlessGame {
  explicit HeadlessGame(int level) {
    engine::Debug::SetEcho(false);
    engine.Store().SetInt("Level", level);
    content::RegisterScenes(engine);
    engine.Boot(1);
  }
  ~HeadlessGame() { engine::Debug::SetEcho(true); }
  engine::EngineKit kit{{}, {.audio = false}};
  engine::Engine& engine = kit.GetEngine();
  engine::UISystem& ui = kit.UI();
};

// A thumb that keeps the level going cheaply: it switches the light every 1.2 s and taps
// whatever result screen comes up, so the traffic, the queue and the crossings stay live.
class Metronome : public engine::Subsystem {
 public:
  void EndOfFrame() override {
    engine::Engine& engine = engine::Engine::Current();
    if (++frame_ % 72 != 0) return;
    for (const char* name : {"NextButton", "retryButton", "UI_TapToPlay", "PlayArea"}) {
      engine::GameObject* go = engine.Find(name);
      auto centre = go ? engine::UISystem::Current()->CenterOf(*go) : std::nullopt;
      if (!centre) continue;
      engine.GetInput().PushTap(*centre);
      return;
    }
  }

 private:
  uint64_t frame_ = 0;
};

// Level 30: three computer lanes, the most cars to cross, the shortest phases.
void BM_BusiestLevelFrame(benchmark::State& state) {
  HeadlessGame game(29);
  Metronome thumb;
  game.engine.AddSubsystem(&thumb);
  game.engine.RunFrames(120);
  for (auto _ : state) game.engine.Frame();
  game.engine.RemoveSubsystem(&thumb);
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusiestLevelFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same level played by the bot, whose look at the scene every frame is part of the cost.
void BM_BusiestLevelFrameWithBot(benchmark::State& state) {
  HeadlessGame game(29);
  content::Autoplay bot(1000000, nullptr);  // its table would break up the benchmark's rows
  game.engine.AddSubsystem(&bot);
  game.engine.RunFrames(120);
  for (auto _ : state) game.engine.Frame();
  game.engine.RemoveSubsystem(&bot);
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusiestLevelFrameWithBot)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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

// The same, going on to another level each time (levels 29 and 30 by turns): nothing of the
// level before can be kept.
void BM_NextLevelPreparation(benchmark::State& state) {
  HeadlessGame game(29);
  game.engine.RunFrames(10);
  auto* bus = game::EventManager::Instance();
  game::LevelData* data = game::GameManager::Instance()->datas.Get();
  for (auto _ : state) {
    data->LevelNumber = data->LevelNumber == 29 ? 28 : 29;
    bus->PrepareLevel();
    game.engine.Frame();
  }
}
BENCHMARK(BM_NextLevelPreparation)->Unit(benchmark::kMicrosecond);

// Level 20 left at its tap-to-play prompt for an hour of game time: the microseconds a frame
// takes in the first minute and in the last. A wait that piles up traffic shows as a last
// minute dearer than the first.
void BM_IdleAtThePromptForAnHour(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kFramesPerMinute = 60 * 60;
  constexpr int kMinutes = 60;
  double firstMinute = 0, lastMinute = 0;
  for (auto _ : state) {
    HeadlessGame game(19);
    const Clock::time_point started = Clock::now();
    for (int minute = 0; minute < kMinutes; ++minute) {
      const Clock::time_point from = Clock::now();
      game.engine.RunFrames(kFramesPerMinute);
      const double micros = std::chrono::duration<double, std::micro>(Clock::now() - from).count() / kFramesPerMinute;
      if (minute == 0) firstMinute = micros;
      if (minute == kMinutes - 1) lastMinute = micros;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
  }
  state.counters["first_minute_us_per_frame"] = firstMinute;
  state.counters["last_minute_us_per_frame"] = lastMinute;
}
BENCHMARK(BM_IdleAtThePromptForAnHour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
