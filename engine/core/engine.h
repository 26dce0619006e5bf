#pragma once
// The engine: scenes, the frame loop, time, random numbers, scheduled calls and routines.
// engine.cpp holds the frame; scenes.cpp, lifecycle.cpp and scheduler.cpp the rest.
//
// Frame order: input → pending Starts (objects created since the last frame, so no contact
// reaches a component before its Start) → due physics steps (FixedUpdate, physics, contacts;
// objects a step creates start before the next one) → pending Starts → Update → scheduled calls
// and routines → tweens → LateUpdate → render → end of frame (end-of-frame waits, destroys,
// scene switch).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/store.h"
#include "engine/core/routine.h"

namespace engine {

class KeyValueStore;

// ---------------------------------------------------------------------------------------------
// A scene: the objects it owns, in creation order.
class Scene {
 public:
  Scene(int buildIndex, std::string name) : buildIndex_(buildIndex), name_(std::move(name)) {}
  ~Scene();

  int BuildIndex() const { return buildIndex_; }
  const std::string& Name() const { return name_; }
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  // First object of that name; inactive ones only when asked.
  GameObject* Find(std::string_view name, bool includeInactive = false) const;
  std::vector<GameObject*> Roots() const;
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
  size_t ObjectCount() const { return objects_.size(); }

 private:
  friend class Engine;
  friend class GameObject;
  int buildIndex_;
  std::string name_;
  std::vector<std::unique_ptr<GameObject>> objects_;
};

// A template object (prefab): a builder that fills a fresh root object. No cloning, so no
// reference remapping: whatever the builder wires up belongs to the new hierarchy.
class Template {
 public:
  using Builder = std::function<void(GameObject& root)>;
  Template(std::string name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}
  const std::string& Name() const { return name_; }
  void Build(GameObject& root) const { build_(root); }

 private:
  std::string name_;
  Builder build_;
};

// Progress of an asynchronous scene load. The new scene's content is prepared on a worker
// thread while the current scene keeps running and drawing; the switch comes at the end of the
// first frame after the request by which the preparation has finished (headless runs wait for
// it there, so they stay identical frame for frame).
class AsyncOperation {
 public:
  // 0 while preparing, 0.9 once prepared and waiting to switch, 1 once switched.
  float Progress() const { return progress_; }
  // Switched, or given up (the scene is not in the build, or its content could not be prepared).
  bool IsDone() const { return done_; }
  // While false, a prepared scene waits at 0.9 instead of switching.
  bool allowSceneActivation = true;
  // Called once the new scene has been built.
  std::function<void()> completed;

