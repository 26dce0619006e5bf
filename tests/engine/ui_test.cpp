// The UI model: rect layout on the reference canvas, hit-testing order, taps that click,
// blockers, sliders, scroll lists and UI events.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "engine/app/engine_kit.h"
#include "engine/core/engine.h"
#include "engine/core/trace.h"
#include "platform/ui.h"

using namespace engine;

namespace {

using Rect = RectTransform::Rect;

// Test names from the cases' descriptions.
struct CaseName {
  // gtest calls this with a TestParamInfo of whichever case struct the suite uses, so Info is a
  // template parameter and a case type only needs a `name` field that converts to std::string.
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.name;
    // gtest rejects parameter names with spaces or punctuation, so "top-right corner inset"
    // becomes "top_right_corner_inset". Two cases in one table must still differ after this
    // replacement, since duplicate names within a suite are an error. The cast keeps std::isalnum
    // defined when char is signed and holds a negative value.
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
  }
};

// x and y are the lower-left corner and y grows upwards, in canvas units. The four checks are
// non-fatal, so one wrong field does not hide the others.
void ExpectRect(const Rect& actual, const Rect& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.width, expected.width);
  EXPECT_FLOAT_EQ(actual.height, expected.height);
}

// gtest builds a new fixture for each test, so no objects, input or clock carry over. `kit` must
// stay declared first: `engine` and `ui` are references taken from it, and members are initialised
// in declaration order.
struct UITest : ::testing::Test {
  EngineKit kit{{}, kOnlyUI};
  Engine& engine = kit.GetEngine();
  UISystem& ui = kit.UI();

  GameObject* NewCanvas(const std::string& name, int sortingOrder = 0) {
    GameObject* go = engine.CreateObject(name);
    go->AddComponent<Canvas>()->sortingOrder = sortingOrder;
    return go;
  }
  // A centre-anchored rect at `center` (canvas units when the parent is a canvas).
  GameObject* NewPanel(GameObject* parent, const std::string& name, Vec2 center, Vec2 size) {
    GameObject* go = engine.CreateObject(name, &parent->GetTransform());
    auto* rt = go->AddComponent<RectTransform>();
    // With both anchors at the parent's lower-left corner, `center` is measured from that corner
    // and sizeDelta is the whole size. Under a nested parent the offset is local: {200, 400} in a
    // 400 × 400 viewport centred at (540, 960) lands at canvas point (540, 1160).
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->anchoredPosition = center;
    rt->sizeDelta = size;
    return go;
  }
  GameObject* NewImage(GameObject* parent, const std::string& name, Vec2 center, Vec2 size) {
    GameObject* go = NewPanel(parent, name, center, size);
    go->AddComponent<Image>();
    return go;
  }
  // Fills the parent, which is the whole screen only when the parent is a canvas. The anchors span
  // the parent and sizeDelta stays zero, so the rect follows the parent's size; the slider test
  // uses this for its fill area.
  GameObject* NewFullScreenImage(GameObject* parent, const std::string& name) {
    GameObject* go = NewImage(parent, name, {0, 0}, {0, 0});
    auto* rt = RectTransform::Of(*go);
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    return go;
  }
  Button* NewButton(GameObject* parent, const std::string& name, Vec2 center, int& clicks) {
    GameObject* go = NewImage(parent, name, center, {200, 200});
    auto* button = go->AddComponent<Button>();
    button->targetGraphic = go->GetComponent<Image>();
    // The listener keeps a reference to the caller's counter, so the counter must live for as long
    // as a tap can reach this button.
    button->onClick.AddListener([&clicks] { ++clicks; });
    return button;
  }

  // Only queues the event; the UI reacts in the next engine.Frame(). Several pushes before one
  // frame are therefore handled together in that frame.
  void Push(InputEvent::Type type, Vec2 position) { engine.GetInput().Push({type, Key::None, position, 0}); }
  // Press and release arrive in the same frame, so a click has to come from that single frame.
  // Tests that need to look at the held state push the two events separately.
  void Tap(Vec2 position) {
    Push(InputEvent::Type::PointerDown, position);
    Push(InputEvent::Type::PointerUp, position);
    engine.Frame();
  }
  // Press, move in `steps` moves to `to`, release, one frame per step.
  void Drag(Vec2 from, Vec2 to, int steps = 4) {
    Push(InputEvent::Type::PointerDown, from);
    engine.Frame();
    // Starting at 1 makes the first move leave the press point and the last one land exactly on
    // `to`: 900 to 1200 in four steps visits 975, 1050, 1125 and 1200. A drag takes steps + 2
    // frames in total, and the size of each step sets the speed a scroll list sees.
    for (int i = 1; i <= steps; ++i) {
      Push(InputEvent::Type::PointerMove, from + (to - from) * (float(i) / float(steps)));
      engine.Frame();
    }
    Push(InputEvent::Type::PointerUp, to);
    engine.Frame();
  }
  // Returns a name rather than a pointer so a failed comparison prints which object was hit. An
  // empty string means that nothing was.
  std::string HitName(Vec2 point) const {
    GameObject* hit = ui.HitTest(point);
    return hit ? hit->Name() : "";
  }
};

// ---- layout -----------------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  // These fields are copied unchanged to the RectTransform under test, whose parent is the canvas.
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  Vec3 scale;
  Rect expected;
};

