// The saves that belong together, cut by a kill: the real game plays headless in a child process on
// a store file and is killed the moment the first commit of the save reaches the file. Whatever the
// save (a win with its new-car quarter, a purchase, an advert unlock, a claim, a decline), the store
// then holds the whole of it: there is no moment between its writes at which a kill could tear it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adlayer/AdsManager.h"
#include "content/scenes/scenes.h"
#include "engine/app/engine_kit.h"
#include "engine/core/store.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "sdk/stand_ins.h"
#include "tests/engine/store_test_support.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// The game in the child: taps and keys as in the scenario tests; any step it cannot take ends the
// child with status 2, a save that never commits with status 0.
class ChildGame {
 public:
  ChildGame(std::unique_ptr<SqliteStore> store, bool adverts) : store_(store.get()), kit_(Options(std::move(store))) {
    Debug::SetEcho(false);
    if (adverts) standIns_ = sdk::InstallStandIns(engine_, {.fillRate = 1.0f, .latency = 0.5f, .watchSeconds = 2.0f});
    content::RegisterScenes(engine_);
    engine_.Boot(1);
  }

  // From now on, the first commit that reaches the file is the last thing this process does.
  void KillAtTheNextCommit() {
    store_->onCommitted = [] { ::raise(SIGKILL); };
  }
  void RunSeconds(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) engine_.Frame();
  }
  // Taps once the button has settled where the player sees it, as a player's finger would.
  void Tap(const std::string& name) {
    GameObject* go = engine_.Find(name);
    const Ref<Selectable> button(go ? go->GetComponent<Selectable>() : nullptr);
    for (int i = 0; i < 60 * 5 && button && button->IsActiveAndEnabled() && !button->IsSettled(); ++i) engine_.Frame();
    go = engine_.Find(name);
    std::optional<Vec2> centre = go ? ui_.CenterOf(*go) : std::nullopt;
    if (!centre) Fail(name + " is not on screen");
    engine_.GetInput().PushTap(*centre);
    engine_.Frame();
  }
  void Press(Key key) {
    engine_.GetInput().Push({InputEvent::Type::KeyDown, key, {}, 0});
    engine_.Frame();
    engine_.GetInput().Push({InputEvent::Type::KeyUp, key, {}, 0});
    engine_.Frame();
  }
  // Runs until the named object is shown, at most `seconds`.
  void WaitFor(const std::string& name, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60) && !Shown(name); ++i) engine_.Frame();
    if (!Shown(name)) Fail(name + " never showed");
  }
  bool Shown(const std::string& name) const {
    GameObject* go = engine_.Find(name);
    return go && go->GetTransform().LossyScale().x > 0.99f;
  }
  void WaitForAdverts() {
    for (int i = 0; i < 60 * 20 && !(Corvane::AdsManager::IsInitialized() && Corvane::AdsManager::IsRewardedReady()); ++i)
      engine_.Frame();
    if (!Corvane::AdsManager::IsRewardedReady()) Fail("no rewarded advert loaded");
  }
  // Taps a shop item once the mouse wheel has scrolled it into the list's view.
  void TapItem(int car) {
    const std::string name = "UICars_" + std::to_string(car);
    GameObject* view = engine_.Find("ShopViewport");
    GameObject* item = engine_.Find(name, true);
    if (!view || !item) Fail(name + " is not in the shop");
    for (int i = 0; i < 40; ++i) {
      const auto v = RectTransform::Of(*view)->CanvasRect();
      const auto r = RectTransform::Of(*item)->CanvasRect();
      if (r.y >= v.y && r.y + r.height <= v.y + v.height) break;
      engine_.GetInput().PushWheel(v.Center(), {0, r.y < v.y ? -1.0f : 1.0f});
      RunSeconds(0.3);
    }
    Tap(name);
  }
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    ::_exit(2);
  }

 private:
  static EngineOptions Options(std::unique_ptr<SqliteStore> store) {
    EngineOptions o;
    o.seed = 1;
    o.store = std::move(store);
    return o;
  }

  SqliteStore* store_;
  EngineKit kit_;
  Engine& engine_ = kit_.GetEngine();
  UISystem& ui_ = kit_.UI();
  sdk::StandIns standIns_;
};