 private:
  friend class Engine;
  float progress_ = 0;
  bool done_ = false;
  int sceneIndex = -1;
  uint64_t requestedFrame = 0;
  std::future<void> preparation;
};

// Engine parts that take a turn in the frame (physics, tweens, UI input, renderer, audio).
class Subsystem {
 public:
  // Leaves the running engine's frame, whichever of the two goes first.
  virtual ~Subsystem();
  virtual void ProcessInput() {}
  virtual void PhysicsStep(float /*fixedDelta*/) {}
  virtual void AfterUpdate(float /*deltaTime*/) {}
  virtual void Render() {}
  virtual void EndOfFrame() {}
  // Before a scene's objects are destroyed (the scene is going away).
  virtual void SceneUnloading(Scene& /*scene*/) {}
};

// Why the application is paused: the window lost its focus (or a script paused it), or another
// app's full-screen view (an advert) covers the game.
enum class PauseReason : uint8_t { Focus = 1, Overlay = 2 };

// When an engine start-up hook runs.
enum class StartupTime {
  BeforeFirstScene,    // after the application's code is loaded, before the first scene
  AfterFirstSceneLoad  // after the first scene's objects are created and enabled, before they start
};
// Registers a hook for every engine that boots from now on (the ad layer starts itself this way).
void RegisterStartupHook(StartupTime when, std::string name, std::function<void()> hook);
#define ENGINE_STARTUP_HOOK_CAT2(a, b) a##b
#define ENGINE_STARTUP_HOOK_CAT(a, b) ENGINE_STARTUP_HOOK_CAT2(a, b)
#define ENGINE_STARTUP_HOOK(when, fn)                                                                 \
  static const bool ENGINE_STARTUP_HOOK_CAT(engineStartupHook_, __LINE__) = [] {                        \
    ::engine::RegisterStartupHook(::engine::StartupTime::when, #fn, [] { fn(); });                      \
    return true;                                                                                        \
  }()

struct EngineOptions {
  bool headless = true;
  // Headless runs advance a virtual clock by this much every frame.
  double virtualFrameSeconds = 1.0 / 60.0;
  uint64_t seed = 1;
  std::filesystem::path dataDir;        // empty: nothing persistent beyond the given store
  std::filesystem::path contentDir;     // where content/ files are read from
  std::unique_ptr<KeyValueStore> store;  // null: an in-memory store
  // A window waits for an asynchronous load's preparation at its first chance, as a headless run
  // does, so a recorded run switches scenes at the frame its replay does.
  bool repeatableLoads = false;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static Engine* TryCurrent();

  // ---- scenes -------------------------------------------------------------------------------
  // `prepare` (optional) loads and checks what the scene is built from, touching no scene
  // object, so an asynchronous load can run it on a worker thread; it throws on bad content.
  void RegisterScene(int buildIndex, std::string name, std::function<void(Scene&)> build,
                     std::function<void()> prepare = {});
  int SceneIndexByName(std::string_view name) const;
  int SceneCount() const { return static_cast<int>(sceneBuilders_.size()); }
  bool HasScene(int buildIndex) const { return sceneBuilders_.count(buildIndex) != 0; }
  // Build index and name of every registered scene, in build order.
  std::vector<std::pair<int, std::string>> SceneList() const;
  // Runs the before-first-scene hooks, builds the first scene and runs the after-load hooks.
  void Boot(int firstScene);
  // Replaces the active scene at the end of this frame. When the new scene's content cannot be
  // prepared, the error is logged and the current scene stays.
  void LoadScene(int buildIndex);
  bool LoadScene(std::string_view name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  Scene& ActiveScene() { return *active_; }
  // Objects marked to survive scene loads live here.
  Scene& PersistentScene() { return persistent_; }
  void DontDestroyOnLoad(GameObject& root);
  GameObject* Find(std::string_view name, bool includeInactive = false) const;

  // ---- objects ------------------------------------------------------------------------------
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  // Under `parent` the new object keeps the template's local pose; with a position and rotation
  // those are its world pose.
  GameObject* Instantiate(const Template& prefab, Transform* parent = nullptr);
  GameObject* Instantiate(const Template& prefab, const Vec3& position, const Quat& rotation,
                          Transform* parent = nullptr);
  void Destroy(GameObject* object, float delay = 0);
  void Destroy(Component* component);
  // Takes an object out of the destruction its parent is due for at the end of this frame and
  // puts it under `parent`, keeping its local pose: a rebuilt level keeps its unchanged scenery.
  // False (and nothing done) unless it is going only with a parent, and `parent` is not going and
  // lies in the same scene of this engine.
  bool Reclaim(GameObject& object, Transform* parent);

  // While a batch is open, new components wait; closing it runs Awake on all, then OnEnable on all.
  void BeginBatch();
  void EndBatch();

  // ---- frame --------------------------------------------------------------------------------
  // Runs one frame; `realDelta` is ignored headless (the virtual clock advances instead).
  void Frame(double realDelta = 0);
  // A frame of exactly this many seconds, headless or not (a replay runs the recorded frames).
  void FrameOfLength(double seconds);
  void RunFrames(int count);
  // The application pauses as a phone pauses an app, for as long as any reason holds: game time,
  // physics, Update, scheduled calls, routines, tweens and sound stand still, while input reaches
  // the UI, real time runs and the screen is drawn (an advert over the game counts down and closes).
  void SetPaused(bool paused, PauseReason reason = PauseReason::Focus);
  bool Paused() const { return pauseReasons_ != 0; }
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }
  int TargetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  void AddSubsystem(Subsystem* system);
  void RemoveSubsystem(Subsystem* system);

  // ---- time ---------------------------------------------------------------------------------
  uint64_t FrameCount() const { return frame_; }
  double GameTime() const { return time_; }
  float DeltaTime() const { return inFixedStep_ ? fixedDelta_ : delta_; }
  float UnscaledDeltaTime() const { return unscaledDelta_; }
  float FixedDeltaTime() const { return fixedDelta_; }
  double RealTime() const { return realTime_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  bool InFixedStep() const { return inFixedStep_; }
  bool Headless() const { return headless_; }

  // ---- random -------------------------------------------------------------------------------
  void Seed(uint64_t seed) { rng_.seed(seed); }
  int RandomRange(int minInclusive, int maxExclusive);
  float RandomRange(float minInclusive, float maxInclusive);
  float RandomValue();

  // ---- input --------------------------------------------------------------------------------
  InputState& GetInput() { return input_; }

  // ---- services -----------------------------------------------------------------------------
  KeyValueStore& Store() { return *store_; }
  void ReplaceStore(std::unique_ptr<KeyValueStore> store);
  const std::filesystem::path& DataDir() const { return dataDir_; }
  const std::filesystem::path& ContentDir() const { return contentDir_; }

 private:
  // Objects, components and routines reach the lifecycle and the scheduler through these; game
  // code goes through GameObject, Component and the routine functions.
  friend class GameObject;
  friend class Component;
  friend class Routine;
  friend RoutineHandle StartAsync(Routine routine);
  friend void StopRoutine(RoutineHandle handle);

  // ---- lifecycle (lifecycle.cpp) ------------------------------------------------------------
  void OnComponentAttached(Component& c);
  void Activate(Component& c);     // object became active in hierarchy
  void Deactivate(Component& c);   // object left the active hierarchy
  void ComponentEnabledChanged(Component& c);
  // The steps, each written once. Wake: Awake, once. Enable: OnEnable, and Start queued the first
  // time. Disable: OnDisable, when enabled. Destroy: its routines stopped, OnDestroy once awake.
  void Wake(Component& c);
  void Enable(Component& c);
  void Disable(Component& c);
  void DestroyComponent(Component& c);
  // A teardown disables every component of the objects, then destroys them all (the objects doomed).
  void DisableAll(const std::vector<GameObject*>& objects);
  void DestroyAll(const std::vector<GameObject*>& objects);
  // The object and everything below it, parents first.
  static std::vector<GameObject*> Hierarchy(GameObject& root);
  void DestroyNow(GameObject& object);
  void RunPendingStarts();
  void CompactLists();

  // ---- scheduler of calls and routines (scheduler.cpp) --------------------------------------
  void ScheduleInvoke(Component& c, std::string_view method, float delay, float repeat);
  void CancelInvokes(const Component* c, std::string_view method);
  bool IsInvoking(const Component* c, std::string_view method) const;
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopRoutinesOf(const Component* owner);
  // Runs `child` under the routine that is awaiting it; false when it ended at once.
  bool StartChildRoutine(Routine::Handle parent, Routine child);
  void RunInvocations();
  void RunRoutines(bool endOfFrame);
  void Resume(uint64_t id);
  bool WaitSatisfied(const WaitState& wait, bool endOfFrame) const;
  void FinishRoutine(uint64_t id);

  struct Invocation {
    Ref<Component> target;
    std::string method;
    double due;
    uint64_t scheduledFrame;
    float repeat;
    bool cancelled = false;
  };
  struct RoutineEntry {
    Routine::Handle handle;
    Ref<Component> owner;
    bool owned = false;
    uint64_t parent = 0;
    bool finished = false;
  };

  // ---- scenes (scenes.cpp) ------------------------------------------------------------------
  void BuildScene(int index);
  // Runs the scene's preparation here and now; false (with the error logged) when it fails.
  bool PrepareScene(int index);
  void SwitchScene(int index);
  void AdvanceAsyncLoads();
  void UnloadScene(Scene& scene);

  // ---- frame (engine.cpp) -------------------------------------------------------------------
  void PausedFrame();
  void ProcessEndOfFrame();
  template <class F>
  void ForEachLive(const std::vector<Component*>& list, F&& fn);

  bool headless_;
  bool repeatableLoads_;
  double virtualFrame_;
  std::unique_ptr<KeyValueStore> store_;
  std::filesystem::path dataDir_;
  std::filesystem::path contentDir_;

  struct SceneEntry {
    std::string name;
    std::function<void(Scene&)> build;
    std::function<void()> prepare;
  };
  std::map<int, SceneEntry> sceneBuilders_;
  std::unique_ptr<Scene> activeOwned_;
  Scene* active_;
  Scene persistent_{-1, "DontDestroyOnLoad"};
  int pendingScene_ = -1;
  std::vector<std::shared_ptr<AsyncOperation>> asyncLoads_;
  bool booted_ = false;

  std::vector<Subsystem*> subsystems_;

  // Components by phase, in creation order; dead entries are null until compaction.
  std::vector<Component*> updateList_, fixedList_, lateList_, all_;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> batchPending_;
  int batchDepth_ = 0;
  bool listsDirty_ = false;

  std::vector<Invocation> invocations_;
  std::map<uint64_t, RoutineEntry> routines_;
  uint64_t nextRoutineId_ = 1;
  uint64_t currentRoutine_ = 0;
  std::vector<Ref<GameObject>> destroyQueue_;
  std::vector<std::pair<Ref<GameObject>, double>> delayedDestroys_;
  std::vector<Component*> componentDestroyQueue_;
  std::vector<Ref<GameObject>> componentsToFree_;

  uint64_t frame_ = 0;
  double time_ = 0;
  float delta_ = 0;
  float unscaledDelta_ = 0;
  float fixedDelta_ = 0.02f;
  double fixedAccumulator_ = 0;
  double realTime_ = 0;
  float timeScale_ = 1;
  bool inFixedStep_ = false;
  uint8_t pauseReasons_ = 0;  // PauseReason bits
  bool quitRequested_ = false;
  int targetFrameRate_ = -1;
  std::mt19937_64 rng_;
  InputState input_;
};

// ---------------------------------------------------------------------------------------------
// Static facades, as game code reaches the engine.

struct Time {
  static float DeltaTime() { return Engine::Current().DeltaTime(); }
  static float UnscaledDeltaTime() { return Engine::Current().UnscaledDeltaTime(); }
  static float FixedDeltaTime() { return Engine::Current().FixedDeltaTime(); }
  static float GameTime() { return static_cast<float>(Engine::Current().GameTime()); }
  static float RealtimeSinceStartup() { return static_cast<float>(Engine::Current().RealTime()); }
  static float TimeScale() { return Engine::Current().TimeScale(); }
  static void SetTimeScale(float s) { Engine::Current().SetTimeScale(s); }
  static uint64_t FrameCount() { return Engine::Current().FrameCount(); }
};

struct Random {
  // Integer ranges exclude the upper bound; float ranges include both bounds.
  static int Range(int minInclusive, int maxExclusive) { return Engine::Current().RandomRange(minInclusive, maxExclusive); }
  static float Range(float minInclusive, float maxInclusive) {
    return Engine::Current().RandomRange(minInclusive, maxInclusive);
  }
  static float Value() { return Engine::Current().RandomValue(); }
  static void InitState(uint64_t seed) { Engine::Current().Seed(seed); }
};

struct Application {
  static int TargetFrameRate() { return Engine::Current().TargetFrameRate(); }
  static void SetTargetFrameRate(int fps) { Engine::Current().SetTargetFrameRate(fps); }
  static void Quit() { Engine::Current().RequestQuit(); }
  static bool IsPaused() { return Engine::Current().Paused(); }
  static std::filesystem::path PersistentDataPath() { return Engine::Current().DataDir(); }
};

struct SceneManager {
  static void LoadScene(int buildIndex) { Engine::Current().LoadScene(buildIndex); }
  static void LoadScene(std::string_view name) { Engine::Current().LoadScene(name); }
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex) { return Engine::Current().LoadSceneAsync(buildIndex); }
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name) {
    return Engine::Current().LoadSceneAsync(name);
  }
  static Scene& ActiveScene() { return Engine::Current().ActiveScene(); }
};

inline GameObject* CreateObject(std::string name, Transform* parent = nullptr) {
  return Engine::Current().CreateObject(std::move(name), parent);
}
inline GameObject* Instantiate(const Template& prefab, Transform* parent = nullptr) {
  return Engine::Current().Instantiate(prefab, parent);
}
inline GameObject* Instantiate(const Template& prefab, const Vec3& position, const Quat& rotation,
                               Transform* parent = nullptr) {
  return Engine::Current().Instantiate(prefab, position, rotation, parent);
}
inline void Destroy(GameObject* object, float delay = 0) { Engine::Current().Destroy(object, delay); }
inline void DontDestroyOnLoad(GameObject* root) { Engine::Current().DontDestroyOnLoad(*root); }
inline GameObject* FindObject(std::string_view name) { return Engine::Current().Find(name); }

}  // namespace engine