// Expected values assume a 1080 × 1920 reference canvas. Size is the anchor span plus sizeDelta,
// and the pivot point sits at the anchor plus anchoredPosition. For the top-right case the pivot
// lands at (1060, 1900), and a 200 × 100 rect with pivot {1, 1} then starts at (860, 1800). Scale
// is applied about the pivot, so 200 × 200 at half scale about the centre starts at 540 - 50 =
// 490.
const LayoutCase kLayoutCases[] = {
    {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200}, {1, 1, 1}, {340, 860, 400, 200}},
    {"offset from the centre by its corner", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {10, 20}, {400, 200}, {1, 1, 1},
     {550, 980, 400, 200}},
    {"stretched full screen", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {1, 1, 1}, {0, 0, 1080, 1920}},
    {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-100, -40}, {1, 1, 1}, {50, 20, 980, 1880}},
    {"top-right corner inset", {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100}, {1, 1, 1}, {860, 1800, 200, 100}},
    {"top bar stretched across", {0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {0, 150}, {1, 1, 1}, {0, 1720, 1080, 150}},
    {"scaled about a centre pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 200}, {0.5f, 0.5f, 1},
     {490, 910, 100, 100}},
    {"scaled about a corner pivot", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 100}, {2, 2, 1},
     {540, 960, 200, 200}},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
// UITest already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class UILayoutTest : public UITest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(UILayoutTest, RectFollowsAnchorsPivotSizeAndScale) {
  const LayoutCase& c = GetParam();
  GameObject* canvas = NewCanvas("Canvas");
  GameObject* panel = engine.CreateObject("Panel", &canvas->GetTransform());
  auto* rt = panel->AddComponent<RectTransform>();
  rt->anchorMin = c.anchorMin;
  rt->anchorMax = c.anchorMax;
  rt->pivot = c.pivot;
  rt->anchoredPosition = c.anchoredPosition;
  rt->sizeDelta = c.sizeDelta;
  panel->GetTransform().SetLocalScale(c.scale);
  // No frame runs before this read, so the rect has to follow from the current field values and
  // not from a layout pass.
  ExpectRect(rt->CanvasRect(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UILayoutTest, ::testing::ValuesIn(kLayoutCases), CaseName{});

TEST_F(UITest, ChildOfAScaledParentShrinksWithItTowardsTheParentsPivot) {
  GameObject* canvas = NewCanvas("Canvas");
  GameObject* parent = NewPanel(canvas, "Parent", {540, 960}, {400, 400});
  parent->GetTransform().SetLocalScale({0.5f, 0.5f, 1});
  GameObject* corner = engine.CreateObject("Corner", &parent->GetTransform());
  auto* rt = corner->AddComponent<RectTransform>();
  // The scaled parent covers 440..640 by 860..1060, so its top-left corner is (440, 1060). The
  // child's 100 units shrink to 50 and hang down from that corner, which gives y = 1060 - 50 =
  // 1010.
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};  // top-left corner of the parent
  rt->sizeDelta = {100, 100};
  GameObject* fill = NewFullScreenImage(parent, "Fill");

  ExpectRect(RectTransform::Of(*parent)->CanvasRect(), {440, 860, 200, 200});
  ExpectRect(rt->CanvasRect(), {440, 1010, 50, 50});
  ExpectRect(RectTransform::Of(*fill)->CanvasRect(), {440, 860, 200, 200});
  EXPECT_FLOAT_EQ(rt->CanvasScale().x, 0.5f);

  // SetSize works in the rect's own units, before the parent's scale: 300 × 20 shows as 150 × 10
  // on the canvas. The top-left pivot keeps the top edge at 1060, so y becomes 1050.
  rt->SetSize({300, 20});
  EXPECT_FLOAT_EQ(rt->Size().x, 300);
  ExpectRect(rt->CanvasRect(), {440, 1050, 150, 10});
}

TEST_F(UITest, ZeroScaleHidesTheSubtreeFromHits) {
  GameObject* canvas = NewCanvas("Canvas");
  GameObject* panel = NewImage(canvas, "Panel", {540, 960}, {600, 600});
  NewImage(panel, "Inside", {300, 300}, {100, 100});
  // Proves that the point hits the child first; without it, the null result below could come from
  // a misplaced rect. (300, 300) inside the 600 × 600 panel is the canvas centre.
  ASSERT_EQ(HitName({540, 960}), "Inside");

  panel->GetTransform().SetLocalScale({0, 0, 0});
  EXPECT_EQ(RectTransform::Of(*panel)->CanvasRect().width, 0);
  EXPECT_EQ(ui.HitTest({540, 960}), nullptr);
}

TEST_F(UITest, CenterOfGivesTheRectCentreOfUIObjectsOnly) {
  GameObject* canvas = NewCanvas("Canvas");
  GameObject* panel = NewPanel(canvas, "Panel", {200, 300}, {100, 50});
  GameObject* world = engine.CreateObject("Car");

  const auto center = ui.CenterOf(*panel);
  // Must be fatal, because the next lines dereference the result. An object without a
  // RectTransform, like the car below, yields no centre.
  ASSERT_TRUE(center);
  EXPECT_FLOAT_EQ(center->x, 200);
  EXPECT_FLOAT_EQ(center->y, 300);
  EXPECT_FALSE(ui.CenterOf(*world));
}

// ---- hit-testing ------------------------------------------------------------------------------

struct HitCase {
  const char* name;
  // Runs on the "Top" image after both images are in place, with no frame before the hit-test, so
  // the change has to count at once.
  std::function<void(GameObject& top)> change;
  const char* expected;
};

