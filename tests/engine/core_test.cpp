// The engine's contract: lifecycle and frame order, deferred destroy, weak handles,
// scheduled calls, routines and scene replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Drives an engine by hand, one frame at a time, and compares what components were told, and in
// which order, with the expected sequence. Recorder components append their lifecycle calls to
// this shared journal. The fixture empties it before a test body runs, and tests clear it again
// once setup is over so that only the calls under study remain. Delayed and Walker do the same for
// calls scheduled by name and for coroutines, noting frame numbers instead of mere order. The last
// tests cover the random, formatting and logging helpers and leave the journal alone.
std::vector<std::string> journal;

// Writes every lifecycle call it receives into the journal, tagged with its name.
class Recorder : public Component {
 public:
  void Awake() override { journal.push_back(Name() + ".Awake"); }
  void OnEnable() override { journal.push_back(Name() + ".OnEnable"); }
  void Start() override { journal.push_back(Name() + ".Start"); }
  void FixedUpdate() override { journal.push_back(Name() + ".FixedUpdate"); }
  void Update() override { journal.push_back(Name() + ".Update"); }
  void LateUpdate() override { journal.push_back(Name() + ".LateUpdate"); }
  void OnDisable() override { journal.push_back(Name() + ".OnDisable"); }
  void OnDestroy() override { journal.push_back(Name() + ".OnDestroy"); }
  void OnApplicationPause(bool p) override { journal.push_back(Name() + (p ? ".Pause" : ".Resume")); }
};

// Target for calls scheduled by name. It counts its calls and keeps the frame of the latest one,
// so a test can tell a call on the next frame from one made at once.
class Delayed : public Component {
 public:
  int fired = 0;
  uint64_t firedFrame = 0;
  void Ping() {
    journal.push_back(Name() + ".Ping");
    ++fired;
    firedFrame = Time::FrameCount();
  }
  // Invoke finds a method through this table, so only names listed here can be scheduled. The
  // table is a function-local static: it is built on first use and shared by the instances, and
  // the returned pointer stays valid.
  const MethodTable* InvokableMethods() const override {
    static const MethodTable table = MethodTable::Of<Delayed>({{"Ping", &Delayed::Ping}});
    return &table;
  }
};

struct EngineTest : ::testing::Test {
  // The engine member is constructed before this body runs, so the journal starts empty even if
  // building the engine had written to it.
  EngineTest() { journal.clear(); }
  Engine engine;
};

// Keeps the entries that contain the text anywhere, in journal order. A short needle therefore
// matches several calls: "L.On" finds OnEnable, OnDisable and OnDestroy of the component named L.
std::vector<std::string> Filter(const std::string& needle) {
  std::vector<std::string> out;
  for (auto& j : journal)
    if (j.find(needle) != std::string::npos) out.push_back(j);
  return out;
}

}  // namespace

TEST_F(EngineTest, SceneBuildCreatesAllThenEnablesAllThenStartsBeforeFirstUpdate) {
  engine.RegisterScene(0, "Main", [](Scene& scene) {
    // The name is set only after AddComponent returns, yet the journal must show "A.Awake". This
    // holds only if Awake waits until the whole build function has run.
    scene.CreateObject("a")->AddComponent<Recorder>()->SetName("A");
    scene.CreateObject("b")->AddComponent<Recorder>()->SetName("B");
  });
  engine.Boot(0);
  EXPECT_EQ(journal, (std::vector<std::string>{"A.Awake", "B.Awake", "A.OnEnable", "B.OnEnable"}));
  journal.clear();
  engine.Frame();  // 1/60 s: no physics step is due yet
  EXPECT_EQ(journal, (std::vector<std::string>{"A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate",
                                               "B.LateUpdate"}));
  journal.clear();
  engine.Frame();  // 2/60 s ≥ 0.02 s: one physics step before the updates
  EXPECT_EQ(journal.front(), "A.FixedUpdate");
  EXPECT_EQ(Filter("Start").size(), 0u);
}

TEST_F(EngineTest, FixedStepsFollowGameTime) {
  GameObject* go = engine.CreateObject("a");
  go->AddComponent<Recorder>()->SetName("A");
  engine.RunFrames(60);  // one second at 60 fps
  // One second holds 1 / 0.02 = 50 physics steps although 60 frames ran, so some frames have no
  // step at all.
  EXPECT_EQ(Filter("FixedUpdate").size(), 50u);
  EXPECT_NEAR(engine.GameTime(), 1.0, 1e-9);
}

