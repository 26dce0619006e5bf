// Tweens: exact end values, ease shapes, callbacks, target lifetime, delays, loops, time scale,
// shakes, punches and jumps.
#include "engine/app/engine_kit.h"
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Turns seconds into frames for RunSeconds; the tests count on a one-second tween taking 60
// frames.
constexpr int kFramesPerSecond = 60;

// A widget-like holder of the values UI code tweens: fill amounts, offsets, colours.
class Gauge : public Component {
 public:
  // The members start at 0, zero and white, and are public so that getter and setter lambdas can
  // reach them.
  float fill = 0;
  Vec3 offset{0.0f};
  Color tint = Color::White();
};

// Brings positions, rotations and colours to one type, so a single table can hold them all. A Vec3
// is padded with 0, which is why those expected values end in 0. Rotations are compared number by
// number, so a quaternion with all signs flipped would count as different.
Vec4 AsVec4(const Vec3& v) { return {v.x, v.y, v.z, 0}; }
Vec4 AsVec4(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
Vec4 AsVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Each test gets an engine of its own, so frame counts and live tweens start afresh.
class TweenTest : public ::testing::Test {
 protected:
  Transform& NewObject(const std::string& name, Transform* parent = nullptr) {
    return engine_.CreateObject(name, parent)->GetTransform();
  }
  // Rounds instead of cutting off, because a product such as 0.6f * 60 may land just beside 36 and
  // must not lose a frame.
  void RunSeconds(float seconds) { engine_.RunFrames(static_cast<int>(std::lround(seconds * kFramesPerSecond))); }

  // Must stay first: the two references below are taken from it.
  EngineKit kit_{{}, kOnlyTweens};
  Engine& engine_ = kit_.GetEngine();
  TweenManager& tweens_ = kit_.Tweens();
};

// What every shortcut acts on: a root object, a child of a moved and turned level piece, a gauge.
struct Targets {
  Transform& root;
  Transform& child;
  Gauge& gauge;
};

// One row of the table: start launches a one-second tween on fresh targets, and read fetches the
// value it should have changed.
struct EndCase {
  const char* name;
  std::function<Tween(Targets&)> start;
  std::function<Vec4(const Targets&)> read;
  Vec4 expected;
  float tolerance = 0;  // 0: exactly
};

// After its full second each kind of tween must have left its target on the expected value, to the
// last bit unless a row gives a tolerance. Values such as 0.3f have no exact binary form, so
// interpolating up to the end could miss by a rounding error. Eases that overshoot, like OutBack
// and OutElastic, must not leave a trace either.
TEST_F(TweenTest, EveryKindEndsOnItsValue) {
  // Three different coordinates, so a single-axis tween that touched a neighbour would show:
  // DOMoveX to 0.3 must leave {0.3, 2, 3}.
  const Vec3 rootStart(1, 2, 3), childStart(1, 2, 3);
  // Shakes and punches on the child must come back to these poses, which differ from the identity
  // so that a reset to zero would fail.
  const Quat rootTurn = math::Euler({0, 30, 0}), childTurn = math::Euler({0, -40, 0});
  const std::vector<EndCase> cases = {
      {"DOMove", [](Targets& t) { return DOMove(t.root, {4, 5, 6}, 1); },
       [](const Targets& t) { return AsVec4(t.root.Position()); }, {4, 5, 6, 0}},
      {"DOMoveX", [](Targets& t) { return DOMoveX(t.root, 0.3f, 1); },
       [](const Targets& t) { return AsVec4(t.root.Position()); }, {0.3f, 2, 3, 0}},
      {"DOMoveY", [](Targets& t) { return DOMoveY(t.root, 0.3f, 1); },
       [](const Targets& t) { return AsVec4(t.root.Position()); }, {1, 0.3f, 3, 0}},
      {"DOMoveZ", [](Targets& t) { return DOMoveZ(t.root, 0.3f, 1); },
       [](const Targets& t) { return AsVec4(t.root.Position()); }, {1, 2, 0.3f, 0}},
      {"DOLocalMove", [](Targets& t) { return DOLocalMove(t.child, {0.1f, -2, 15}, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, {0.1f, -2, 15, 0}},
      {"DOLocalMoveX", [](Targets& t) { return DOLocalMoveX(t.child, -0.7f, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, {-0.7f, 2, 3, 0}},
      {"DOLocalMoveY", [](Targets& t) { return DOLocalMoveY(t.child, 8, 1).SetEase(Ease::OutBack); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, {1, 8, 3, 0}},
      {"DOLocalMoveZ", [](Targets& t) { return DOLocalMoveZ(t.child, 0.1f, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, {1, 2, 0.1f, 0}},
      {"DOScale", [](Targets& t) { return DOScale(t.child, Vec3(2, 0.3f, 1.25f), 1).SetEase(Ease::OutElastic); },
       [](const Targets& t) { return AsVec4(t.child.LocalScale()); }, {2, 0.3f, 1.25f, 0}},
      {"DOScale uniform", [](Targets& t) { return DOScale(t.child, 0.0f, 1).SetEase(Ease::OutBounce); },
       [](const Targets& t) { return AsVec4(t.child.LocalScale()); }, {0, 0, 0, 0}},
      {"DOScaleX", [](Targets& t) { return DOScaleX(t.child, 0.1f, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalScale()); }, {0.1f, 1, 1, 0}},
      {"DOScaleY", [](Targets& t) { return DOScaleY(t.child, 1.1f, 1).SetEase(Ease::OutBack); },
       [](const Targets& t) { return AsVec4(t.child.LocalScale()); }, {1, 1.1f, 1, 0}},
      {"DOScaleZ", [](Targets& t) { return DOScaleZ(t.child, 2.4f, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalScale()); }, {1, 1, 2.4f, 0}},
      {"DORotate", [](Targets& t) { return DORotate(t.root, {10, 200, -30}, 1).SetEase(Ease::InOutElastic); },
       [](const Targets& t) { return AsVec4(t.root.Rotation()); }, AsVec4(math::Euler({10, 200, -30}))},
      {"DOLocalRotate", [](Targets& t) { return DOLocalRotate(t.child, {0, 90, 45}, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalRotation()); }, AsVec4(math::Euler({0, 90, 45}))},
      {"DORotateQuaternion",
       [](Targets& t) { return DORotateQuaternion(t.root, math::AngleAxis(120, {1, 1, 0}), 1); },
       [](const Targets& t) { return AsVec4(t.root.Rotation()); }, AsVec4(math::AngleAxis(120, {1, 1, 0}))},
      {"DOLookAt", [](Targets& t) { return DOLookAt(t.root, {1, 12, 3}, 1); },
       [](const Targets& t) { return AsVec4(t.root.Forward()); }, {0, 1, 0, 0}, 1e-5f},
      {"DOLookAt about Y only", [](Targets& t) { return DOLookAt(t.root, {11, 12, 3}, 1, AxisConstraint::Y); },
       [](const Targets& t) { return AsVec4(t.root.Forward()); }, {1, 0, 0, 0}, 1e-5f},
      {"DOJump", [](Targets& t) { return DOJump(t.root, {5, 0.1f, -5}, 2, 2, 1); },
       [](const Targets& t) { return AsVec4(t.root.Position()); }, {5, 0.1f, -5, 0}},
      {"DOLocalJump", [](Targets& t) { return DOLocalJump(t.child, {0, 15, 0}, 1, 1, 1).SetEase(Ease::InBack); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, {0, 15, 0, 0}},
      {"DOShakePosition", [](Targets& t) { return DOShakePosition(t.child, 1, 2); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, AsVec4(childStart)},
      {"DOShakeRotation", [](Targets& t) { return DOShakeRotation(t.child, 1, Vec3(0, 0, 30)); },
       [](const Targets& t) { return AsVec4(t.child.LocalRotation()); }, AsVec4(childTurn)},
      {"DOPunchPosition", [](Targets& t) { return DOPunchPosition(t.child, {0, -50, 0}, 1, 1, 5); },
       [](const Targets& t) { return AsVec4(t.child.LocalPosition()); }, AsVec4(childStart)},
      {"DOPunchScale", [](Targets& t) { return DOPunchScale(t.child, Vec3(0.5f), 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalScale()); }, {1, 1, 1, 0}},
      {"DOPunchRotation", [](Targets& t) { return DOPunchRotation(t.child, {0, 0, 20}, 1); },
       [](const Targets& t) { return AsVec4(t.child.LocalRotation()); }, AsVec4(childTurn)},
      {"To float",
       [](Targets& t) {
         // The lambdas copy this pointer because they run in later frames, long after this
         // function has returned.
         Gauge* g = &t.gauge;
         return To(g, [g] { return g->fill; }, [g](float v) { g->fill = v; }, 0.7f, 1).SetEase(Ease::InSine);
       },
       [](const Targets& t) { return Vec4(t.gauge.fill, 0, 0, 0); }, {0.7f, 0, 0, 0}},
      {"To vector",
       [](Targets& t) {
         Gauge* g = &t.gauge;
         return To(g, [g] { return g->offset; }, [g](Vec3 v) { g->offset = v; }, Vec3(0.1f, 0.2f, 0.3f), 1);
       },
       [](const Targets& t) { return AsVec4(t.gauge.offset); }, {0.1f, 0.2f, 0.3f, 0}},
      {"To colour",
       [](Targets& t) {
         Gauge* g = &t.gauge;
         return To(g, [g] { return g->tint; }, [g](Color c) { g->tint = c; }, Color(0.1f, 0.2f, 0.3f, 0.4f), 1);
       },
       [](const Targets& t) { return AsVec4(t.gauge.tint); }, {0.1f, 0.2f, 0.3f, 0.4f}},
  };

  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& root = NewObject("Root");
    root.SetPosition(rootStart);
    root.SetRotation(rootTurn);
    // The parent is both moved and turned, so the child's local and world values differ and a
    // local tween that wrote world values would miss.
    Transform& piece = NewObject("Piece");
    piece.SetPosition({10, 0, -4});
    piece.SetRotation(math::Euler({0, 90, 0}));
    Transform& child = NewObject("Item", &piece);
    child.SetLocalPosition(childStart);
    child.SetLocalRotation(childTurn);
    Targets targets{root, child, *root.GetGameObject().AddComponent<Gauge>()};

    const Tween tween = c.start(targets);
    RunSeconds(1);
    // One frame beyond the 60, so a tween left a rounding error short of its end has finished too.
    engine_.Frame();
    EXPECT_FALSE(tween.IsActive());
    const Vec4 actual = c.read(targets);
    for (int i = 0; i < 4; ++i) {
      // The two look-at rows need the tolerance, as they read a direction derived from the
      // rotation. From (1, 2, 3) the target (1, 12, 3) lies straight up, giving (0, 1, 0). With
      // turning about Y only, the target (11, 12, 3) loses its height difference and gives (1, 0,
      // 0).
      if (c.tolerance == 0) {
        EXPECT_EQ(actual[i], c.expected[i]) << "component " << i;
      } else {
        EXPECT_NEAR(actual[i], c.expected[i], c.tolerance) << "component " << i;
      }
    }
  }
}

// Samples each ease at 30 of 60 frames. At half time OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InQuad
// 0.5 * 0.5 = 0.25. OutBounce is on its second arc there: 7.5625 * (0.5 - 6/11)^2 + 0.75 =
// 0.765625.
TEST_F(TweenTest, EaseShapesTheWayHalfwayThrough) {
  struct Row {
    const char* name;
    Ease ease;  // Unset: no ease set, so the default
    float fractionAtHalf;
  };
  const Row rows[] = {
      {"default is OutQuad", Ease::Unset, 0.75f}, {"Linear", Ease::Linear, 0.5f},
      {"InQuad", Ease::InQuad, 0.25f},            {"InOutExpo", Ease::InOutExpo, 0.5f},
      {"OutBounce", Ease::OutBounce, 0.765625f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Transform& t = NewObject("Mover");
    const Tween tween = DOMoveX(t, 100, 1);
    // Unset is just the table's mark for "leave the default" and is not passed on.
    if (row.ease != Ease::Unset) tween.SetEase(row.ease);
    RunSeconds(0.5f);
    EXPECT_NEAR(t.Position().x, 100 * row.fractionAtHalf, 0.01f);
    // Lets the tween finish, so it is not still running during the next row.
    RunSeconds(0.5f);
  }
}

// Runs for twice the tween's length, so a completion or update that came again afterwards would be
// counted.
TEST_F(TweenTest, CompletionRunsOnceAfterTheFinalValueInTheLastFrame) {
  Transform& t = NewObject("Bar");
  int calls = 0, updates = 0;
  float seen = -1;
  uint64_t frame = 0;
  DOMoveX(t, 0.3f, 1)
      .SetEase(Ease::OutBounce)
      .OnUpdate([&] { ++updates; })
      .OnComplete([&] {
        ++calls;
        // Reads the target from inside the callback: the exact end value has to be written before
        // the completion runs.
        seen = t.Position().x;
        frame = Time::FrameCount();
      });
  RunSeconds(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 0.3f);
  // The completion belongs to the 60th frame itself, not to the one after it.
  EXPECT_EQ(frame, 60u);
  // One update for each frame, the final one included.
  EXPECT_EQ(updates, 60);
}

TEST_F(TweenTest, ScalePopChainsFromItsCompletionAndSettlesAtOne) {
  Transform& bar = NewObject("ProgressBar");
  float peak = 0;
  // The second tween is created inside the completion of the first, so it starts from the full
  // 1.25. Both lambdas refer to locals of this test, which outlive the frames run here.
  auto pop = [&] {
    DOScale(bar, Vec3(1.25f), 0.25f).SetEase(Ease::InOutExpo).OnComplete([&] {
      peak = bar.LocalScale().x;
      DOScale(bar, Vec3(1), 0.25f).SetEase(Ease::InOutExpo);
    });
  };
  pop();
  // The two halves take 15 frames each, 30 in all; 36 are run to leave some slack.
  RunSeconds(0.6f);
  EXPECT_EQ(peak, 1.25f);
  EXPECT_EQ(bar.LocalScale(), Vec3(1));

  // Crossings faster than the pop start new pops on top of the running ones.
  pop();
  // Six frames into the first pop, so the second starts while the bar is still growing. Both
  // chains then write the same scale, and the bar must still settle at 1 with no tween left over.
  RunSeconds(0.1f);
  pop();
  RunSeconds(1);
  EXPECT_EQ(bar.LocalScale(), Vec3(1));
  EXPECT_EQ(tweens_.ActiveCount(), 0u);
}

TEST_F(TweenTest, ALaterTweenStartsFromWhereTheEarlierOneHasGotAndWins) {
  Transform& t = NewObject("Hand");
  DOMoveX(t, 10, 1).SetEase(Ease::Linear);
  RunSeconds(0.5f);
  DOMoveX(t, 0, 1).SetEase(Ease::Linear);
  // At this point x is 5. In this frame the first tween moves it to 10 * 31/60 = 5.167, and the
  // second, starting there, takes 1/60 off, which leaves about 5.081.
  engine_.Frame();
  // The earlier tween wrote 31/60 of the way, then the later one read that and took its first step back.
  EXPECT_NEAR(t.Position().x, 10.0f * 31 / 60 * 59 / 60, 1e-3f);
  // The first tween is still heading for 10 during 29 of these frames, but the later one writes
  // after it, so x ends on exactly 0.
  RunSeconds(1);
  EXPECT_EQ(t.Position().x, 0.0f);
}

// Covers two kinds of target, a Transform and a component with its own getter and setter. Once the
// target is gone the tween must stop without writing and without reporting completion.
TEST_F(TweenTest, DestroyedTargetEndsQuietly) {
  Transform& car = NewObject("Car");
  GameObject* panel = engine_.CreateObject("Panel");
  Gauge* gauge = panel->AddComponent<Gauge>();
  int completions = 0, writes = 0;
  const Tween move = DOMove(car, {10, 0, 0}, 1).OnComplete([&] { ++completions; });
  // The first argument is the object whose lifetime bounds the tween. The lambdas hold a bare
  // pointer to it, so calling them after its destruction would touch a dead object.
  To(gauge, [gauge] { return gauge->fill; },
     [gauge, &writes](float v) {
       gauge->fill = v;
       ++writes;
     },
     1, 1)
      .OnComplete([&] { ++completions; });
  RunSeconds(0.5f);

  Destroy(&car.GetGameObject());
  Destroy(panel);
  engine_.Frame();  // both go at the end of this frame
  // Counted after the frame in which the objects go, since a write during that frame is still
  // allowed.
  const int writesBefore = writes;
  RunSeconds(1);
  EXPECT_EQ(writes, writesBefore);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(move.IsActive());
  EXPECT_EQ(tweens_.ActiveCount(), 0u);

  // With an empty reference as its target a tween is not active even at the start.
  EXPECT_FALSE(To(Ref<Object>(), [] { return 0.0f; }, [](float) {}, 1, 1).IsActive());
}

// Callbacks here change the set of tweens while it is being run through: they create hundreds,
// kill their own tween and another, and complete one from its own update.
TEST_F(TweenTest, CallbacksMayKillAndCreateTweens) {
  // Gathers what the callbacks need, so that one reference to it is all they capture.
  struct Story {
    Transform& a;
    Tween first, other;
    bool otherCompleted = false;
    int chainedCompletions = 0;
  } story{NewObject("A"), {}, {}};
  Transform& b = NewObject("B");
  story.other = DOMoveX(b, 10, 2).OnComplete([&story] { story.otherCompleted = true; });
  // One small capture keeps the callback inside the tween's own storage, which must not move under it.
  story.first = DOMoveX(story.a, 5, 0.5f).OnComplete([&story] {
    // Many tweens made in the middle of a completion strain whatever holds the running ones. All
    // of them move z, to 0 up to 199; the last one made writes last, so z must end at 199.
    for (int i = 0; i < 200; ++i) DOMoveZ(story.a, static_cast<float>(i), 0.1f);
    // Kills the tween whose completion is running at this moment; that has to be harmless.
    story.first.Kill();
    story.other.Kill();
    DOMoveY(story.a, 3, 0.5f).OnComplete([&story] { ++story.chainedCompletions; });
  });
  // A tween that completes itself from its own update.
  Transform& c = NewObject("C");
  int selfCompletions = 0;
  Tween self;
  // The handle is captured by reference because it is assigned only when the whole chain has
  // returned. The first update comes in a later frame and finds it filled in.
  self = DOMoveX(c, 8, 1).OnUpdate([&self] { self.Complete(); }).OnComplete([&] { ++selfCompletions; });

  RunSeconds(2);
  EXPECT_FALSE(story.otherCompleted);
  // The other tween was killed half a second into its two, so it must not have reached 10.
  EXPECT_LT(b.Position().x, 10.0f);
  EXPECT_EQ(story.chainedCompletions, 1);
  // One coordinate from each source: x from the first tween, y from the one chained to it, z from
  // the last of the 200.
  EXPECT_EQ(story.a.Position(), Vec3(5, 3, 199));
  // Completing from inside an update must not lead to a second completion when that update
  // returns.
  EXPECT_EQ(selfCompletions, 1);
  EXPECT_EQ(c.Position().x, 8.0f);
}

TEST_F(TweenTest, KillCompleteAndCallsOnEndedTweens) {
  Transform& t = NewObject("Panel");
  int completions = 0;
  DOMoveX(t, 10, 1).OnComplete([&] { ++completions; });
  DOScale(t, 3.0f, 1).OnComplete([&] { ++completions; });
  RunSeconds(0.5f);
  const Vec3 heldPosition = t.Position(), heldScale = t.LocalScale();
  // Ends both the move and the scale of this transform where they stand, without running their
  // completions.
  DOKill(t);
  RunSeconds(1);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(t.Position(), heldPosition);
  EXPECT_EQ(t.LocalScale(), heldScale);

  // Completing a tween still in its delay writes its end value at once.
  const Tween delayed = DOMoveY(t, 4, 1).SetDelay(5).OnComplete([&completions, &t] {
    // Started while Complete is still at work on the ended tween. Should one of these take over
    // its place, the old handle used below must not reach it.
    for (int i = 0; i < 100; ++i) DOScaleX(t, 2, 0.1f);
    ++completions;
  });
  delayed.Complete();
  // Complete runs the callback before it returns, so no frame is needed in between.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(t.Position().y, 4.0f);
  EXPECT_FALSE(delayed.IsActive());

  // Calls on an ended tween or an empty handle do nothing, and touch no live tween: the
  // scale tweens started by the completion still finish.
  delayed.SetEase(Ease::InBack).SetLoops(3).OnComplete([&] { ++completions; }).Kill(true);
  // A default handle refers to no tween; setters on it still return a handle, so chains stay
  // valid.
  const Tween empty = Tween().SetDelay(1);
  empty.Pause();
  EXPECT_FALSE(empty.IsActive());
  EXPECT_FALSE(empty.IsPlaying());
  RunSeconds(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(t.Position().y, 4.0f);
  // The scale tweens made by the completion ran to their end, untouched by the Kill on the old
  // handle.
  EXPECT_EQ(t.LocalScale().x, 2.0f);
}

TEST_F(TweenTest, PauseHoldsAndPlayResumes) {
  Transform& t = NewObject("Button");
  const Tween tween = DOMoveX(t, 10, 1).SetEase(Ease::Linear);
  RunSeconds(0.5f);
  tween.Pause();
  const float held = t.Position().x;
  RunSeconds(1);
  // Compared exactly: a paused tween must not creep.
  EXPECT_EQ(t.Position().x, held);
  EXPECT_TRUE(tween.IsActive());
  EXPECT_FALSE(tween.IsPlaying());
  tween.Play();
  // Thirty frames before the pause and thirty after it make the full second; the second spent
  // paused does not count.
  RunSeconds(0.5f);
  EXPECT_EQ(t.Position().x, 10.0f);
}

TEST_F(TweenTest, DelayWaitsAndTheStartIsReadAfterIt) {
  Transform& t = NewObject("Coin");
  DOMoveX(t, 10, 1).SetDelay(0.5f).SetEase(Ease::Linear);
  // 24 frames, still inside the delay of 30, so the target must not have moved.
  RunSeconds(0.4f);
  EXPECT_EQ(t.Position().x, 0.0f);
  // Moved while the tween waits. The start has to be read when the delay is over, so the way runs
  // from 4 to 10.
  t.SetPosition({4, 0, 0});
  RunSeconds(0.6f);
  // One second in, the tween is half done: 4 + 6 / 2 = 7. A start read at creation would give 5.
  EXPECT_NEAR(t.Position().x, 7.0f, 0.01f);
  RunSeconds(0.5f);
  EXPECT_EQ(t.Position().x, 10.0f);
}

TEST_F(TweenTest, LoopsOfEachType) {
  struct Row {
    const char* name;
    int loops;
    LoopType type;
    float atOneAndAHalf, atEnd;
  };
  // At 1.5 seconds the second loop is half done: restart is at 5 again, yoyo is at 5 on its way
  // back, and incremental has added 5 to the 10 it had reached. An even number of yoyo loops ends
  // at the start, an odd number at the target.
  const Row rows[] = {
      {"restart twice", 2, LoopType::Restart, 5, 10},
      {"yoyo twice", 2, LoopType::Yoyo, 5, 0},
      {"yoyo three times", 3, LoopType::Yoyo, 5, 10},
      {"incremental twice", 2, LoopType::Incremental, 15, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Transform& t = NewObject("Light");
    int completions = 0;
    DOMoveX(t, 10, 1).SetEase(Ease::Linear).SetLoops(row.loops, row.type).OnComplete([&] { ++completions; });
    RunSeconds(1.5f);
    EXPECT_NEAR(t.Position().x, row.atOneAndAHalf, 0.01f);
    EXPECT_EQ(completions, 0);
    // Brings the total to 3.5 seconds, beyond the longest row of three loops.
    RunSeconds(2);
    EXPECT_EQ(t.Position().x, row.atEnd);
    EXPECT_EQ(completions, 1);
  }

  Transform& forever = NewObject("Blinker");
  bool completed = false;
  // A loop count of -1 means without end, so this completion must never run.
  const Tween endless = DOMoveX(forever, 10, 1).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo).OnComplete([&] {
    completed = true;
  });
  // Eleven loops are over and the twelfth, which runs backwards, is a quarter done: 10 - 2.5 =
  // 7.5. Running forwards it would be at 2.5.
  RunSeconds(11.25f);
  EXPECT_NEAR(forever.Position().x, 7.5f, 0.01f);
  EXPECT_TRUE(endless.IsActive());
  EXPECT_FALSE(completed);
}

TEST_F(TweenTest, UnscaledTweensRunWhileTimeIsStopped) {
  Transform& scaled = NewObject("World");
  Transform& unscaled = NewObject("Menu");
  // Stops scaled time altogether. The ordinary tween must wait, still active, while the one with
  // SetUpdate(true) goes by unscaled time and finishes.
  Time::SetTimeScale(0);
  const Tween held = DOMoveX(scaled, 10, 1);
  DOMoveX(unscaled, 10, 1).SetUpdate(true);
  RunSeconds(1);
  EXPECT_EQ(scaled.Position().x, 0.0f);
  EXPECT_TRUE(held.IsActive());
  EXPECT_EQ(unscaled.Position().x, 10.0f);
}

// Follows the largest departure from the start pose over the whole second. It must stay within the
// strength, yet be large enough to show real movement, and the pose must come back exactly.
TEST_F(TweenTest, ShakesAndPunchesStayWithinTheirStrengthAndComeBack) {
  struct Row {
    const char* name;
    std::function<Tween(Transform&)> start;
    std::function<float(const Transform&)> deviation;  // from the start pose
    float strength;
  };
  const Vec3 start(1, 2, 3);
  const Quat turn = math::Euler({0, 45, 0});
  auto moved = [start](const Transform& t) { return glm::distance(t.LocalPosition(), start); };
  // Rotation shakes add to the Euler angles: the largest change of one angle.
  auto turned = [](const Transform& t) {
    const Vec3 change = math::ToEuler(t.LocalRotation()) - Vec3(0, 45, 0);
    float largest = 0;
    // The remainder folds a difference into -180 to 180, so an angle read as 359 where 0 was
    // expected counts as 1 and not as 359.
    for (int axis = 0; axis < 3; ++axis) largest = std::max(largest, std::abs(std::remainder(change[axis], 360.0f)));
    return largest;
  };
  const Row rows[] = {
      {"shake position", [](Transform& t) { return DOShakePosition(t, 1, 2.0f); }, moved, 2},
      {"shake position without fading", [](Transform& t) { return DOShakePosition(t, 1, 2.0f, 10, 90, false, false); },
       moved, 2},
      {"shake rotation", [](Transform& t) { return DOShakeRotation(t, 1, 20.0f); }, turned, 20},
      {"punch position", [](Transform& t) { return DOPunchPosition(t, {0, -5, 0}, 1, 4, 5); }, moved, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Transform& t = NewObject("Camera");
    t.SetLocalPosition(start);
    t.SetLocalRotation(turn);
    row.start(t);
    float largest = 0;
    for (int frame = 0; frame < kFramesPerSecond; ++frame) {
      engine_.Frame();
      largest = std::max(largest, row.deviation(t));
    }
    // The small factor allows for float rounding; for a strength of 2 the limits are 2.002 above
    // and 0.8 below.
    EXPECT_LE(largest, row.strength * 1.001f);
    EXPECT_GT(largest, row.strength * 0.4f);
    // One more frame lets the effect end, after which the pose is compared without tolerance.
    engine_.Frame();
    EXPECT_EQ(t.LocalPosition(), start);
    EXPECT_EQ(t.LocalRotation(), turn);
  }
}

// Positions of a shaking camera over half a second, in an engine seeded with `seed`.
std::vector<Vec3> ShakePath(uint64_t seed) {
  EngineOptions options;
  options.seed = seed;
  // A new engine for each call, so two paths can differ only through the seed.
  EngineKit kit(std::move(options), kOnlyTweens);
  Engine& engine = kit.GetEngine();
  Transform& camera = engine.CreateObject("Camera")->GetTransform();
  DOShakePosition(camera, 1, 2.0f);
  std::vector<Vec3> path;
  // Half of the one-second shake, so the positions are taken while the camera is still moving.
  for (int frame = 0; frame < 30; ++frame) {
    engine.Frame();
    path.push_back(camera.Position());
  }
  return path;
}

// The second expectation guards the first: a shake that ignored the seed would pass the equality
// but fail here.
TEST(TweenShakeTest, SameSeedShakesTheSameWay) {
  EXPECT_EQ(ShakePath(7), ShakePath(7));
  EXPECT_NE(ShakePath(7), ShakePath(8));
}

TEST_F(TweenTest, LocalJumpRisesItsPowerForEachJumpAndLands) {
  for (int jumps : {1, 3}) {
    SCOPED_TRACE(jumps);
    Transform& piece = NewObject("Piece");
    // The parent stands at height 5, so a jump measured in world space would not fit the local
    // heights expected below.
    piece.SetPosition({10, 5, 0});
    Transform& label = NewObject("Label", &piece);
    label.SetLocalPosition({0, 1, 0});
    DOLocalJump(label, {0, 1, 4}, 2, jumps, 1);

    std::vector<float> heights;
    for (int frame = 0; frame < kFramesPerSecond; ++frame) {
      engine_.Frame();
      heights.push_back(label.LocalPosition().y);
    }
    std::vector<float> peaks;
    // A peak is higher than the sample before it and no lower than the one after. The uneven
    // comparison counts a flat top once: in 2, 3, 3, 2 only the first 3 qualifies. Writing i + 1 <
    // size also avoids wrapping below zero for an empty list.
    for (size_t i = 1; i + 1 < heights.size(); ++i)
      if (heights[i] > heights[i - 1] && heights[i] >= heights[i + 1]) peaks.push_back(heights[i]);
    ASSERT_EQ(peaks.size(), static_cast<size_t>(jumps));
    // The start height of 1 plus the jump power of 2. Frames may fall on either side of the true
    // top, hence the tolerance.
    for (float peak : peaks) EXPECT_NEAR(peak, 1 + 2, 0.05f);
    // The landing is exact, and already reached in the last of the 60 frames.
    EXPECT_EQ(label.LocalPosition(), Vec3(0, 1, 4));
  }
}

}  // namespace
