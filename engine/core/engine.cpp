#include "engine/core/engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/render_settings.h"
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

// A build without threads (the browser's, built without them) prepares a scene's content in the
// frame of the switch: a worker there never starts, and a load waiting on it would wait for ever.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWorkerThreads = false;
#else
constexpr bool kWorkerThreads = true;
#endif

// The largest frame step the simulation takes, so a stall does not explode the physics.
constexpr double kMaxFrameDelta = 1.0 / 3.0;
constexpr int kMaxPhysicsStepsPerFrame = 8;
}  // namespace

Subsystem::~Subsystem() {
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
}

void RegisterStartupHook(StartupTime when, std::string name, std::function<void()> hook) {
  StartupHooks().push_back({when, std::move(name), std::move(hook)});
}

// ---- Scene ------------------------------------------------------------------------------------

Scene::~Scene() = default;

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject* go = objects_.back().get();
  if (parent) go->GetTransform().SetParent(parent, false);
  return go;
}

GameObject* Scene::Find(std::string_view name, bool includeInactive) const {
  for (auto& go : objects_)
    if (go->Name() == name && !go->IsDoomed() && (includeInactive || go->ActiveInHierarchy())) return go.get();
  return nullptr;
}

std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> roots;
  for (auto& go : objects_)
    if (!go->GetTransform().Parent()) roots.push_back(go.get());
  return roots;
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
  if (!store) return;
  store_ = std::move(store);
  TraceStoreWrites(*store_);
}

void Engine::AddSubsystem(Subsystem* system) { subsystems_.push_back(system); }
void Engine::RemoveSubsystem(Subsystem* system) {
  subsystems_.erase(std::remove(subsystems_.begin(), subsystems_.end(), system), subsystems_.end());
}

// ---- scenes -----------------------------------------------------------------------------------

void Engine::RegisterScene(int buildIndex, std::string name, std::function<void(Scene&)> build,
                           std::function<void()> prepare) {
  sceneBuilders_[buildIndex] = {std::move(name), std::move(build), std::move(prepare)};
}

std::vector<std::pair<int, std::string>> Engine::SceneList() const {
  std::vector<std::pair<int, std::string>> list;
  for (const auto& [index, entry] : sceneBuilders_) list.emplace_back(index, entry.name);
  return list;
}

int Engine::SceneIndexByName(std::string_view name) const {
  for (auto& [index, entry] : sceneBuilders_)
    if (entry.name == name) return index;
  return -1;
}

void Engine::Boot(int firstScene) {
  if (!sceneBuilders_.count(firstScene)) throw std::runtime_error("no scene with build index " + std::to_string(firstScene));
  RunHooks(StartupTime::BeforeFirstScene);
  // Bad content of the first scene stops the start: there is no scene to stay in.
  if (const auto& prepare = sceneBuilders_.at(firstScene).prepare) prepare();
  BuildScene(firstScene);
  booted_ = true;
  RunHooks(StartupTime::AfterFirstSceneLoad);
}

void Engine::LoadScene(int buildIndex) {
  if (!sceneBuilders_.count(buildIndex)) {
    Debug::LogError(Format("Scene with build index {0} could not be loaded: it is not in the build", buildIndex));
    return;
  }
  pendingScene_ = buildIndex;
}

bool Engine::LoadScene(std::string_view name) {
  const int index = SceneIndexByName(name);
  if (index < 0) {
    Debug::LogError(Format("Scene '{0}' could not be loaded: it is not in the build", name));
    return false;
  }
  LoadScene(index);
  return true;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(int buildIndex) {
  auto op = std::make_shared<AsyncOperation>();
  if (!sceneBuilders_.count(buildIndex)) {
    Debug::LogError(Format("Scene with build index {0} could not be loaded: it is not in the build", buildIndex));
    op->done_ = true;
    return op;
  }
  op->sceneIndex = buildIndex;
  op->requestedFrame = frame_;
  if (const std::function<void()>& prepare = sceneBuilders_.at(buildIndex).prepare) {
    if constexpr (!kWorkerThreads) {
      op->preparation = std::async(std::launch::deferred, prepare);
    } else {
      try {
        op->preparation = std::async(std::launch::async, prepare);
      } catch (const std::system_error&) {
        // No thread to be had just now: the content is prepared at the switch.
        op->preparation = std::async(std::launch::deferred, prepare);
      }
    }
  }
  asyncLoads_.push_back(op);
  return op;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
  const int index = SceneIndexByName(name);
  if (index < 0) {
    Debug::LogError(Format("Scene '{0}' could not be loaded: it is not in the build", name));
    auto op = std::make_shared<AsyncOperation>();
    op->done_ = true;
    return op;
  }
  return LoadSceneAsync(index);
}

void Engine::BuildScene(int index) {
  const SceneEntry& entry = sceneBuilders_.at(index);
  activeOwned_ = std::make_unique<Scene>(index, entry.name);
  active_ = activeOwned_.get();
  RenderSettings::Reset();
  Trace::Write("scene", {{"index", index}, {"name", entry.name}});
  BeginBatch();
  entry.build(*active_);
  EndBatch();
}

bool Engine::PrepareScene(int index) {
  const SceneEntry& entry = sceneBuilders_.at(index);
  if (!entry.prepare) return true;
  try {
    entry.prepare();
    return true;
  } catch (const std::exception& e) {
    Debug::LogError(Format("Scene '{0}' could not be loaded: {1}", entry.name, e.what()));
    return false;
  }
}

void Engine::SwitchScene(int index) {
  // Scheduled calls of the leaving scene go with it.
  invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(),
                                    [this](auto& i) { return !i.target.Get() || &i.target->GetGameObject().GetScene() == active_; }),
                     invocations_.end());
  UnloadScene(*active_);
  BuildScene(index);
}