const HitCase kHitCases[] = {
    {"later sibling is on top", [](GameObject&) {}, "Top"},
    {"inactive is skipped", [](GameObject& top) { top.SetActive(false); }, "Bottom"},
    {"not a raycast target is skipped", [](GameObject& top) { top.GetComponent<Image>()->raycastTarget = false; },
     "Bottom"},
    {"disabled graphic is skipped", [](GameObject& top) { top.GetComponent<Image>()->SetEnabled(false); }, "Bottom"},
    {"zero scale is skipped", [](GameObject& top) { top.GetTransform().SetLocalScale({0, 0, 0}); }, "Bottom"},
    {"text alone is not a target",
     [](GameObject& top) {
       // The image has to be off here, or it would take the hit itself and the case would say
       // nothing about the text.
       top.GetComponent<Image>()->SetEnabled(false);
       top.AddComponent<Text>()->text = "3/8";
     },
     "Bottom"},
    {"child of the top one is over it",
     [](GameObject& top) {
       // The table's lambdas have no access to the fixture, so they reach the engine through
       // Engine::Current(). The child keeps its default rect, and the case relies on that rect
       // covering the middle of its parent.
       GameObject* child = Engine::Current().CreateObject("Child", &top.GetTransform());
       child->AddComponent<RectTransform>();
       child->AddComponent<Image>();
     },
     "Child"},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }
class UIHitTest : public UITest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(UIHitTest, PicksTheTopmostLiveTarget) {
  GameObject* canvas = NewCanvas("Canvas");
  NewImage(canvas, "Bottom", {540, 960}, {400, 400});
  GameObject* top = NewImage(canvas, "Top", {540, 960}, {300, 300});
  GetParam().change(*top);
  EXPECT_EQ(HitName({540, 960}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIHitTest, ::testing::ValuesIn(kHitCases), CaseName{});

TEST_F(UITest, HigherSortingOrderCanvasIsOnTopWhateverTheCreationOrder) {
  // The canvas with the higher order is created first on purpose: if later creation alone put a
  // canvas on top, "GameImage" would win and the test would fail.
  NewImage(NewCanvas("Overlay", 10), "OverlayImage", {540, 960}, {200, 200});
  NewImage(NewCanvas("Game", 0), "GameImage", {540, 960}, {200, 200});
  EXPECT_EQ(HitName({540, 960}), "OverlayImage");
  EXPECT_EQ(HitName({100, 100}), "");
}

TEST_F(UITest, ListViewportClipsHitsOfItsContent) {
  GameObject* canvas = NewCanvas("Canvas");
  NewImage(canvas, "Background", {540, 960}, {1080, 1920});
  GameObject* viewport = NewImage(canvas, "Viewport", {540, 960}, {400, 400});
  viewport->AddComponent<RectMask2D>();
  NewImage(viewport, "Item", {200, 400}, {300, 300});  // y 1010..1310, over the viewport's top edge
  // The viewport covers y 760..1160. Height 1100 lies in both the item and the viewport; 1250 lies
  // in the item but above the mask, so the hit passes to the background.
  EXPECT_EQ(HitName({540, 1100}), "Item");
  EXPECT_EQ(HitName({540, 1250}), "Background");
}

// ---- taps -------------------------------------------------------------------------------------

struct TapCase {
  const char* name;
  // Press and release points, sent in separate frames. With 200 × 200 buttons, A covers 200..400
  // by 400..600, so a release at (380, 420) is still on it.
  Vec2 down, up;
  bool interactable;
  int expectedA, expectedB;
};

// Button A is centred at (300, 500), button B at (800, 500), both 200 × 200.
const TapCase kTapCases[] = {
    {"tap on A clicks A once", {300, 500}, {300, 500}, true, 1, 0},
    {"release still inside A clicks", {300, 500}, {380, 420}, true, 1, 0},
    {"press A release on B clicks neither", {300, 500}, {800, 500}, true, 0, 0},
    {"press A release outside clicks nothing", {300, 500}, {540, 1500}, true, 0, 0},
    {"non-interactable A does not click", {300, 500}, {300, 500}, false, 0, 0},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const TapCase& c, std::ostream* os) { *os << c.name; }
class UITapTest : public UITest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(UITapTest, ClicksOnlyWhenPressedAndReleasedOnTheSameButton) {
  const TapCase& c = GetParam();
  GameObject* canvas = NewCanvas("Canvas");
  int clicksA = 0, clicksB = 0;
  NewButton(canvas, "A", {300, 500}, clicksA)->interactable = c.interactable;
  NewButton(canvas, "B", {800, 500}, clicksB);

  // Both buttons exist before the first frame, so they take this press at once. A button added
  // after a frame has run would still be in its waiting time and would not click.
  Push(InputEvent::Type::PointerDown, c.down);
  engine.Frame();
  Push(InputEvent::Type::PointerUp, c.up);
  engine.Frame();
  // One more frame without input, so a click that came late or was repeated would show in the
  // counts.
  engine.Frame();
  EXPECT_EQ(clicksA, c.expectedA);
  EXPECT_EQ(clicksB, c.expectedB);
}

INSTANTIATE_TEST_SUITE_P(Cases, UITapTest, ::testing::ValuesIn(kTapCases), CaseName{});

TEST_F(UITest, TapWithinOneFrameClicksOnceAndPressedLookLastsWhileHeld) {
  GameObject* canvas = NewCanvas("Canvas");
  int clicks = 0;
  Button* button = NewButton(canvas, "Play", {540, 960}, clicks);

  Tap({540, 960});
  EXPECT_EQ(clicks, 1);

  Push(InputEvent::Type::PointerDown, {540, 960});
  engine.Frame();
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(button->StateColor(), button->pressedColor);
  // Dragging off the button drops the pressed look but does not cancel the press. Coming back and
  // releasing on it, as the next two pushes do within one frame, still clicks, which makes the
  // count 2.
  Push(InputEvent::Type::PointerMove, {540, 1500});
  engine.Frame();
  EXPECT_FALSE(button->IsPressed());
  Push(InputEvent::Type::PointerMove, {540, 960});
  Push(InputEvent::Type::PointerUp, {540, 960});
  engine.Frame();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(clicks, 2);

  button->interactable = false;
  EXPECT_EQ(button->CurrentState(), Selectable::State::Disabled);
}

TEST_F(UITest, ClickOnAChildImageReachesTheButtonAbove) {
  GameObject* canvas = NewCanvas("Canvas");
  int clicks = 0;
  Button* button = NewButton(canvas, "Shop", {540, 960}, clicks);
  // (100, 100) is the middle of the 200 × 200 button, so the tap at (540, 960) hits the icon and
  // not the button's own image. The click has to be passed up to the parent.
  NewImage(&button->GetGameObject(), "Icon", {100, 100}, {80, 80});
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, FullScreenBlockerOnAHigherCanvasStopsTheClick) {
  GameObject* game = NewCanvas("Game", 0);
  int clicks = 0;
  NewButton(game, "Light", {540, 960}, clicks);
  GameObject* overlay = NewCanvas("Advert", 1000);
  engine.DontDestroyOnLoad(*overlay);
  // The blocker has no Button: being the topmost raycast target is enough to swallow the tap. Its
  // canvas is also kept across scene loads, so this covers hit-testing of such objects as well.
  NewFullScreenImage(overlay, "Blocker");

  Tap({540, 960});
  EXPECT_EQ(clicks, 0);

  overlay->SetActive(false);
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);

  // With the overlay hidden, the button has just taken a tap, so the unchanged count below is the
  // work of this flag alone.
  ui.blockAll = true;
  Tap({540, 960});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, ListenersMayChangeTheEventWhileItRuns) {
  UIEvent event;
  std::vector<std::string> calls;
  int self = 0;
  // The lambda holds `self` by reference because the id is known only after AddListener returns;
  // by the time the event runs it has been assigned. A capture by value would keep the 0.
  self = event.AddListener([&] {
    calls.push_back("once");
    event.RemoveListener(self);
  });
  event.AddListener([&] {
    calls.push_back("adder");
    // A listener added during Invoke first runs on the next Invoke. The first pass calls "once"
    // and "adder"; the second calls "adder" and the "added" from the first pass, while the one
    // added in the second pass does not run. The count limit keeps the list from growing without
    // end.
    if (event.Count() < 3) event.AddListener([&] { calls.push_back("added"); });
  });
  event.Invoke();
  event.Invoke();
  EXPECT_EQ(calls, (std::vector<std::string>{"once", "adder", "adder", "added"}));
}

// ---- slider -----------------------------------------------------------------------------------

struct SliderCase {
  const char* name;
  float minValue, maxValue;
  bool wholeNumbers;
  // `start` is set silently and `set` is then written twice. A new case needs an `expected` that
  // differs from `start`, because the test demands exactly one notice.
  float start, set;
  float expected;
};

const SliderCase kSliderCases[] = {
    {"inside the range", 0, 1, false, 0, 0.25f, 0.25f},
    {"above the range clamps", 0, 1, false, 0, 2, 1},
    {"below the range clamps", 3, 15, false, 8, -1, 3},
    {"whole numbers round", 0, 5, true, 0, 2.6f, 3},
    {"whole numbers clamp then round", 0, 5, true, 0, 9.4f, 5},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const SliderCase& c, std::ostream* os) { *os << c.name; }
class UISliderTest : public UITest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(UISliderTest, ClampsRoundsAndNotifiesOncePerChange) {
  const SliderCase& c = GetParam();
  // No canvas and no rect: clamping, rounding and notices have to work on a bare Slider.
  GameObject* go = engine.CreateObject("Progress");
  auto* slider = go->AddComponent<Slider>();
  slider->minValue = c.minValue;
  slider->maxValue = c.maxValue;
  slider->wholeNumbers = c.wholeNumbers;
  slider->SetValueWithoutNotify(c.start);
  std::vector<float> notified;
  slider->onValueChanged.AddListener([&](float v) { notified.push_back(v); });

