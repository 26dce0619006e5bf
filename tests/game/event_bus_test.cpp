// The event bus: handlers are (target, method) pairs in order; a raise walks the list it began with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/EventManager.h"

using namespace engine;
using game::EventManager;

namespace {
// Listeners append a line here when the bus calls them, so each test checks both which handlers
// ran and in what order. The fixture empties the list and creates the bus before any listener
// exists, because listeners reach the bus through EventManager::Instance() as they are enabled.
// Tests clear the list again between raises to look at one raise alone.
std::vector<std::string> calls;

class Listener : public Component {
 public:
  void Prepare() { calls.push_back(Name() + ".Prepare"); }
  void Other() { calls.push_back(Name() + ".Other"); }
  void Light(bool green) { calls.push_back(Name() + (green ? ".green" : ".red")); }
  void OnEnable() override { EventManager::Instance()->AddOnPrepareLevel(this, &Listener::Prepare); }
  void OnDisable() override { EventManager::Instance()->RemoveOnPrepareLevel(this, &Listener::Prepare); }
};

// Unsubscribes itself in the middle of a raise and raises another event from inside it.
class Quitter : public Component {
 public:
  // Leaves the list first and raises the other event second, so the nested raise runs while the
  // outer one is still under way and its own entry is already gone.
  void Prepare() {
    calls.push_back("Quitter.Prepare");
    EventManager::Instance()->RemoveOnPrepareLevel(this, &Quitter::Prepare);
    EventManager::Instance()->TrafficLightChanged(true);
  }
};

struct BusTest : ::testing::Test {
  BusTest() {
    calls.clear();
    bus = engine.CreateObject("EventManager")->AddComponent<EventManager>();
  }
  // The name is set after AddComponent has subscribed the listener. That works because handlers
  // read Name() when they are called, not when they are added.
  Listener* Make(const std::string& name) {
    auto* l = engine.CreateObject(name)->AddComponent<Listener>();
    l->SetName(name);
    return l;
  }
  Engine engine;
  EventManager* bus;
};
}  // namespace

TEST_F(BusTest, RaisingEmptyListsOrListsAHandlerLeftCallsNothing) {
  bus->PrepareLevel();
  bus->TrafficLightChanged(true);
  Listener* a = Make("A");
  bus->AddOnLightChanged(a, &Listener::Light);
  a->SetEnabled(false);  // leaves OnPrepareLevel, stays on OnLightChanged
  bus->PrepareLevel();
  EXPECT_TRUE(calls.empty());
  bus->TrafficLightChanged(false);
  EXPECT_EQ(calls, std::vector<std::string>{"A.red"});
}

TEST_F(BusTest, HandlersRunInOrderAndDisableEnableDoesNotDoubleThem) {
  Listener* a = Make("A");
  Make("B");
  // Disabling takes A out of the front of the list and enabling adds it at the end, so the order
  // becomes B, A with one entry each.
  a->SetEnabled(false);
  a->SetEnabled(true);
  bus->PrepareLevel();
  EXPECT_EQ(calls, (std::vector<std::string>{"B.Prepare", "A.Prepare"}));
}

TEST_F(BusTest, RemovalComparesTargetAndMethodAndTakesTheLastOccurrence) {
  Listener* a = Make("A");
  Listener* b = Make("B");
  bus->AddOnPrepareLevel(a, &Listener::Other);
  bus->AddOnPrepareLevel(a, &Listener::Prepare);  // a second time: runs twice
  bus->RemoveOnPrepareLevel(b, &Listener::Other);  // not there: ignored
  // The list is now A.Prepare, B.Prepare, A.Other, A.Prepare: two entries from OnEnable, then the
  // two added by hand.
  bus->PrepareLevel();
  EXPECT_EQ(calls, (std::vector<std::string>{"A.Prepare", "B.Prepare", "A.Other", "A.Prepare"}));
  calls.clear();
  bus->RemoveOnPrepareLevel(a, &Listener::Prepare);  // the last one goes, A's own stays first
  bus->PrepareLevel();
  EXPECT_EQ(calls, (std::vector<std::string>{"A.Prepare", "B.Prepare", "A.Other"}));
}

TEST_F(BusTest, AHandlerThatLeavesDuringARaiseFinishesItAndNestedRaisesComplete) {
  auto* q = engine.CreateObject("q")->AddComponent<Quitter>();
  bus->AddOnPrepareLevel(q, &Quitter::Prepare);
  Listener* a = Make("A");
  bus->AddOnLightChanged(a, &Listener::Light);
  bus->PrepareLevel();
  // A.Prepare still runs after Quitter has removed the entry before it; a walk by index over the
  // live list would have skipped A, which moves into the freed place. A.green comes between them
  // because the nested raise finishes before the outer one goes on.
  EXPECT_EQ(calls, (std::vector<std::string>{"Quitter.Prepare", "A.green", "A.Prepare"}));
  calls.clear();
  bus->PrepareLevel();
  EXPECT_EQ(calls, (std::vector<std::string>{"A.Prepare"}));
}

TEST_F(BusTest, WAndLInTheSameFrameCompleteThenFail) {
  class Ends : public Component {
   public:
    void Won() { calls.push_back("completed"); }
    void Lost() { calls.push_back("failed"); }
  };
  auto* e = engine.CreateObject("e")->AddComponent<Ends>();
  bus->AddLevelFailed(e, &Ends::Lost);
  bus->AddLevelCompleted(e, &Ends::Won);
  // L is pushed before W, and the failed handler was added before the completed one, so the
  // expected order can come from neither the input queue nor the order of subscription.
  engine.GetInput().Push({InputEvent::Type::KeyDown, Key::L, {}, 0});
  engine.GetInput().Push({InputEvent::Type::KeyDown, Key::W, {}, 0});
  engine.Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"completed", "failed"}));
}

TEST_F(BusTest, ADestroyedTargetThatNeverLeftIsSkipped) {
  class Careless : public Component {
   public:
    void Prepare() { calls.push_back("careless"); }
  };
  auto* c = engine.CreateObject("c")->AddComponent<Careless>();
  bus->AddOnPrepareLevel(c, &Careless::Prepare);
  // Careless has no OnDisable to unsubscribe it, so its entry is still listed when the object
  // goes. The frame lets the destruction take effect before the raise.
  engine.Destroy(&c->GetGameObject());
  engine.Frame();
  bus->PrepareLevel();
  EXPECT_TRUE(calls.empty());
}
