// The reward paths against a misbehaving ad network: a display that fails, loads that fail after a
// display, every callback twice, callbacks that arrive after the asking scene has gone, and
// callbacks from another thread. Whatever the network does, nothing crashes and a reward is granted
// at most once, exactly once when the player watched to the end and the one who asked is still there.
//
// A reward path is one row: how to ask for the reward, and how to count the grants.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "adlayer/AdsManager.h"
#include "adlayer/Dawnline.h"
#include "content/builders/ad_test_panel.h"
#include "engine/app/engine_kit.h"
#include "engine/core/main_thread.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/screens/NewCarUI.h"
#include "game/screens/UIFail.h"
#include "game/screens/UIMainMenu.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "sdk/stand_ins.h"

namespace {

using namespace engine;
using Corvane::AdsManager;

// A component of the asking scene that the reward is bound to through a weak handle.
class RewardHolder : public Component {
 public:
  static inline int grants = 0;
  static inline int offMainThread = 0;  // grants that ran on another thread than the frame loop's
  void Grant() {
    ++grants;
    offMainThread += !MainThread::IsCurrent();
  }
};

class AdFaultsRun;

struct RewardPath {
  const char* name;
  std::function<void(Scene&)> buildAskingScene;
  std::function<void(AdFaultsRun&)> ask;          // how to ask for the reward
  std::function<int(const AdFaultsRun&)> grants;  // how to count the grants
  bool grantOutlivesTheScene;                     // the reward does not belong to the asking scene
};

struct Fault {
  const char* name;
  sdk::TestNetworkFaults faults;
  bool watched;          // the advert reaches the screen and is watched to its end
  bool leaveTheScene;    // the game loads another scene right after asking
};

class AdFaultsRun {
 public:
  static constexpr double kFrame = 1.0 / 30;

  AdFaultsRun(const RewardPath& path) : kit_(Options(), kOnlyUI) {
    Debug::SetEcho(false);
    listener_ = Debug::AddListener([this](const LogLine& l) { lines_.push_back(l.text); });
    standIns_ = sdk::InstallStandIns(engine_, {.fillRate = 1.0f, .latency = 0.5f, .watchSeconds = 1.0f});
    engine_.RegisterScene(0, "Asking", path.buildAskingScene);
    engine_.RegisterScene(1, "Elsewhere", [](Scene& scene) { scene.CreateObject("Elsewhere"); });
    engine_.Boot(0);  // the shipped ad settings: the ad layer starts the network and every ad type
    Corvane::Dawnline::SetVerboseLogging(true);
    RewardHolder::grants = 0;
    RewardHolder::offMainThread = 0;
  }
  ~AdFaultsRun() {
    Corvane::Dawnline::Shutdown();
    Debug::RemoveListener(listener_);
    Debug::SetEcho(true);
  }
  static EngineOptions Options() {
    EngineOptions options;
    options.virtualFrameSeconds = kFrame;
    return options;
  }

  void RunSeconds(double seconds) { engine_.RunFrames(static_cast<int>(seconds / kFrame + 0.5)); }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame) && !done(); ++i) engine_.Frame();
    return done();
  }
  bool Tap(const std::string& name) {
    GameObject* target = engine_.Find(name);
    if (!target) return false;
    const auto point = ui_.CenterOf(*target);
    if (!point) return false;
    engine_.GetInput().PushTap(*point);
    engine_.Frame();
    return true;
  }
  size_t Logged(const std::string& text) const {
    size_t n = 0;
    for (const std::string& line : lines_) n += line == text;
    return n;
  }
  Engine& GetEngine() { return engine_; }
  sdk::TestMediationNetwork& Network() { return *standIns_.mediation; }

 private:
  EngineKit kit_;
  Engine& engine_ = kit_.GetEngine();
  UISystem& ui_ = kit_.UI();
  sdk::StandIns standIns_;
  std::vector<std::string> lines_;
  int listener_ = 0;
};

// The game's own reward paths stand on the bus and the progress record, as in the game scene.
void BuildLevelEnd(Scene& scene) {
  scene.CreateObject("EventManager")->AddComponent<game::EventManager>();
  GameObject* state = scene.CreateObject("GameManager");
  auto* data = state->AddComponent<game::LevelData>();
  state->AddComponent<game::GameManager>()->datas = Ref<game::LevelData>(data);
  auto* menu = scene.CreateObject("UIMainMenu")->AddComponent<game::UIMainMenu>();
  for (int car = 0; car < 16; ++car) menu->carList.push_back("Car" + std::to_string(car));
  menu->carIntList.assign(menu->carList.size(), 0);
  scene.CreateObject("UI_Fail")->AddComponent<game::UIFail>();
  scene.CreateObject("UI_SliderNextCar")->AddComponent<game::NewCarUI>();
}
template <class Screen>
Screen* Find(AdFaultsRun& run, const char* name) {
  GameObject* go = run.GetEngine().Find(name, true);
  return go ? go->GetComponent<Screen>() : nullptr;
}