void Engine::AdvanceAsyncLoads() {
  for (auto it = asyncLoads_.begin(); it != asyncLoads_.end();) {
    AsyncOperation& op = **it;
    // The frame of the request is drawn as it is; the switch comes at a later frame's end.
    if (frame_ <= op.requestedFrame) {
      ++it;
      continue;
    }
    if (op.preparation.valid()) {
      // A window keeps drawing while the worker prepares; a headless run waits, to stay repeatable.
      if (!headless_ && !repeatableLoads_ && op.preparation.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
        ++it;
        continue;
      }
      try {
        op.preparation.get();
      } catch (const std::exception& e) {
        Debug::LogError(Format("Scene '{0}' could not be loaded: {1}", sceneBuilders_.at(op.sceneIndex).name, e.what()));
        op.done_ = true;
        it = asyncLoads_.erase(it);
        continue;
      }
    }
    op.progress_ = 0.9f;
    if (!op.allowSceneActivation) {
      ++it;
      continue;
    }
    std::shared_ptr<AsyncOperation> finished = *it;
    asyncLoads_.erase(it);
    SwitchScene(finished->sceneIndex);
    finished->progress_ = 1;
    finished->done_ = true;
    if (finished->completed) finished->completed();
    return;
  }
}

void Engine::UnloadScene(Scene& scene) {
  for (Subsystem* s : subsystems_) s->SceneUnloading(scene);
  // Disable everything first, then destroy, as a scene teardown does.
  for (auto& go : scene.objects_) {
    for (auto& c : go->components_) {
      if (c->enabledState_) {
        c->enabledState_ = false;
        c->OnDisable();
      }
    }
  }
  for (auto& go : scene.objects_) {
    go->doomed_ = true;
    for (auto& c : go->components_) {
      StopRoutinesOf(c.get());
      if (!c->destroyed_) {
        c->destroyed_ = true;
        if (c->awoken_) c->OnDestroy();
      }
    }
  }
  listsDirty_ = true;
  CompactLists();
  for (auto& go : scene.objects_) go->transform_.children_.clear();
  scene.objects_.clear();
}

void Engine::DontDestroyOnLoad(GameObject& root) {
  Transform* top = &root.GetTransform();
  while (top->Parent()) top = top->Parent();
  Scene& from = top->GetGameObject().GetScene();
  if (&from == &persistent_) return;
  // Move the whole hierarchy's ownership into the persistent scene.
  std::vector<GameObject*> members;
  std::function<void(Transform*)> collect = [&](Transform* t) {
    members.push_back(&t->GetGameObject());
    for (Transform* c : t->Children()) collect(c);
  };
  collect(top);
  for (GameObject* go : members) {
    auto it = std::find_if(from.objects_.begin(), from.objects_.end(), [&](auto& p) { return p.get() == go; });
    if (it == from.objects_.end()) continue;
    persistent_.objects_.push_back(std::move(*it));
    from.objects_.erase(it);
    go->scene_ = &persistent_;
  }
}

GameObject* Engine::Find(std::string_view name, bool includeInactive) const {
  if (GameObject* go = active_->Find(name, includeInactive)) return go;
  return persistent_.Find(name, includeInactive);
}

// ---- objects ----------------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
  Scene& scene = parent ? parent->GetGameObject().GetScene() : *active_;
  return scene.CreateObject(std::move(name), parent);
}