TEST_F(EngineTest, DeactivationDisablesAndReactivationEnablesWithoutSecondAwakeOrStart) {
  GameObject* parent = engine.CreateObject("parent");
  GameObject* child = engine.CreateObject("child", &parent->GetTransform());
  child->AddComponent<Recorder>()->SetName("C");
  engine.Frame();
  journal.clear();
  parent->SetActive(false);
  // Only the parent was switched off. The child reports inactive because activity is taken through
  // the hierarchy.
  EXPECT_FALSE(child->ActiveInHierarchy());
  engine.Frame();
  parent->SetActive(true);
  engine.Frame();
  // Whether a physics step falls into a frame depends on the accumulated time, which is not the
  // subject here, so those entries are removed before the exact comparison. A second Awake or
  // Start would still show up.
  std::erase(journal, "C.FixedUpdate");
  EXPECT_EQ(journal, (std::vector<std::string>{"C.OnDisable", "C.OnEnable", "C.Update", "C.LateUpdate"}));
}

// An inactive object holds back even Awake. The first activation then delivers Awake and OnEnable
// inside SetActive, without a frame in between.
TEST_F(EngineTest, ComponentOnInactiveObjectWakesWhenFirstActivated) {
  GameObject* go = engine.CreateObject("go");
  go->SetActive(false);
  go->AddComponent<Recorder>()->SetName("R");
  EXPECT_TRUE(journal.empty());
  go->SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"R.Awake", "R.OnEnable"}));
}

TEST_F(EngineTest, DestroyIsDeferredToEndOfFrameAndHandlesReadNull) {
  GameObject* parent = engine.CreateObject("parent");
  GameObject* child = engine.CreateObject("child", &parent->GetTransform());
  auto* rec = child->AddComponent<Recorder>();
  rec->SetName("C");
  Ref<Recorder> handle(rec);
  Ref<GameObject> parentHandle(parent);

  class Killer : public Component {
   public:
    GameObject* victim = nullptr;
    bool sawDoomed = false;
    // Runs in the middle of a frame, where the victim is already marked and hidden from searches,
    // along with its child, but its memory still exists. That is why it can be asked IsDoomed
    // after Destroy.
    void Update() override {
      if (!victim) return;
      Destroy(victim);
      sawDoomed = victim->IsDoomed() && FindObject("child") == nullptr;
      // The raw pointer dangles once the frame ends, so it is dropped here. The null check above
      // then turns later updates into no-ops.
      victim = nullptr;
    }
  };
  auto* killer = engine.CreateObject("killer")->AddComponent<Killer>();
  killer->victim = parent;
  engine.Frame();
  EXPECT_TRUE(killer->sawDoomed);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(parentHandle);
  EXPECT_EQ(Filter("OnDestroy"), (std::vector<std::string>{"C.OnDestroy"}));
  const auto disable = std::find(journal.begin(), journal.end(), "C.OnDisable");
  const auto destroy = std::find(journal.begin(), journal.end(), "C.OnDestroy");
  // If OnDisable were missing, its iterator would be the end of the journal and the comparison
  // would fail, so this checks both presence and order.
  EXPECT_LT(disable, destroy);
  // Only the killer is left: the child went together with its parent.
  EXPECT_EQ(engine.ActiveScene().ObjectCount(), 1u);
}

