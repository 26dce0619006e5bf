// The engine's frame: many components that move their objects every frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/engine.h"

namespace {

class Mover : public engine::Component {
 public:
  float phase = 0;
  void Update() override {
    phase += engine::Time::DeltaTime();
    GetTransform().SetLocalPosition({std::sin(phase), 0, std::cos(phase)});
  }
};

// One frame with N moving components (frame cost per 1,000 components at N = 1000).
void BM_FrameWithMovingComponents(benchmark::State& state) {
  engine::Engine engine;
  for (int i = 0; i < state.range(0); ++i) {
    auto* mover = engine.CreateObject("Mover")->AddComponent<Mover>();
    mover->phase = static_cast<float>(i);
  }
  engine.Frame();
  for (auto _ : state) engine.Frame();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithMovingComponents)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