GameObject* Engine::Instantiate(const Template& prefab, Transform* parent) {
  BeginBatch();
  GameObject* root = CreateObject(prefab.Name());
  prefab.Build(*root);
  if (parent) root->GetTransform().SetParent(parent, false);
  EndBatch();
  return root;
}

GameObject* Engine::Instantiate(const Template& prefab, const Vec3& position, const Quat& rotation,
                                Transform* parent) {
  BeginBatch();
  GameObject* root = CreateObject(prefab.Name());
  prefab.Build(*root);
  if (parent) root->GetTransform().SetParent(parent, false);
  root->GetTransform().SetPositionAndRotation(position, rotation);
  EndBatch();
  return root;
}

void Engine::Destroy(GameObject* object, float delay) {
  if (!object || object->IsDoomed()) return;
  if (delay > 0) {
    delayedDestroys_.emplace_back(Ref<GameObject>(object), time_ + delay);
    return;
  }
  std::function<void(GameObject&)> doom = [&](GameObject& go) {
    go.doomed_ = true;
    for (Transform* c : go.GetTransform().Children()) doom(c->GetGameObject());
  };
  doom(*object);
  destroyQueue_.emplace_back(object);
}

void Engine::Destroy(Component* component) {
  if (!component || component->destroyed_) return;
  componentDestroyQueue_.push_back(component);
}

void Engine::DestroyNow(GameObject& object) {
  // Everything below goes with the object: disable all, then destroy all, then free.
  std::vector<GameObject*> members;
  std::function<void(GameObject&)> collect = [&](GameObject& go) {
    members.push_back(&go);
    for (Transform* c : go.GetTransform().Children()) collect(c->GetGameObject());
  };
  collect(object);
  for (GameObject* go : members) {
    go->doomed_ = true;
    for (auto& c : go->components_) {
      if (c->enabledState_) {
        c->enabledState_ = false;
        c->OnDisable();
      }
    }
  }
  for (GameObject* go : members) {
    for (auto& c : go->components_) {
      StopRoutinesOf(c.get());
      if (!c->destroyed_) {
        c->destroyed_ = true;
        if (c->awoken_) c->OnDestroy();
      }
    }
  }
  object.GetTransform().DetachFromParent();
  listsDirty_ = true;
}

void Engine::BeginBatch() { ++batchDepth_; }

void Engine::EndBatch() {
  if (--batchDepth_ > 0) return;
  std::vector<Component*> batch;
  batch.swap(batchPending_);
  for (Component* c : batch) {
    if (c->destroyed_ || c->awoken_ || !c->gameObject_->ActiveInHierarchy()) continue;
    c->awoken_ = true;
    c->Awake();
  }
  for (Component* c : batch) {
    if (c->destroyed_ || !c->awoken_ || !c->enabled_ || c->enabledState_) continue;
    if (!c->gameObject_->ActiveInHierarchy()) continue;
    c->enabledState_ = true;
    c->OnEnable();
    if (!c->started_ && !c->startQueued_) {
      c->startQueued_ = true;
      pendingStart_.push_back(c);
    }
  }
}

// ---- lifecycle --------------------------------------------------------------------------------

void Engine::OnComponentAttached(Component& c) {
  all_.push_back(&c);
  if (c.phases_ & kPhaseUpdate) updateList_.push_back(&c);
  if (c.phases_ & kPhaseFixedUpdate) fixedList_.push_back(&c);
  if (c.phases_ & kPhaseLateUpdate) lateList_.push_back(&c);
  if (batchDepth_ > 0) {
    batchPending_.push_back(&c);
    return;
  }
  if (c.gameObject_->ActiveInHierarchy()) Activate(c);
}

void Engine::Activate(Component& c) {
  if (c.destroyed_) return;
  if (batchDepth_ > 0 && !c.awoken_) return;  // the open batch wakes it
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  if (c.enabled_ && !c.enabledState_ && !c.destroyed_ && c.gameObject_->ActiveInHierarchy()) {
    c.enabledState_ = true;
    c.OnEnable();
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      pendingStart_.push_back(&c);
    }
  }
}

void Engine::Deactivate(Component& c) {
  if (c.enabledState_) {
    c.enabledState_ = false;
    c.OnDisable();
  }
  StopRoutinesOf(&c);
}

void Engine::ComponentEnabledChanged(Component& c) {
  if (c.destroyed_ || !c.awoken_ || !c.gameObject_->ActiveInHierarchy()) return;
  if (c.enabled_ && !c.enabledState_) {
    c.enabledState_ = true;
    c.OnEnable();
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      pendingStart_.push_back(&c);
    }
  } else if (!c.enabled_ && c.enabledState_) {
    c.enabledState_ = false;
    c.OnDisable();
  }
}