TEST_F(EngineTest, AnObjectBuiltWhereADestroyedOneStoodLeavesTheOldHandlesNull) {
  // The next level's objects take the storage of the last one's: a handle kept from the old level
  // reads null even where the new object has the very address it pointed at.
  std::vector<Ref<GameObject>> oldObjects;
  std::vector<Ref<Recorder>> oldComponents;
  // Plain addresses kept for comparison only and not dereferenced, since the objects behind them
  // are gone by the time they are used.
  std::vector<const void*> oldAddresses;
  for (int i = 0; i < 50; ++i) {
    GameObject* go = engine.CreateObject("old");
    oldObjects.emplace_back(go);
    oldComponents.emplace_back(go->AddComponent<Recorder>());
    oldAddresses.push_back(go);
    // Destruction waits for the frame's end, so the 50 objects exist side by side and have 50
    // different addresses.
    Destroy(go);
  }
  engine.Frame();
  size_t reused = 0;
  std::vector<Ref<GameObject>> newObjects;
  for (int i = 0; i < 50; ++i) {
    GameObject* go = engine.CreateObject("new");
    go->AddComponent<Recorder>();
    newObjects.emplace_back(go);
    // Adds 1 when the new object stands at one of the old addresses. Without at least one such
    // match the null checks below would not exercise reuse, hence the expectation that follows the
    // loop.
    reused += std::count(oldAddresses.begin(), oldAddresses.end(), go);
  }
  EXPECT_GT(reused, 0u) << "the new objects stand where the old ones stood";
  for (size_t i = 0; i < oldObjects.size(); ++i) {
    EXPECT_EQ(oldObjects[i].Get(), nullptr) << i;
    EXPECT_EQ(oldComponents[i].Get(), nullptr) << i;
  }
  // The counterpart of the checks above: handles to the new objects must resolve, even at a reused
  // address.
  for (const Ref<GameObject>& handle : newObjects) EXPECT_NE(handle.Get(), nullptr);
}

TEST_F(EngineTest, AComponentDestroyedOnItsOwnLeavesItsObjectAndTheOthersKeepTheirOrder) {
  GameObject* go = engine.CreateObject("many");
  std::vector<Ref<Recorder>> parts;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    auto* part = go->AddComponent<Recorder>();
    part->SetName(name);
    parts.emplace_back(part);
  }
  engine.Frame();
  journal.clear();
  // Takes a component instead of an object, so only "C" goes. Its object and the four other
  // components stay.
  engine.Destroy(parts[2].Get());
  engine.Frame();
  EXPECT_EQ(Filter("OnDestroy"), (std::vector<std::string>{"C.OnDestroy"}));
  EXPECT_FALSE(parts[2]);
  std::vector<std::string> left;
  for (const auto& c : go->Components()) left.push_back(c->Name());
  // The order matters: filling the gap with the last element would give A, B, E, D.
  EXPECT_EQ(left, (std::vector<std::string>{"A", "B", "D", "E"}));
  go->AddComponent<Recorder>()->SetName("F");
  EXPECT_EQ(go->Components().size(), 5u);
  EXPECT_EQ(go->Components()[4]->Name(), "F");
}