struct SaveCase {
  const char* name;
  std::vector<std::pair<std::string, float>> saved;  // the progress the game starts from: "SliderFval" a float
  bool adverts;
  std::function<void(ChildGame&)> before;  // what leads up to the save
  std::function<void(ChildGame&)> save;    // the tap or key that saves, with the kill armed
  std::vector<std::pair<std::string, float>> whole;  // the save's entries as the store must hold them
  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class SaveKill : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveKill, AKillAtTheSavesFirstCommitLeavesItWhole) {
  const SaveCase& c = GetParam();
  store_test::TempDir dir;
  const fs::path file = dir.Path() / "store.db";
  {
    std::string problem;
    auto store = SqliteStore::Open(file, &problem);
    for (const auto& [key, value] : c.saved) {
      if (key == "SliderFval") store->SetFloat(key, value);
      else store->SetInt(key, static_cast<int>(value));
    }
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string problem;
    ChildGame game(SqliteStore::Open(file, &problem), c.adverts);
    game.RunSeconds(0.5);
    c.before(game);
    game.KillAtTheNextCommit();
    c.save(game);
    game.RunSeconds(1.0);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the game could not be led to the save";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was never committed (status " << status << ")";

  std::string problem;
  auto store = SqliteStore::Open(file, &problem);
  EXPECT_EQ(problem, "");
  for (const auto& [key, value] : c.whole) {
    const float held = store->HasKey(key) && store->GetInt(key, -7) == -7 ? store->GetFloat(key)
                                                                           : static_cast<float>(store->GetInt(key));
    EXPECT_EQ(held, value) << key;
  }
}

void WinLevel(ChildGame& game) {
  game.Tap("UI_TapToPlay");
  game.Press(Key::W);
}

// The test advert watched to its end, which earns the reward, and closed.
void WatchAdvert(ChildGame& game) {
  game.RunSeconds(2.2);
  game.Tap("AdClose");
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveKill,
    ::testing::Values(
        SaveCase{"win_with_its_quarter",
                 {{"Coin", 70}},
                 false,
                 [](ChildGame&) {},
                 WinLevel,
                 {{"Level", 1}, {"Coin", 70}, {"LevelSize", 100}, {"SliderFval", 0.25f}}},
        SaveCase{"purchase",
                 {{"Coin", 500}},
                 false,
                 [](ChildGame& game) {
                   game.Tap("storeObject");
                   game.WaitFor("ShopPanel", 2);
                 },
                 [](ChildGame& game) { game.TapItem(9); },  // Hauler, 450
                 {{"Car_Hauler", 1}, {"Coin", 50}, {"MyCar", 9}, {"SelectCar", 9}}},
        SaveCase{"advert_unlock",
                 {},
                 true,
                 [](ChildGame& game) {
                   game.WaitForAdverts();
                   game.Tap("storeObject");
                   game.WaitFor("ShopPanel", 2);
                   game.TapItem(2);  // Cabby
                 },
                 WatchAdvert,
                 {{"Car_Cabby", 1}, {"MyCar", 2}, {"SelectCar", 2}}},
        SaveCase{"claim",
                 {{"SliderFval", 0.75f}},
                 true,
                 [](ChildGame& game) {
                   game.WaitForAdverts();
                   WinLevel(game);
                   game.WaitFor("ClaimButton", 5);
                   game.Tap("ClaimButton");
                 },
                 WatchAdvert,
                 {{"SliderFval", 0}, {"Car_Pebble", 1}, {"MyCar", 1}, {"SelectCar", 1}, {"NextCar", 1}}},
        SaveCase{"decline",
                 {{"SliderFval", 0.75f}},
                 false,
                 [](ChildGame& game) {
                   WinLevel(game);
                   game.RunSeconds(6.0);  // "No thanks" wakes four seconds after the panel opens
                 },
                 [](ChildGame& game) { game.Tap("NoThanksButton"); },
                 {{"SliderFval", 0}, {"NextCar", 1}, {"Car_Pebble", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
