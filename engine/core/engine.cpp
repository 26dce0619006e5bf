// The engine: its start and end, the subsystems, the frame loop and random numbers. Scenes,
// objects' lifecycle and the scheduler of calls and routines live in scenes.cpp, lifecycle.cpp
// and scheduler.cpp.
#include "engine/core/engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/store.h"
#include "engine/core/trace.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

struct StartupHook {
  StartupTime when;
  std::string name;
  std::function<void()> fn;
};
// Built on first use, so a hook registered during static initialisation finds a constructed vector
// whatever the order of the translation units.
std::vector<StartupHook>& StartupHooks() {
  static std::vector<StartupHook> hooks;
  return hooks;
}

void RunHooks(StartupTime when) {
  for (const StartupHook& hook : StartupHooks())
    if (hook.when == when) hook.fn();
}

// Every write to the store becomes a "store" line of the trace.
void TraceStoreWrites(KeyValueStore& store) {
  store.SetWriteObserver([](std::string_view key, const StoreValue* value) {
    if (!Trace::Enabled()) return;
    // A null value pointer is traced as a JSON null; otherwise kind tells which member holds the
    // value.
    nlohmann::json v = nullptr;
    if (value) {
      switch (value->kind) {
        case StoreValue::Kind::Int: v = value->i; break;
        case StoreValue::Kind::Float: v = value->f; break;
        case StoreValue::Kind::String: v = value->s; break;
      }
    }
    Trace::Write("store", {{"key", key}, {"value", v}});
  });
}


// The largest frame step the simulation takes, so a stall does not explode the physics.
constexpr double kMaxFrameDelta = 1.0 / 3.0;
// Bounds the catch-up work of one frame; Frame trims the time left over when this limit is
// reached.
constexpr int kMaxPhysicsStepsPerFrame = 8;
}  // namespace

// Leaving the list here keeps the frame loops from calling a destroyed subsystem. With no engine
// running there is no list to leave.
Subsystem::~Subsystem() {
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
}

void RegisterStartupHook(StartupTime when, std::string name, std::function<void()> hook) {
  StartupHooks().push_back({when, std::move(name), std::move(hook)});
}

// ---- Engine -----------------------------------------------------------------------------------

Engine::Engine(EngineOptions options)
    : headless_(options.headless),
      repeatableLoads_(options.repeatableLoads),
      virtualFrame_(options.virtualFrameSeconds),
      store_(std::move(options.store)),
      dataDir_(std::move(options.dataDir)),
      contentDir_(options.contentDir.empty() ? std::filesystem::path(JUNCTION_CONTENT_DIR)
                                             : std::move(options.contentDir)),
      activeOwned_(std::make_unique<Scene>(-1, "Untitled")),
      active_(activeOwned_.get()),
      rng_(options.seed) {
  if (g_current) throw std::logic_error("only one engine may run at a time");
  if (!store_) store_ = std::make_unique<MemoryStore>();
  TraceStoreWrites(*store_);
  g_current = this;
  MainThread::Attach();
}

// g_current is cleared last, so OnDisable and OnDestroy callbacks can still reach the engine
// through Current(). UnloadScene stops the routines owned by components; the loop after it frees
// those that remain, such as routines started without an owner.
Engine::~Engine() {
  // Tear the scenes down with their lifecycle so that components unhook from shared state.
  UnloadScene(*active_);
  UnloadScene(persistent_);
  for (auto& [id, entry] : routines_)
    if (entry.handle) entry.handle.destroy();
  routines_.clear();
  MainThread::Detach();
  g_current = nullptr;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}
Engine* Engine::TryCurrent() { return g_current; }

void Engine::ReplaceStore(std::unique_ptr<KeyValueStore> store) {
  // A null store is ignored, so store_ keeps pointing at a usable one. The write observer sits on
  // the store object and has to be installed again on the replacement.
  if (!store) return;
  store_ = std::move(store);
  TraceStoreWrites(*store_);
}

void Engine::AddSubsystem(Subsystem* system) { subsystems_.push_back(system); }
void Engine::RemoveSubsystem(Subsystem* system) {
  subsystems_.erase(std::remove(subsystems_.begin(), subsystems_.end(), system), subsystems_.end());
}

// ---- start-up ---------------------------------------------------------------------------------

void Engine::Boot(int firstScene) {
  if (!sceneBuilders_.count(firstScene)) throw std::runtime_error("no scene with build index " + std::to_string(firstScene));
  RunHooks(StartupTime::BeforeFirstScene);
  // Bad content of the first scene stops the start: there is no scene to stay in.
  if (const auto& prepare = sceneBuilders_.at(firstScene).prepare) prepare();
  BuildScene(firstScene);
  booted_ = true;
  RunHooks(StartupTime::AfterFirstSceneLoad);
}

// ---- frame ------------------------------------------------------------------------------------

// Runs `fn` on every started, enabled component of a phase list. The list may grow while it runs
// (an Update creating objects): those wait for their Start.
template <class F>
void Engine::ForEachLive(const std::vector<Component*>& list, F&& fn) {
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (c && c->started_ && c->enabledState_ && !c->destroyed_) fn(*c);
  }
}

void Engine::SetPaused(bool paused, PauseReason reason) {
  const bool before = Paused();
  const auto bit = static_cast<uint8_t>(reason);
  pauseReasons_ = paused ? static_cast<uint8_t>(pauseReasons_ | bit) : static_cast<uint8_t>(pauseReasons_ & ~bit);
  if (Paused() == before) return;
  const std::vector<Component*> snapshot = all_;
  for (Component* c : snapshot)
    if (c && !c->destroyed_ && c->enabledState_) c->OnApplicationPause(paused);
}

void Engine::Frame(double realDelta) { FrameOfLength(headless_ ? virtualFrame_ : realDelta); }