  slider->SetValue(c.set);
  slider->SetValue(c.set);  // the same value again: no second notice
  EXPECT_FLOAT_EQ(slider->Value(), c.expected);
  // Listeners get the stored value, not the requested one: setting 9.4 in a whole-number range of
  // 0 to 5 reports 5.
  EXPECT_EQ(notified, std::vector<float>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, UISliderTest, ::testing::ValuesIn(kSliderCases), CaseName{});

TEST_F(UITest, SliderFillFollowsTheValueAndDraggingSetsIt) {
  GameObject* canvas = NewCanvas("Canvas");
  GameObject* bar = NewImage(canvas, "Bar", {540, 960}, {800, 60});
  auto* slider = bar->AddComponent<Slider>();
  GameObject* fillArea = NewFullScreenImage(bar, "FillArea");
  GameObject* fill = NewFullScreenImage(fillArea, "Fill");
  slider->fillRect = RectTransform::Of(*fill);
  slider->minValue = 0;
  slider->maxValue = 8;
  std::vector<float> notified;
  slider->onValueChanged.AddListener([&](float v) { notified.push_back(v); });

  // A silent set skips the listeners but still moves the fill: 2 of 8 is a quarter of the 800-wide
  // bar, so the fill is 200 wide from x = 140.
  slider->SetValueWithoutNotify(2);
  EXPECT_TRUE(notified.empty());
  EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0.25f);
  ExpectRect(RectTransform::Of(*fill)->CanvasRect(), {140, 930, 200, 60});

  // The bar spans x 140..940: press at three quarters, drag to the right end and beyond.
  Drag({740, 960}, {1000, 960}, 1);
  EXPECT_FLOAT_EQ(slider->Value(), 8);
  // The press itself sets a value: (740 - 140) / 800 = 0.75, times 8 is 6. The move to x = 1000
  // clamps to 8, and the release at the same point changes nothing, so there is no third notice.
  EXPECT_EQ(notified, (std::vector<float>{6, 8}));
  EXPECT_FLOAT_EQ(RectTransform::Of(*fill)->anchorMax.x, 1);