const RewardPath kPaths[] = {
    // Each skip of a failed level saves the next level number; each claimed car the next car in line.
    {"FailScreenSkip", BuildLevelEnd,
     [](AdFaultsRun& run) {
       auto* fail = Find<game::UIFail>(run, "UI_Fail");
       ASSERT_NE(fail, nullptr);
       fail->WahtcAddAndLevelPassed();
     },
     [](const AdFaultsRun&) { return PlayerPrefs::GetInt("Level"); }, false},
    {"NewCarClaim", BuildLevelEnd,
     [](AdFaultsRun& run) {
       auto* panel = Find<game::NewCarUI>(run, "UI_SliderNextCar");
       ASSERT_NE(panel, nullptr);
       panel->ClaimCar();
     },
     [](const AdFaultsRun&) { return PlayerPrefs::GetInt("NextCar"); }, false},
    {"AdTestPanel", content::BuildAdTestPanel, [](AdFaultsRun& run) { EXPECT_TRUE(run.Tap("ShowRV")); },
     [](const AdFaultsRun& run) { return static_cast<int>(run.Logged("-- grant reward --")); }, true},
    {"ShowRewardedBoundToAComponent",
     [](Scene& scene) { scene.CreateObject("RewardHolder")->AddComponent<RewardHolder>(); },
     [](AdFaultsRun& run) {
       GameObject* holder = run.GetEngine().Find("RewardHolder");
       ASSERT_NE(holder, nullptr);
       EXPECT_TRUE(AdsManager::ShowRewarded(Corvane::WeakCallback(holder->GetComponent<RewardHolder>(), &RewardHolder::Grant)));
     },
     [](const AdFaultsRun&) { return RewardHolder::grants; }, false},
};

const Fault kFaults[] = {
    {"NoFault", {}, true, false},
    {"DisplayFails", {.failDisplay = true}, false, false},
    {"LoadsFailAfterADisplay", {.failLoadAfterDisplay = true}, true, false},
    {"CallbacksTwice", {.callbacksTwice = true}, true, false},
    {"CallbacksAfterTheSceneHasGone", {.callbackDelay = 3}, true, true},
    {"CallbacksFromAnotherThread", {.callbacksFromThread = true}, true, false},
    {"EverythingAtOnce", {.callbacksTwice = true, .callbackDelay = 3, .callbacksFromThread = true}, true, true},
};

struct FaultCase {
  const RewardPath* path;
  const Fault* fault;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.path->name << " / " << c.fault->name; }

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  for (const RewardPath& path : kPaths)
    for (const Fault& fault : kFaults) cases.push_back({&path, &fault});
  return cases;
}

class AdFaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(AdFaultMatrix, NoCrashAndEachRewardGrantedAtMostOnce) {
  const RewardPath& path = *GetParam().path;
  const Fault& fault = *GetParam().fault;
  AdFaultsRun run(path);
  ASSERT_TRUE(run.RunUntil([] { return AdsManager::IsRewardedReady(); }, 20)) << "a rewarded advert loads";
  run.Network().SetFaults(fault.faults);

  path.ask(run);
  if (fault.leaveTheScene) run.GetEngine().LoadScene(1);
  // Watch to the end, close the advert, and give late callbacks time to arrive.
  run.RunSeconds(1.5);
  run.Tap("AdClose");
  run.RunSeconds(fault.faults.callbackDelay * 2 + 1);

  const bool granted = fault.watched && (!fault.leaveTheScene || path.grantOutlivesTheScene);
  EXPECT_EQ(path.grants(run), granted ? 1 : 0);
  EXPECT_EQ(run.Network().Overlay(), nullptr) << "no advert left on screen";
  EXPECT_EQ(RewardHolder::offMainThread, 0) << "every callback reaches the game on the main thread";

  // The game asks again: a second reward follows a second watch, never an old callback.
  if (fault.faults.failLoadAfterDisplay || fault.leaveTheScene) return;
  const bool ready = run.RunUntil([] { return AdsManager::IsRewardedReady(); }, 20);
  EXPECT_EQ(ready, true);
  if (!ready) return;
  run.Network().SetFaults({});
  path.ask(run);
  run.RunSeconds(1.5);
  run.Tap("AdClose");
  run.RunSeconds(1);
  EXPECT_EQ(path.grants(run), granted ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(RewardPaths, AdFaultMatrix, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.path->name) + "_" + info.param.fault->name;
});

TEST(AdFaults, LoadsThatFailAfterADisplayAreRetriedAndAShowIsRefused) {
  AdFaultsRun run(kPaths[3]);
  ASSERT_TRUE(run.RunUntil([] { return AdsManager::IsRewardedReady(); }, 20));
  run.Network().SetFaults({.failLoadAfterDisplay = true});
  kPaths[3].ask(run);
  run.RunSeconds(1.5);
  run.Tap("AdClose");
  run.RunSeconds(20);  // the ad layer's retries, each failing
  EXPECT_FALSE(AdsManager::IsRewardedReady());
  EXPECT_FALSE(AdsManager::ShowRewarded(Corvane::WeakCallback(run.GetEngine().Find("RewardHolder")->GetComponent<RewardHolder>(),
                                                              &RewardHolder::Grant)));
  EXPECT_EQ(RewardHolder::grants, 1);
}

}  // namespace