void Engine::FrameOfLength(double seconds) {
  ++frame_;
  const double step = std::max(0.0, seconds);
  realTime_ += step;
  unscaledDelta_ = static_cast<float>(step);
  // A paused application's clock stands still; real time runs on.
  const double scaled = Paused() ? 0.0 : std::min(step, kMaxFrameDelta) * timeScale_;
  delta_ = static_cast<float>(scaled);
  time_ += scaled;

  // Input, and what other threads handed to the main thread (SDK callbacks).
  input_.BeginFrame();
  for (Subsystem* s : subsystems_) s->ProcessInput();
  if (Paused()) {
    PausedFrame();
    return;
  }
  MainThread::RunPosted();

  // Physics steps that have come due. Whatever was created since the last frame, or by an earlier
  // step or its FixedUpdate, starts before the step reaches it: no contact meets a component
  // whose Start has not yet looked up its layers and references.
  fixedAccumulator_ += scaled;
  int steps = 0;
  while (fixedAccumulator_ + 1e-9 >= fixedDelta_ && steps < kMaxPhysicsStepsPerFrame) {
    RunPendingStarts();
    inFixedStep_ = true;
    ForEachLive(fixedList_, [](Component& c) { c.FixedUpdate(); });
    inFixedStep_ = false;
    RunPendingStarts();
    inFixedStep_ = true;
    for (Subsystem* s : subsystems_) s->PhysicsStep(fixedDelta_);
    inFixedStep_ = false;
    fixedAccumulator_ -= fixedDelta_;
    ++steps;
  }
  if (steps == kMaxPhysicsStepsPerFrame) fixedAccumulator_ = std::min(fixedAccumulator_, static_cast<double>(fixedDelta_));

  // Those the physics steps created, and all of them in a frame without a step, before Update.
  RunPendingStarts();
  ForEachLive(updateList_, [](Component& c) { c.Update(); });
  RunInvocations();
  RunRoutines(false);
  for (Subsystem* s : subsystems_) s->AfterUpdate(delta_);
  ForEachLive(lateList_, [](Component& c) { c.LateUpdate(); });
  for (Subsystem* s : subsystems_) s->Render();
  ProcessEndOfFrame();
}

void Engine::RunFrames(int count) {
  for (int i = 0; i < count && !quitRequested_; ++i) Frame();
}

// While paused only what covers the application runs; the rest waits, its work posted from other
// threads included, and the screen is drawn.
void Engine::PausedFrame() {
  RunPendingStarts();
  ForEachLive(updateList_, [](Component& c) {
    if (c.UpdatesWhilePaused()) c.Update();
  });
  for (Subsystem* s : subsystems_) s->Render();
  ProcessEndOfFrame();
}

void Engine::ProcessEndOfFrame() {
  if (!Paused()) RunRoutines(true);
  for (Subsystem* s : subsystems_) s->EndOfFrame();

  // Deferred destroys: components first, then objects whose time has come.
  if (!componentDestroyQueue_.empty()) {
    std::vector<Component*> queue;
    queue.swap(componentDestroyQueue_);
    for (Component* c : queue) {
      if (c->destroyed_) continue;
      Disable(*c);
      DestroyComponent(*c);
      listsDirty_ = true;
      componentsToFree_.emplace_back(c->gameObject_);
    }
  }
  // Delayed destroys that have come due join this frame's destroys.
  for (size_t i = 0; i < delayedDestroys_.size();) {
    GameObject* go = delayedDestroys_[i].first.Get();
    if (!go || go->IsDoomed() || time_ + 1e-9 >= delayedDestroys_[i].second) {
      if (go) Destroy(go);
      delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  // OnDestroy may destroy more objects: drain the queue until it stays empty.
  bool freed = false;
  for (size_t i = 0; i < destroyQueue_.size(); ++i) {
    if (GameObject* go = destroyQueue_[i].Get()) {
      DestroyNow(*go);
      freed = true;
    }
  }
  destroyQueue_.clear();
  CompactLists();
  if (freed) {
    for (Scene* scene : {active_, &persistent_}) {
      auto& objs = scene->objects_;
      objs.erase(std::remove_if(objs.begin(), objs.end(), [](auto& go) { return go->doomed_; }), objs.end());
    }
  }
  // Components destroyed on their own leave their object's list.
  if (!componentsToFree_.empty()) {
    for (Ref<GameObject>& owner : componentsToFree_)
      if (GameObject* go = owner.Get()) {
        auto& cs = go->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](auto& c) { return c->destroyed_; }), cs.end());
      }
    componentsToFree_.clear();
  }

  if (pendingScene_ >= 0) {
    const int next = pendingScene_;
    pendingScene_ = -1;
    if (PrepareScene(next)) SwitchScene(next);
  } else {
    // One switch per frame: an asynchronous load whose content is ready switches like a plain load.
    AdvanceAsyncLoads();
  }
}

// ---- random -----------------------------------------------------------------------------------

int Engine::RandomRange(int minInclusive, int maxExclusive) {
  // An empty or reversed range returns without a draw, so the random sequence does not advance.
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting because the difference of two ints may not fit an int. With a span
  // of 10, r = 2^31 gives 5 and the largest r, 2^32 - 1, gives 9, so maxExclusive is not reached.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Multiply-shift keeps the draw uniform enough and identical on every platform.
  const uint64_t r = rng_() >> 32;
  return minInclusive + static_cast<int>((r * span) >> 32);
}

float Engine::RandomRange(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * RandomValue();
}

float Engine::RandomValue() {
  // 24 random bits over 2^24 - 1, so both 0 and 1 can come up.
  return static_cast<float>(rng_() >> 40) / static_cast<float>((1u << 24) - 1);
}

}  // namespace engine