  slider->interactable = false;
  // On a live slider x = 340 would give (340 - 140) / 800 × 8 = 2, so a value that stays at 8
  // shows the press was ignored.
  Drag({340, 960}, {340, 960}, 1);
  EXPECT_FLOAT_EQ(slider->Value(), 8);
}

// ---- scroll list ------------------------------------------------------------------------------

struct UIScrollTest : UITest {
  // A 400-tall viewport on a 1000-tall list of five 200-tall items, showing the top.
  UIScrollTest() {
    GameObject* canvas = NewCanvas("Canvas");
    GameObject* shop = NewPanel(canvas, "Shop", {540, 960}, {400, 400});
    list = shop->AddComponent<ScrollRect>();
    GameObject* view = NewImage(shop, "Viewport", {200, 200}, {400, 400});
    view->AddComponent<RectMask2D>();
    GameObject* content = engine.CreateObject("Content", &view->GetTransform());
    auto* rt = content->AddComponent<RectTransform>();
    // The content is pinned to the viewport's top edge and stretched to its width, with its pivot
    // on its own top edge. It starts showing the top of the list, and the 1000 - 400 = 600 units
    // below are what can be scrolled.
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->sizeDelta = {0, 1000};
    for (int i = 0; i < 5; ++i) {
      int& clicks = itemClicks[i];
      // Positions count from the content's bottom edge, so Car0 at 900 is the top item and Car4 at
      // 100 the bottom one. Each button holds a reference into itemClicks, which lives in the
      // fixture.
      Button* item = NewButton(content, "Car" + std::to_string(i), {200, 900.0f - 200.0f * i}, clicks);
      RectTransform::Of(item->GetGameObject())->sizeDelta = {400, 200};
    }
    list->viewport = RectTransform::Of(*view);
    list->content = rt;
    GameObject* barObject = NewImage(canvas, "Bar", {800, 960}, {40, 400});
    bar = barObject->AddComponent<Scrollbar>();
    list->verticalScrollbar = bar;
    // This frame brings the scrollbar's value and size in line with the list, and the items are on
    // screen from the first frame, so tests may tap them without a wait.
    engine.Frame();
  }
  // These initialisers run before the constructor body, which then fills in the pointers;
  // itemClicks is already zeroed when the buttons bind to it.
  ScrollRect* list = nullptr;
  Scrollbar* bar = nullptr;
  int itemClicks[5] = {};
};

TEST_F(UIScrollTest, DraggingScrollsTheListClampedAndDoesNotClickTheItemPressed) {
  list->inertia = false;  // the list stops where the finger lifts
  // Position 1 is the top of the list and 0 the bottom, for the list and the bar alike. The bar's
  // size is the visible share, 400 / 1000.
  EXPECT_FLOAT_EQ(list->NormalizedPosition().y, 1);
  EXPECT_FLOAT_EQ(bar->value, 1);
  EXPECT_FLOAT_EQ(bar->size, 0.4f);

  Drag({540, 900}, {540, 1200});  // up by 300 of the 600 hidden
  EXPECT_NEAR(list->NormalizedPosition().y, 0.5f, 1e-4f);
  EXPECT_NEAR(bar->value, 0.5f, 1e-4f);
  // The press landed on an item, but once it turned into a scroll, the release must not count as a
  // click.
  EXPECT_EQ(std::accumulate(std::begin(itemClicks), std::end(itemClicks), 0), 0);

  // Only 300 units are left to scroll and this drag moves 350, so the position must stop at 0.
  Drag({540, 800}, {540, 1150});  // past the bottom end
  EXPECT_NEAR(list->NormalizedPosition().y, 0, 1e-4f);

  // At the bottom end Car4 covers y 760..960, so this tap is on it. It also shows that an earlier
  // drag does not stop later clicks.
  Tap({540, 800});  // the last car now sits at the viewport's bottom half
  EXPECT_EQ(itemClicks[4], 1);
}

TEST_F(UIScrollTest, WritingTheScrollbarValueScrollsTheList) {
  list->SetNormalizedPosition({0, 0});
  // Lets the bar follow the list down to 0 first, so the write below is a real change that the
  // list must pick up.
  engine.Frame();
  EXPECT_FLOAT_EQ(bar->value, 0);

  bar->value = 1;  // the shop shows the top of the list when it opens
  engine.Frame();
  EXPECT_NEAR(list->NormalizedPosition().y, 1, 1e-4f);
  // Back at the top, Car0 covers y 960..1160, so the hit-test confirms the content really moved
  // and not just the reported number.
  EXPECT_EQ(HitName({540, 1100}), "Car0");
}

TEST_F(UIScrollTest, AFlickGlidesOnSlowingToAStopAndAnEndStopsItAtOnce) {
  Drag({540, 900}, {540, 1000});  // a flick up by 100 of the 600 hidden
  const float released = list->NormalizedPosition().y;
  // Positive y speed moves the content up, towards the end of the list, so the normalized position
  // falls while it glides.
  EXPECT_GT(list->Velocity().y, 0) << "the list moves on after the finger lifts";
  float last = released, lastSpeed = list->Velocity().y;
  int frames = 0;
  // The frame limit turns a list that never slows into a failed check instead of an endless loop.
  while (list->Velocity().y > 0 && frames < 600) {
    engine.Frame();
    ++frames;
    EXPECT_LE(list->NormalizedPosition().y, last);
    EXPECT_LT(list->Velocity().y, lastSpeed) << "it slows every frame";
    last = list->NormalizedPosition().y;
    lastSpeed = list->Velocity().y;
  }
  EXPECT_LT(frames, 240) << "it comes to rest within a few seconds";
  // 0.1 of the range is 60 canvas units of travel after the release.
  EXPECT_LT(last, released - 0.1f) << "it glided on well past the release point";
  EXPECT_GT(last, 0) << "this flick is too slow to reach the end";
  EXPECT_NEAR(bar->value, last, 1e-4f) << "the bar follows the glide";

  // Two moves cover 220 units, 110 per frame against 25 in the first flick, so the list reaches
  // the end while still fast.
  Drag({540, 780}, {540, 1000}, 2);  // a hard flick: the end stops it
  // Stops on the frame the end is reached, so the speed check below sees that very frame and not a
  // later one.
  for (int i = 0; i < 120 && list->NormalizedPosition().y > 1e-4f; ++i) engine.Frame();
  EXPECT_NEAR(list->NormalizedPosition().y, 0, 1e-4f);
  EXPECT_FLOAT_EQ(list->Velocity().y, 0) << "on the frame it reaches the end";
}

TEST_F(UIScrollTest, AFingerThatStopsBeforeLiftingOrATouchOnAGlidingListLeavesItStill) {
  Push(InputEvent::Type::PointerDown, {540, 900});
  engine.Frame();
  Push(InputEvent::Type::PointerMove, {540, 1100});
  engine.Frame();
  // With no movement over these frames the speed measured from the drag must fade, so that lifting
  // the finger starts no glide.
  for (int i = 0; i < 20; ++i) engine.Frame();  // held still for a third of a second
  Push(InputEvent::Type::PointerUp, {540, 1100});
  engine.Frame();
  const float held = list->NormalizedPosition().y;
  engine.RunFrames(30);
  EXPECT_FLOAT_EQ(list->NormalizedPosition().y, held);

  list->SetNormalizedPosition({0, 1});
  Drag({540, 900}, {540, 1000});
  // The list must really be gliding here, or the touch that follows would have nothing to stop.
  ASSERT_GT(list->Velocity().y, 0);
  // This press is never released: the check is that a finger resting on the list holds it for the
  // frames that follow.
  Push(InputEvent::Type::PointerDown, {540, 1000});
  engine.Frame();
  const float caught = list->NormalizedPosition().y;
  engine.RunFrames(10);
  EXPECT_FLOAT_EQ(list->NormalizedPosition().y, caught) << "a finger on the list holds it";
}

TEST_F(UIScrollTest, TheWheelOverTheListScrollsItANotchAtATime) {
  list->SetNormalizedPosition({0, 0.5f});
  ui.blockAll = false;
  engine.GetInput().PushWheel({540, 900}, {0, 1});  // away from the user, over a car: towards the top
  engine.Frame();
  // One notch scrolls 120 units of the 600 hidden, so the position goes from 0.5 to 0.7. The two
  // notches back below take 0.4 off, which leaves 0.3.
  EXPECT_NEAR(list->NormalizedPosition().y, 0.5f + 120.0f / 600.0f, 1e-4f);
  engine.GetInput().PushWheel({540, 900}, {0, -2});
  engine.Frame();
  EXPECT_NEAR(list->NormalizedPosition().y, 0.5f - 120.0f / 600.0f, 1e-4f);
  EXPECT_NEAR(bar->value, list->NormalizedPosition().y, 1e-4f);
  engine.GetInput().PushWheel({100, 100}, {0, 5});  // beside the list
  engine.Frame();
  EXPECT_NEAR(list->NormalizedPosition().y, 0.5f - 120.0f / 600.0f, 1e-4f);
  // Fifty notches ask for 6000 units, far past the top, so this checks the clamp.
  engine.GetInput().PushWheel({540, 900}, {0, 50});
  engine.Frame();
  EXPECT_FLOAT_EQ(list->NormalizedPosition().y, 1) << "the wheel stops at the top";
}

TEST_F(UIScrollTest, DraggingTheScrollBarScrollsTheList) {
  // The bar's track is 400 tall and its handle 40 % of it: 240 of travel for the whole list.
  Drag({800, 1100}, {800, 980});
  // The pointer goes down 120 of the 240 units of travel, half the range, so the value drops from
  // 1 to 0.5. The press at y = 1100 is on the handle, which covers 1000..1160 at the top.
  EXPECT_NEAR(bar->value, 0.5f, 1e-4f);
  EXPECT_NEAR(list->NormalizedPosition().y, 0.5f, 1e-4f);
  EXPECT_EQ(std::accumulate(std::begin(itemClicks), std::end(itemClicks), 0), 0);
}

TEST_F(UITest, AGridLaysOutItsItemsInRowsAndGrowsToHoldThemAll) {
  GameObject* canvas = NewCanvas("Canvas");
  GameObject* content = NewPanel(canvas, "Content", {540, 1500}, {500, 0});
  // With the pivot on the top edge, y = 1500 is the top of the content and the rect grows
  // downwards as the grid sets its height from the starting 0.
  RectTransform::Of(*content)->pivot = {0.5f, 1};
  auto* grid = content->AddComponent<GridLayoutGroup>();
  grid->cellSize = {200, 150};
  grid->spacing = {20, 10};
  grid->paddingLeft = 30;
  grid->paddingTop = 40;
  grid->paddingBottom = 40;
  grid->constraintCount = 2;
  // The position and the 10 × 10 size are placeholders: the grid overwrites both with its cells
  // when the frame runs.
  for (int i = 0; i < 5; ++i) NewImage(content, "UICars_" + std::to_string(i), {0, 0}, {10, 10});
  content->GetTransform().Find("UICars_3")->GetGameObject().SetActive(false);  // hidden items leave no gap
  engine.Frame();
  // Rows of two from the top left: 0 1 / 2 4; three rows would need 40 + 3 × 150 + 2 × 10 + 40.
  ExpectRect(RectTransform::Of(*content)->CanvasRect(), {290, 1500 - 390, 500, 390});
  // The first cell starts at 290 + 30 = 320 and the next one at 320 + 200 + 20 = 540. With four
  // visible items there are two rows, so the height is 40 + 2 × 150 + 10 + 40 = 390.
  ExpectRect(UIFrame::Of(*engine.Find("UICars_0")).CanvasRect(), {320, 1500 - 40 - 150, 200, 150});
  ExpectRect(UIFrame::Of(*engine.Find("UICars_1")).CanvasRect(), {540, 1500 - 40 - 150, 200, 150});
  ExpectRect(UIFrame::Of(*engine.Find("UICars_4")).CanvasRect(), {540, 1500 - 40 - 310, 200, 150});
}

// ---- taps that do what the player meant --------------------------------------------------------

TEST_F(UITest, AButtonThatAppearsTakesTapsOnlyAMomentLaterAndHoldsThemMeanwhile) {
  GameObject* canvas = NewCanvas("Canvas");
  int under = 0, next = 0;
  // A screen-wide button underneath counts taps that fall through. It is there before the first
  // frame, so it is ready at once and a zero count cannot be put down to its own waiting time.
  NewButton(canvas, "PlayArea", {540, 960}, under)->GetComponent<RectTransform>()->sizeDelta = {1080, 1920};
  engine.Frame();
  Button* button = NewButton(canvas, "Next", {540, 960}, next);  // appears mid-game
  for (double at : {0.0, 0.1, 0.2}) {
    SCOPED_TRACE(at);
    Tap({540, 960});
    EXPECT_EQ(next, 0) << "too soon";
    EXPECT_EQ(under, 0) << "and the tap does not fall through";
    // A tap runs one frame and this loop five more, so each round lasts 0.1 s at 60 frames per
    // second and the taps fall at the listed times.
    for (int i = 0; i < 5; ++i) engine.Frame();
  }
  for (int i = 0; i < 2; ++i) engine.Frame();  // 0.3 s since it showed
  EXPECT_TRUE(button->IsSettled());
  Tap({540, 960});
  EXPECT_EQ(next, 1);

  // Hidden and shown again, or grown from nothing, it waits anew.
  button->GetGameObject().SetActive(false);
  // A frame has to run while the button is hidden; switched off and on between two frames, it
  // might never be seen as gone.
  engine.Frame();
  button->GetGameObject().SetActive(true);
  engine.Frame();
  Tap({540, 960});
  EXPECT_EQ(next, 1);
  button->GetTransform().SetLocalScale(Vec3(0.0f));
  // The button stays active at zero scale for half a second, longer than its waiting time. The tap
  // after it grows back must still fail, so time spent at zero scale does not count.
  for (int i = 0; i < 30; ++i) engine.Frame();
  button->GetTransform().SetLocalScale(Vec3(1.0f));
  engine.Frame();
  Tap({540, 960});
  EXPECT_EQ(next, 1);
  for (int i = 0; i < 20; ++i) engine.Frame();
  Tap({540, 960});
  EXPECT_EQ(next, 2);
  EXPECT_EQ(under, 0);
}

TEST_F(UITest, AMovingButtonTakesNoTapsAndOneLeavingTheScreenLetsThemThrough) {
  GameObject* canvas = NewCanvas("Canvas");
  int under = 0, menu = 0;
  NewButton(canvas, "PlayArea", {540, 960}, under)->GetComponent<RectTransform>()->sizeDelta = {1080, 1920};
  Button* button = NewButton(canvas, "Map", {900, 500}, menu);
  engine.Frame();
  auto* rect = button->GetComponent<RectTransform>();
  // Sliding in towards the middle: it holds the tap but does not click until it rests.
  rect->anchoredPosition = {910, 500};
  engine.Frame();
  // The step back towards the middle is first seen in the tap's own frame, so the button counts as
  // moving during that tap. The next tap comes with no further move and clicks straight away.
  rect->anchoredPosition = {900, 500};
  Tap({900, 500});
  EXPECT_EQ(menu, 0);
  EXPECT_EQ(under, 0);
  Tap({900, 500});
  EXPECT_EQ(menu, 1) << "at rest";
  // Sliding out to the right: the tap goes to what is under it.
  for (float x : {905.0f, 915.0f}) {
    rect->anchoredPosition = {x, 500};
    // The button still covers x = 920 at both positions, 805..1005 and 815..1015, so the taps pass
    // through because of its outward motion and not because they miss it.
    Tap({920, 500});
  }
  EXPECT_EQ(menu, 1);
  EXPECT_EQ(under, 2);
}

TEST_F(UITest, AnOpenModalPanelHoldsEveryTapOnItAndBesideIt) {
  GameObject* canvas = NewCanvas("Canvas");
  int under = 0, inPanel = 0, over = 0, outside = 0;
  NewButton(canvas, "PlayArea", {540, 960}, under)->GetComponent<RectTransform>()->sizeDelta = {1080, 1920};
  GameObject* panel = NewPanel(canvas, "SettingPanel", {540, 960}, {600, 600});  // no picture of its own to hit
  // The panel has no Image, so ModalPanel alone has to hold the taps on its 240..840 by 660..1260
  // area and those around it.
  panel->AddComponent<ModalPanel>()->onTapOutside.AddListener([&outside] { ++outside; });
  NewButton(panel, "Switch", {150, 150}, inPanel);
  NewButton(canvas, "SettingsButton", {100, 1820}, over);  // drawn over the panel
  engine.Frame();

  Tap({540, 960});  // on the panel, between its buttons
  // (150, 150) from the panel's lower-left corner (240, 660) is the switch's centre, (390, 810).
  Tap({390, 810});  // on its switch
  EXPECT_EQ(inPanel, 1);
  Tap({540, 200});  // beside it
  Tap({100, 1820});
  EXPECT_EQ(under, 0);
  // Only the tap at (540, 200) counts as outside: the tap on the settings button went to that
  // button, which is a later sibling and so lies above the panel.
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(over, 1) << "what is drawn over the panel still takes taps";
  // A press beside it that ends on it closes nothing.
  Push(InputEvent::Type::PointerDown, {540, 200});
  engine.Frame();
  // Press and release are on different sides of the panel's edge, so the outside count must not
  // rise.
  Push(InputEvent::Type::PointerUp, {540, 960});
  engine.Frame();
  EXPECT_EQ(outside, 1);

  panel->SetActive(false);
  engine.Frame();
  Tap({540, 960});
  EXPECT_EQ(under, 1) << "closed, it holds nothing";
}

}  // namespace