void Engine::RunPendingStarts() {
  // Starts may create components that want their own Start this frame too.
  std::vector<Component*> waiting;
  while (!pendingStart_.empty()) {
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
      if (Paused() && !c->UpdatesWhilePaused()) {
        waiting.push_back(c);  // starts once the application runs again
        continue;
      }
      c->startQueued_ = false;
      if (c->destroyed_ || c->started_ || !c->enabledState_) continue;
      c->started_ = true;
      c->Start();
    }
  }
  pendingStart_ = std::move(waiting);
}

template <class F>
void Engine::ForEachLive(std::vector<Component*>& list, uint8_t, F&& fn) {
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (c && c->started_ && c->enabledState_ && !c->destroyed_) fn(*c);
  }
}

void Engine::CompactLists() {
  if (!listsDirty_) return;
  auto dead = [](Component* c) { return c == nullptr || c->destroyed_; };
  for (auto* list : {&updateList_, &fixedList_, &lateList_, &all_, &pendingStart_})
    list->erase(std::remove_if(list->begin(), list->end(), dead), list->end());
  listsDirty_ = false;
}

// ---- scheduled calls --------------------------------------------------------------------------

void Engine::ScheduleInvoke(Component& c, std::string_view method, float delay, float repeat) {
  const MethodTable* table = c.InvokableMethods();
  if (!table || !table->Find(method)) {
    Debug::LogError(Format("Trying to Invoke method: {0}.{1} couldn't be called.", c.Name(), method));
    return;
  }
  invocations_.push_back({Ref<Component>(&c), std::string(method), time_ + std::max(0.0f, delay), frame_, repeat});
}

void Engine::CancelInvokes(const Component* c, std::string_view method) {
  for (Invocation& inv : invocations_)
    if (inv.target.Get() == c && (method.empty() || inv.method == method)) inv.cancelled = true;
}

bool Engine::IsInvoking(const Component* c, std::string_view method) const {
  for (const Invocation& inv : invocations_)
    if (!inv.cancelled && inv.target.Get() == c && (method.empty() || inv.method == method)) return true;
  return false;
}

void Engine::RunInvocations() {
  for (size_t i = 0; i < invocations_.size(); ++i) {
    Invocation& inv = invocations_[i];
    Component* target = inv.target.Get();
    if (inv.cancelled || !target || target->destroyed_) {
      inv.cancelled = true;
      continue;
    }
    if (frame_ <= inv.scheduledFrame || time_ + 1e-9 < inv.due) continue;
    const MethodTable::Method* method = target->InvokableMethods()->Find(inv.method);
    if (inv.repeat > 0) {
      inv.due += inv.repeat;
    } else {
      inv.cancelled = true;
    }
    (*method)(*target);  // may schedule more calls: `inv` is not touched after this
  }
  invocations_.erase(std::remove_if(invocations_.begin(), invocations_.end(), [](auto& i) { return i.cancelled; }),
                     invocations_.end());
}

// ---- routines ---------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  if (!routine.Valid()) return {};
  if (owner && (owner->destroyed_ || !owner->gameObject_->ActiveInHierarchy())) {
    Debug::LogWarning(Format("Coroutine couldn't be started because the the game object '{0}' is inactive!",
                             owner->gameObject_->Name()));
    return {};
  }
  const uint64_t id = nextRoutineId_++;
  RoutineEntry entry;
  entry.handle = routine.Release();
  entry.owner = Ref<Component>(owner);
  entry.owned = owner != nullptr;
  routines_.emplace(id, std::move(entry));
  Resume(id);
  return {id};
}

bool Engine::StartChildRoutine(Routine::Handle parent, Routine child) {
  uint64_t parentId = currentRoutine_;
  auto parentIt = routines_.find(parentId);
  if (parentIt == routines_.end() || parentIt->second.handle != parent) return false;
  const uint64_t id = nextRoutineId_++;
  RoutineEntry entry;
  entry.handle = child.Release();
  entry.owner = parentIt->second.owner;
  entry.owned = parentIt->second.owned;
  entry.parent = parentId;
  routines_.emplace(id, std::move(entry));
  parent.promise().wait = WaitState{WaitKind::Child, 0, frame_, {}, id};
  Resume(id);
  currentRoutine_ = parentId;
  if (!routines_.count(id)) {
    parent.promise().wait = {};
    return false;
  }
  return true;
}