TEST_F(EngineTest, AChildReclaimedFromItsParentsDestroyLivesOnUnderItsNewParentUntouched) {
  GameObject* old = engine.CreateObject("old");
  GameObject* look = engine.CreateObject("look", &old->GetTransform());
  look->GetTransform().SetLocalPosition({1, 2, 3});
  GameObject* leaf = engine.CreateObject("leaf", &look->GetTransform());
  leaf->AddComponent<Recorder>()->SetName("L");
  GameObject* doomedToo = engine.CreateObject("own", &old->GetTransform());
  Ref<GameObject> oldHandle(old), ownHandle(doomedToo);
  engine.Frame();
  journal.clear();

  // Marks the whole tree below "old": "look" with its "leaf", and "own". Reclaim has to come
  // before the next Frame, which carries the destruction out.
  engine.Destroy(old);
  GameObject* fresh = engine.CreateObject("fresh");
  EXPECT_FALSE(engine.Reclaim(*fresh, nullptr)) << "only what is going can be reclaimed";
  EXPECT_FALSE(engine.Reclaim(*look, &doomedToo->GetTransform())) << "not under a parent that goes too";
  ASSERT_TRUE(engine.Reclaim(*look, &fresh->GetTransform()));
  // Reclaiming clears the mark for the object and everything below it, so the leaf is spared as
  // well.
  EXPECT_FALSE(look->IsDoomed());
  EXPECT_FALSE(leaf->IsDoomed());
  engine.Frame();

  EXPECT_FALSE(oldHandle);
  EXPECT_FALSE(ownHandle);
  EXPECT_EQ(look->GetTransform().Parent(), &fresh->GetTransform());
  EXPECT_EQ(look->GetTransform().LocalPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(engine.Find("leaf"), leaf);
  EXPECT_TRUE(Filter("L.On").empty()) << "never disabled nor destroyed";
}

// Reclaim rescues only what is going because of its parent. A Destroy aimed at the object itself,
// or at something inside it, stands.
TEST_F(EngineTest, AnObjectDestroyedItselfCannotBeReclaimed) {
  GameObject* parent = engine.CreateObject("parent");
  GameObject* child = engine.CreateObject("child", &parent->GetTransform());
  GameObject* inner = engine.CreateObject("inner", &child->GetTransform());
  GameObject* elsewhere = engine.CreateObject("elsewhere");
  Ref<GameObject> handle(child);
  engine.Destroy(inner);
  engine.Destroy(parent);
  EXPECT_FALSE(engine.Reclaim(*child, &elsewhere->GetTransform())) << "its own inner object was destroyed";
  // The child is already marked through its parent, and a direct Destroy on top of that must not
  // make it reclaimable.
  engine.Destroy(child);
  EXPECT_FALSE(engine.Reclaim(*child, &elsewhere->GetTransform()));
  engine.Frame();
  EXPECT_FALSE(handle);
}

TEST_F(EngineTest, AReclaimedObjectStaysInItsOwnScene) {
  GameObject* old = engine.CreateObject("old");
  GameObject* look = engine.CreateObject("look", &old->GetTransform());
  GameObject* kept = engine.CreateObject("kept");
  // Moves the object out of the active scene, so "look" and its proposed parent now belong to
  // different scenes and the reclaim is refused.
  engine.DontDestroyOnLoad(*kept);
  engine.Destroy(old);
  EXPECT_FALSE(engine.Reclaim(*look, &kept->GetTransform())) << "not into the scene that outlives loads";
  engine.Frame();
  EXPECT_EQ(engine.Find("look"), nullptr);
}

TEST_F(EngineTest, DelayedDestroyWaitsForGameTime) {
  GameObject* go = engine.CreateObject("go");
  Ref<GameObject> handle(go);
  engine.Destroy(go, 0.5f);
  // Half a second is 30 frames. After 29 frames, at 0.483 s, the object lives; after 31, at 0.517
  // s, it is gone. Frame 30 lies exactly on the limit and is left unchecked.
  engine.RunFrames(29);
  EXPECT_TRUE(handle);
  engine.RunFrames(2);
  EXPECT_FALSE(handle);
}

TEST_F(EngineTest, InvokeRunsOnTheRightFrameNeverTheSameOne) {
  auto* d = engine.CreateObject("d")->AddComponent<Delayed>();
  engine.Frame();
  const uint64_t scheduled = engine.FrameCount();
  // Zero delay still means the next frame, so a method that schedules itself with 0 cannot loop
  // within one frame.
  d->Invoke("Ping", 0);
  engine.Frame();
  EXPECT_EQ(d->fired, 1);
  EXPECT_EQ(d->firedFrame, scheduled + 1);

  d->Invoke("Ping", 1.0f);
  EXPECT_TRUE(d->IsInvoking("Ping"));
  // Scheduled at frame 2, the call is due 60 frames later at frame 62. These 59 frames stop just
  // short of it.
  engine.RunFrames(59);
  EXPECT_EQ(d->fired, 1);
  engine.RunFrames(1);
  EXPECT_EQ(d->fired, 2);
}

TEST_F(EngineTest, InvokeOnDestroyedTargetIsDroppedAndUnknownMethodIsAnError) {
  auto* d = engine.CreateObject("d")->AddComponent<Delayed>();
  std::vector<std::string> errors;
  int id = Debug::AddListener([&](const LogLine& l) {
    if (l.type == LogType::Error) errors.push_back(l.text);
  });
  Debug::SetEcho(false);
  d->Invoke("Missing", 0);
  d->Invoke("Ping", 0.1f);
  engine.Destroy(&d->GetGameObject());
  engine.RunFrames(20);  // the call finds its target gone and does nothing
  // The listener refers to the local vector, so it is removed before the assertions, one of which
  // can leave the test early.
  Debug::RemoveListener(id);
  Debug::SetEcho(true);
  EXPECT_TRUE(Filter(".Ping").empty());
  // One error only: the unknown name is reported when Invoke is called, while the call whose
  // target has died is dropped silently.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Missing"), std::string::npos);
}

namespace {
class Walker : public Component {
 public:
  std::vector<std::string> steps;
  bool flag = false;
  Routine Sub() {
    steps.push_back("sub-begin@" + std::to_string(Time::FrameCount()));
    co_await NextFrame();
    steps.push_back("sub-end@" + std::to_string(Time::FrameCount()));
  }
  // Passes through the kinds of wait in turn: game time, a nested routine, a condition and the end
  // of the frame. Each step notes its frame, which shows whether a resume costs an extra frame.
  Routine Walk() {
    steps.push_back("begin@" + std::to_string(Time::FrameCount()));
    co_await WaitForSeconds(0.5f);
    steps.push_back("half@" + std::to_string(Time::FrameCount()));
    // The nested routine starts in the same frame, and this one goes on in the frame in which it
    // finishes: sub-end and after-sub are both noted at frame 32.
    co_await Sub();
    steps.push_back("after-sub@" + std::to_string(Time::FrameCount()));
    co_await WaitUntil([this] { return flag; });
    steps.push_back("flag@" + std::to_string(Time::FrameCount()));
    co_await EndOfFrame();
    steps.push_back("end-of-frame@" + std::to_string(Time::FrameCount()));
  }
};
}  // namespace

TEST_F(EngineTest, RoutinesResumeAtTheirWaits) {
  auto* w = engine.CreateObject("w")->AddComponent<Walker>();
  engine.Frame();  // frame 1
  w->StartCoroutine(w->Walk());
  engine.RunFrames(33);  // the half-second wait from t = 1/60 ends at frame 31
  // Frame 34 has passed by now, so the condition is first seen true at frame 35. The end-of-frame
  // wait then finishes within that same frame.
  w->flag = true;
  engine.Frame();
  EXPECT_EQ(w->steps, (std::vector<std::string>{"begin@1", "half@31", "sub-begin@31", "sub-end@32", "after-sub@32",
                                                "flag@35", "end-of-frame@35"}));
}

TEST_F(EngineTest, RoutinesStopWhenTheirObjectIsDeactivated) {
  auto* w = engine.CreateObject("w")->AddComponent<Walker>();
  // The routine runs up to its first wait inside StartCoroutine, before any frame, hence
  // "begin@0". Deactivation ends it for good: the 60 frames would outlast the half-second wait,
  // yet nothing follows.
  w->StartCoroutine(w->Walk());
  w->GetGameObject().SetActive(false);
  w->GetGameObject().SetActive(true);
  engine.RunFrames(60);
  EXPECT_EQ(w->steps, (std::vector<std::string>{"begin@0"}));
}

TEST_F(EngineTest, RealtimeWaitsRunWithoutAnOwner) {
  std::vector<double> marks;
  engine.SetTimeScale(0);  // game time stands still; real time does not
  // The captures live in the lambda object, not in the coroutine's frame, so this named local has
  // to outlive the routine's last resume.
  auto wait = [&]() -> Routine {
    co_await WaitForSecondsRealtime(2.0f);
    marks.push_back(engine.RealTime());
  };
  StartAsync(wait());
  // Two seconds are 120 frames, and one more leaves room for rounding. The tolerance below allows
  // the same single frame.
  engine.RunFrames(121);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_NEAR(marks[0], 2.0, 1.0 / 60 + 1e-9);
  EXPECT_EQ(engine.GameTime(), 0.0);
}

TEST_F(EngineTest, SceneLoadReplacesTheSceneAtEndOfFrame) {
  engine.RegisterScene(0, "First", [](Scene& s) { s.CreateObject("one")->AddComponent<Recorder>()->SetName("One"); });
  engine.RegisterScene(1, "Second", [](Scene& s) { s.CreateObject("two")->AddComponent<Recorder>()->SetName("Two"); });
  engine.Boot(0);
  engine.Frame();
  GameObject* keeper = engine.CreateObject("keeper");
  engine.DontDestroyOnLoad(*keeper);
  Ref<GameObject> keep(keeper);
  journal.clear();
  EXPECT_TRUE(engine.LoadScene("Second"));
  EXPECT_NE(engine.Find("one"), nullptr);  // still there until the frame ends
  engine.Frame();
  EXPECT_EQ(engine.ActiveScene().Name(), "Second");
  EXPECT_EQ(engine.Find("one"), nullptr);
  EXPECT_TRUE(keep);
  // The frame's ordinary updates come first, so only the last four entries are compared. They show
  // the old scene being torn down completely before the new one wakes.
  const std::vector<std::string> tail(journal.end() - 4, journal.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"One.OnDisable", "One.OnDestroy", "Two.Awake", "Two.OnEnable"}));

  auto op = engine.LoadSceneAsync(0);
  EXPECT_FALSE(op->IsDone());
  engine.RunFrames(5);
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(engine.ActiveScene().BuildIndex(), 0);
}