// The "ui" lines of the trace: UI objects set active or inactive, the words a text first shows
// and every change of them, by name.
TEST(UITraceTest, NamesUIObjectsShownOrHiddenAndTextsAsFirstShownAndChangedOncePerFrame) {
  std::vector<std::string> lines;
  // The listener is set before the kit exists, so lines from start-up are caught too. It writes
  // into the local `lines`, which is why the kit lives in an inner scope and ends while both are
  // still there.
  Trace::SetListener([&lines](const nlohmann::json& l) {
    if (l["kind"] != "ui") return;
    lines.push_back(l["object"].get<std::string>() + (l.contains("text") ? " text " + l["text"].get<std::string>()
                                                                          : " active " + l["active"].dump()));
  });
  {
    EngineKit kit({}, kOnlyUI);
    Engine& engine = kit.GetEngine();
    Text* title = nullptr;
    // The scene is built inside Boot, so `title` stays null until then.
    engine.RegisterScene(0, "Screens", [&title](Scene& scene) {
      GameObject* canvas = scene.CreateObject("Canvas");
      canvas->AddComponent<Canvas>();
      GameObject* panel = scene.CreateObject("ShopPanel", &canvas->GetTransform());
      panel->AddComponent<RectTransform>();
      panel->SetActive(false);
      GameObject* label = scene.CreateObject("LevelTxt", &canvas->GetTransform());
      label->AddComponent<RectTransform>();
      title = label->AddComponent<Text>();
      title->text = "Level 1";
      scene.CreateObject("Road")->SetActive(false);
    });
    engine.Boot(0);
    engine.Frame();
    EXPECT_EQ(lines, (std::vector<std::string>{"LevelTxt text Level 1"}))
        << "a text writes what it first shows; an object's first active flag is no change";
    lines.clear();

    // The second argument lets Find return inactive objects; the later lookup of the same panel
    // goes without it because the panel is active by then.
    engine.Find("ShopPanel", true)->SetActive(true);
    engine.Find("Road", true)->SetActive(true);  // not a UI object
    title->text = "Level 2";
    // Two writes between frames give one line with the last words, so "Level 2" never appears in
    // the trace.
    title->text = "Level 3";
    engine.Frame();
    engine.Frame();  // nothing changed
    // Writing the same words again is no change and must add no line.
    title->text = "Level 3";
    engine.Find("ShopPanel")->SetActive(false);
    engine.Frame();
    EXPECT_EQ(lines, (std::vector<std::string>{"ShopPanel active true", "LevelTxt text Level 3", "ShopPanel active false"}));

    // A shop item made from its template mid-game starts out with its price mark hidden.
    lines.clear();
    const Template item("UICars_3", [](GameObject& root) {
      root.AddComponent<RectTransform>();
      GameObject* price = CreateObject("PriceMark", &root.GetTransform());
      price->AddComponent<RectTransform>();
      price->SetActive(false);
    });
    GameObject* made = Instantiate(item, &engine.Find("Canvas")->GetTransform());
    // Switched on before any frame has run since the item was made, so this is still part of how
    // the object starts out and writes nothing.
    made->GetTransform().Find("PriceMark")->GetGameObject().SetActive(true);
    // An empty caption writes nothing until it is given words.
    GameObject* caption = CreateObject("Caption", &made->GetTransform());
    caption->AddComponent<RectTransform>();
    Text* words = caption->AddComponent<Text>();
    engine.Frame();
    EXPECT_TRUE(lines.empty()) << "how an object starts out is no change, nor is an empty text";
    words->text = "WORLD MAP";
    // A title made and given its words in one frame writes them once.
    GameObject* heading = CreateObject("MapTitle", &made->GetTransform());
    heading->AddComponent<RectTransform>();
    heading->AddComponent<Text>()->text = "Chapter 2";
    engine.Frame();
    // A second frame shows that words already written are not written again.
    engine.Frame();
    EXPECT_EQ(lines, (std::vector<std::string>{"Caption text WORLD MAP", "MapTitle text Chapter 2"}));
    lines.clear();
    // Frames have run with the mark active, so hiding it now is a real change, unlike the switch
    // in the frame it was made.
    made->GetTransform().Find("PriceMark")->GetGameObject().SetActive(false);
    engine.Frame();
    EXPECT_EQ(lines, (std::vector<std::string>{"PriceMark active false"}));
  }
  // The listener belongs to Trace and not to the kit, so it outlives the scope above. Left in
  // place, it would refer to `lines` after this test has returned.
  Trace::SetListener(nullptr);
}