void Engine::Resume(uint64_t id) {
  auto it = routines_.find(id);
  if (it == routines_.end() || it->second.finished) return;
  const uint64_t previous = currentRoutine_;
  currentRoutine_ = id;
  Routine::Handle h = it->second.handle;
  h.promise().wait = {};
  h.resume();
  currentRoutine_ = previous;
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      Debug::LogException(e);
    } catch (...) {
      Debug::LogError("A routine ended with an unknown failure");
    }
    h.promise().error = nullptr;
    FinishRoutine(id);
    return;
  }
  it = routines_.find(id);
  if (it == routines_.end()) return;
  if (h.done() || it->second.finished) FinishRoutine(id);
}

void Engine::FinishRoutine(uint64_t id) {
  auto it = routines_.find(id);
  if (it == routines_.end()) return;
  const uint64_t parent = it->second.parent;
  it->second.handle.destroy();
  routines_.erase(it);
  // A parent waiting on this child goes on at once, as the child's last step.
  auto p = routines_.find(parent);
  if (p != routines_.end() && !p->second.finished) {
    WaitState& wait = p->second.handle.promise().wait;
    if (wait.kind == WaitKind::Child && wait.child == id && currentRoutine_ != parent) Resume(parent);
  }
}

void Engine::StopRoutine(RoutineHandle handle) {
  auto it = routines_.find(handle.id);
  if (it == routines_.end()) return;
  // A routine that is running right now (it stopped itself) is freed once it suspends.
  bool running = false;
  for (uint64_t r = currentRoutine_; r;) {
    if (r == handle.id) running = true;
    auto rit = routines_.find(r);
    r = rit == routines_.end() ? 0 : rit->second.parent;
  }
  if (running) {
    it->second.finished = true;
    return;
  }
  std::vector<uint64_t> children;
  for (auto& [cid, e] : routines_)
    if (e.parent == handle.id) children.push_back(cid);
  it->second.handle.destroy();
  routines_.erase(it);
  for (uint64_t c : children) StopRoutine({c});
}

void Engine::StopRoutinesOf(const Component* owner) {
  if (!owner || routines_.empty()) return;
  std::vector<uint64_t> ids;
  for (auto& [id, e] : routines_)
    if (e.owned && e.owner.Get() == owner) ids.push_back(id);
  for (uint64_t id : ids) StopRoutine({id});
}

bool Engine::WaitSatisfied(const WaitState& wait, bool endOfFrame) const {
  switch (wait.kind) {
    case WaitKind::None: return !endOfFrame && frame_ > wait.afterFrame;
    case WaitKind::Seconds: return !endOfFrame && frame_ > wait.afterFrame && time_ + 1e-9 >= wait.until;
    case WaitKind::RealSeconds: return !endOfFrame && frame_ > wait.afterFrame && realTime_ + 1e-9 >= wait.until;
    case WaitKind::NextFrame: return !endOfFrame && frame_ > wait.afterFrame;
    case WaitKind::EndOfFrame: return endOfFrame;
    case WaitKind::Until: return !endOfFrame && frame_ > wait.afterFrame && wait.condition && wait.condition();
    case WaitKind::Child: return !routines_.count(wait.child);
  }
  return false;
}

void Engine::RunRoutines(bool endOfFrame) {
  if (routines_.empty()) return;
  std::vector<uint64_t> ids;
  ids.reserve(routines_.size());
  for (auto& [id, e] : routines_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = routines_.find(id);
    if (it == routines_.end()) continue;
    RoutineEntry& e = it->second;
    if (e.owned) {
      Component* owner = e.owner.Get();
      if (!owner || owner->destroyed_ || !owner->gameObject_->ActiveInHierarchy()) {
        StopRoutine({id});
        continue;
      }
    }
    if (WaitSatisfied(e.handle.promise().wait, endOfFrame)) Resume(id);
  }
}

// ---- frame ------------------------------------------------------------------------------------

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
    ForEachLive(fixedList_, kPhaseFixedUpdate, [](Component& c) { c.FixedUpdate(); });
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
  ForEachLive(updateList_, kPhaseUpdate, [](Component& c) { c.Update(); });
  RunInvocations();
  RunRoutines(false);
  for (Subsystem* s : subsystems_) s->AfterUpdate(delta_);
  ForEachLive(lateList_, kPhaseLateUpdate, [](Component& c) { c.LateUpdate(); });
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
  ForEachLive(updateList_, kPhaseUpdate, [](Component& c) {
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
      if (c->enabledState_) {
        c->enabledState_ = false;
        c->OnDisable();
      }
      StopRoutinesOf(c);
      c->destroyed_ = true;
      if (c->awoken_) c->OnDestroy();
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
  if (maxExclusive <= minInclusive) return minInclusive;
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