TEST_F(EngineTest, InstantiateBuildsAndWakesTheWholeTemplateAtOnce) {
  Template prefab("Car", [](GameObject& root) {
    root.AddComponent<Recorder>()->SetName("Root");
    GameObject* wheel = CreateObject("Wheel", &root.GetTransform());
    wheel->AddComponent<Recorder>()->SetName("Wheel");
  });
  GameObject* garbage = engine.CreateObject("Garbage");
  // The parent stands away from the origin so that a world pose differs from a local one. World x
  // 1 under a parent at x 10 means local x -9.
  garbage->GetTransform().SetPosition({10, 0, 0});
  GameObject* car = engine.Instantiate(prefab, {1, 2, 3}, Quat(1, 0, 0, 0), &garbage->GetTransform());
  // The names are set after AddComponent, so these entries also show that Awake waited for the
  // finished tree, and that OnEnable came after the last Awake.
  EXPECT_EQ(journal, (std::vector<std::string>{"Root.Awake", "Wheel.Awake", "Root.OnEnable", "Wheel.OnEnable"}));
  EXPECT_EQ(car->GetTransform().Parent(), &garbage->GetTransform());
  EXPECT_NEAR(car->GetTransform().Position().x, 1.0f, 1e-5f);  // a world pose
  EXPECT_NE(car->GetTransform().Find("Wheel"), nullptr);
}

TEST_F(EngineTest, PauseNotifiesEnabledComponents) {
  engine.CreateObject("a")->AddComponent<Recorder>()->SetName("A");
  journal.clear();
  engine.SetPaused(true);
  engine.SetPaused(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"A.Pause", "A.Resume"}));
}

TEST(RandomTest, RangesAndSeeds) {
  Engine engine;
  engine.Seed(7);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 2000; ++i) {
    // The integer range leaves out its upper bound, so 0 to 4 yields 0, 1, 2 or 3, and both ends
    // must turn up. The float range below may return either bound.
    const int v = Random::Range(0, 4);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 4);
    sawLow |= v == 0;
    sawHigh |= v == 3;
    const float f = Random::Range(4.0f, 6.0f);
    ASSERT_GE(f, 4.0f);
    ASSERT_LE(f, 6.0f);
  }
  EXPECT_TRUE(sawLow && sawHigh);
  // An empty range yields its lower bound.
  EXPECT_EQ(Random::Range(5, 5), 5);
  engine.Seed(42);
  const int a = Random::Range(0, 1000000);
  engine.Seed(42);
  EXPECT_EQ(Random::Range(0, 1000000), a);
}

TEST(FormatTest, NumberedPlaceholdersTakeTheirArguments) {
  EXPECT_EQ(Format("IS_{0}", 5), "IS_5");
  // Placeholders are picked by index, not by position, and doubled braces become single ones: {1}
  // gives "b", {0} gives "a" and {{x}} gives "{x}".
  EXPECT_EQ(Format("{1}-{0}-{{x}}", "a", "b"), "b-a-{x}");
  // An index without an argument leaves the placeholder as it was written.
  EXPECT_EQ(Format("{3} stays", 1), "{3} stays");
}

TEST(LoggerTest, FilterAndEnabledFlag) {
  std::vector<LogLine> lines;
  int id = Debug::AddListener([&](const LogLine& l) { lines.push_back(l); });
  Debug::SetEcho(false);
  Logger logger(Debug::EngineHandler());
  // The filter is a threshold: warnings and errors pass, plain messages do not. Switching the
  // logger off below stops errors too.
  logger.SetFilterLogType(LogType::Warning);
  logger.Log(LogType::Log, "dropped");
  logger.LogWarning("Tag", "kept");
  logger.LogError("Tag", "error kept");
  logger.SetLogEnabled(false);
  logger.LogError("Tag", "dropped too");
  Debug::RemoveListener(id);
  Debug::SetEcho(true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Tag: kept");
  EXPECT_EQ(lines[0].type, LogType::Warning);
  EXPECT_EQ(lines[1].type, LogType::Error);
}
