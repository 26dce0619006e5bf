#pragma once
// The UI model: rect layout on a 1080 × 1920 reference canvas (origin bottom-left, x right,
// y up), graphics the renderer draws, widgets with their look state, and the input system
// that turns pointer events into clicks, slider drags and list scrolling.
// Layout ignores rotation: UI objects are placed by their RectTransform, moved from there by
// their Transform's local position and scaled by its local scale.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/render_settings.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// UIEvent: listeners called in the order they were added. Invoke walks a copy, so a listener
// may add or remove listeners (itself included) while it runs.
template <class... Args>
class UIEventBase {
 public:
  using Listener = std::function<void(Args...)>;
  // Returns an id for RemoveListener.
  int AddListener(Listener listener) {
    listeners_.emplace_back(++lastId_, std::move(listener));
    return lastId_;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke(Args... args) {
    const auto snapshot = listeners_;
    for (const auto& [id, listener] : snapshot) listener(args...);
  }
  size_t Count() const { return listeners_.size(); }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int lastId_ = 0;
};

class UIEvent : public UIEventBase<> {};
template <class T>
class UIEventOf : public UIEventBase<T> {};

using ButtonClickedEvent = UIEvent;
template <class T>
using ValueChangedEvent = UIEventOf<T>;

// ---------------------------------------------------------------------------------------------
// RectTransform: where a UI object sits inside its parent's rect. The anchors pick a point or
// box of the parent's rect (0..1 per axis), anchoredPosition moves the pivot from the anchors'
// reference point, sizeDelta is the size minus the anchor box's size.
class RectTransform final : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    // Empty rects (a zero scale) contain nothing.
    bool Contains(Vec2 point) const {
      return width > 0 && height > 0 && point.x >= x && point.x <= x + width && point.y >= y &&
             point.y <= y + height;
    }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  };

  // In canvas units, after the parents' rects and the local scales (each about its pivot).
  Rect CanvasRect() const;
  // Canvas units per unit of this object's own rect: the product of the local scales.
  Vec2 CanvasScale() const;
  // The rect's size in its own units, before scaling.
  Vec2 Size() const;
  // Sets sizeDelta so that the rect gets this size inside its current parent.
  void SetSize(Vec2 size);
  // The object's RectTransform, or null when it is not a UI object.
  static RectTransform* Of(GameObject& object);
};

// ---------------------------------------------------------------------------------------------
// Canvas: the root of a UI hierarchy; its rect is the whole reference canvas. Higher sorting
// orders are drawn over, and take input before, lower ones.
class Canvas final : public Component {
 public:
  int sortingOrder = 0;
  Vec2 referenceResolution{1080, 1920};
};

// ---------------------------------------------------------------------------------------------
// UIFrame: a UI object's rect in its own units (origin at its pivot) and the map from those
// units to canvas units. The hit test and the renderer walk hierarchies passing frames down.
struct UIFrame {
  RectTransform::Rect local;
  Vec2 origin{0, 0};  // canvas point of the local origin
  Vec2 scale{1, 1};   // canvas units per local unit

  RectTransform::Rect CanvasRect() const;
  // The frame of a child object; one without a RectTransform shares this frame.
  UIFrame Child(const GameObject& child) const;
  static UIFrame Root(const Canvas& canvas);
  // Frame of any object: the chain up to the nearest Canvas, or the reference canvas if none.
  static UIFrame Of(const GameObject& object);
};

// ---------------------------------------------------------------------------------------------
// RectMask2D: clips hits (and drawing) of the object's descendants to its rect, as a scroll
// list's viewport does.
class RectMask2D : public Component {};

// ---------------------------------------------------------------------------------------------
// Graphics: what the renderer draws. Only raycast targets take pointer hits.
class Graphic : public Component {
 public:
  Color color = Color::White();
  bool raycastTarget = true;
};

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  enum class Type { Simple, Sliced, Filled } type = Type::Simple;
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 } fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  float fillAmount = 1;
  bool preserveAspect = false;
  // A panel that hides the world while it shows at full size: the renderer keeps the world as a
  // still taken when the panel came up instead of drawing it again each frame.
  bool hidesWorld = false;
  // An opaque panel over part of the world (the new-car panel): the world goes on being drawn
  // round it, but not under it, where nothing of it would show.
  bool coversWorld = false;
};

class Text : public Graphic {
 public:
  Text();
  ~Text() override;
  std::string text;
  float fontSize = 48;
  enum class Alignment { Left, Center, Right } alignment = Alignment::Center;
  // Top: the first line at the top of the box; Middle: the block centred in it.
  enum class VerticalAlignment { Top, Middle } verticalAlignment = VerticalAlignment::Middle;
  bool wrap = false;          // long lines break between words to fit the box's width
  bool keepLastRows = false;  // rows beyond the box's height are left out from the top, as in a log
  bool bold = true;
  Color outlineColor{0, 0, 0, 0.6f};

  // Writes a "ui" trace line for every text whose words changed since it was last looked at.
  static void TraceChanges();

 private:
  std::string tracedText_;
  bool traced_ = false;
};

// ---------------------------------------------------------------------------------------------
// ModalPanel: while its object shows, the panel holds every tap: a tap on it reaches only its own
// widgets (and whatever is drawn over it), never what lies under it; a tap beside it is dropped
// and calls onTapOutside (a panel with a close button closes from there).
class ModalPanel : public Component {
 public:
  UIEvent onTapOutside;
};

// ---------------------------------------------------------------------------------------------
// Selectable: a widget the pointer can press. Pressed, it tints its target graphic; not
// interactable, it takes no presses and is drawn dimmed by disabledColor with everything on it
// (label, icon, price mark).
// A widget takes presses only once it rests where the player sees it: one that has just appeared
// (shown, or grown from nothing) waits kAppearDelay seconds, so a tap meant for what was there a
// moment before never lands on it; one that moves or grows takes none until it stops; one that
// is leaving the screen lets taps through to what is under it. Widgets on screen when their
// scene is built are at rest from the start.
class Selectable : public Component {
 public:
  Selectable();
  ~Selectable() override;
  static constexpr double kAppearDelay = 0.3;
  bool interactable = true;
  Ref<Graphic> targetGraphic;
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  enum class State { Normal, Pressed, Disabled };
  // Interactable, and the component active and enabled.
  bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
  // Held down by the pointer, which is still over it.
  bool IsPressed() const { return pressed_ && IsInteractable(); }
  State CurrentState() const;
  // The tint the renderer multiplies the target graphic's colour by.
  Color StateColor() const;
  // Moving off the screen: taps pass through it to what is under it.
  bool IsLeaving() const { return leaving_; }
  // At rest on screen and shown for kAppearDelay: a press now would take (when interactable).
  bool IsSettled() const;

  void OnDisable() override { pressed_ = false; }

 private:
  friend class UISystem;
  // Ready for a press at real time `now`: at rest and shown for long enough.
  bool AtRest(double now) const { return seen_ && !moving_ && now - shownAt_ >= kAppearDelay - 1e-6; }
  bool pressed_ = false;
  // Where the UI system last saw the widget on screen, and since when it shows.
  bool seen_ = false, moving_ = false, leaving_ = false;
  double shownAt_ = 0;
  RectTransform::Rect lastRect_;
};

class Button : public Selectable {
 public:
  ButtonClickedEvent onClick;
};

// ---------------------------------------------------------------------------------------------
// Slider: a value between minValue and maxValue, left to right. The fill rect stretches from
// the left to the value and the handle sits on it, by their anchors.
class Slider : public Selectable {
 public:
  float minValue = 0, maxValue = 1;
  bool wholeNumbers = false;
  Ref<RectTransform> fillRect, handleRect;
  ValueChangedEvent<float> onValueChanged;

  // Always within the current bounds (and whole when asked), even after the bounds change.
  float Value() const { return Constrain(value_); }
  // Clamps, rounds if wholeNumbers, and notifies when the value changes.
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  float NormalizedValue() const;
  void SetNormalizedValue(float normalized);

  void OnEnable() override { UpdateVisuals(); }
  void LateUpdate() override { UpdateVisuals(); }

 private:
  friend class UISystem;
  float Constrain(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  // Sets the value from a pointer over the handle's (or fill's) track.
  void DragTo(Vec2 canvasPoint);
  float value_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Scrollbar: value 0..1 (bottom to top when vertical, left to right otherwise) and the visible
// share `size` of the list; the handle rect covers that share by its anchors.
class Scrollbar : public Selectable {
 public:
  float value = 0, size = 0.2f;
  bool vertical = true;
  Ref<RectTransform> handleRect;
  ValueChangedEvent<float> onValueChanged;

  // Clamps to 0..1 and notifies when the value changes.
  void SetValue(float newValue);
  void UpdateVisuals();
  void LateUpdate() override { UpdateVisuals(); }

 private:
  friend class UISystem;
  // Moves the handle with the pointer.
  void DragBy(Vec2 canvasDelta);
};

// ---------------------------------------------------------------------------------------------
// ScrollRect: a scroll view. `content` holds the items and moves inside `viewport`, which clips
// them (give the viewport a RectMask2D) and takes the drags; the content is clamped to its ends.
// It scrolls by drag, keeps gliding after a flick (inertia) until it slows to a stop or meets an
// end, and scrolls by the mouse wheel over the viewport. Normalized position 0 shows the bottom
// (left) end, 1 the top (right) end. The vertical scrollbar and the position follow each other:
// writing the scrollbar's value (1 = top) scrolls the list, dragging its handle too.
class ScrollRect : public Component {
 public:
  Ref<RectTransform> content, viewport;  // no viewport: this object's rect
  bool horizontal = false, vertical = true;
  Ref<Scrollbar> verticalScrollbar;
  bool inertia = true;
  // The share of its speed a gliding list keeps after one second.
  float decelerationRate = 0.135f;
  // Canvas units one notch of the mouse wheel scrolls.
  float scrollSensitivity = 120;

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetVerticalNormalizedPosition(float position) { SetNormalizedPosition({NormalizedPosition().x, position}); }
  // Canvas units per second the content moves at: the finger's speed while dragged, then its glide.
  Vec2 Velocity() const { return velocity_; }
  void StopMovement() { velocity_ = {0, 0}; }
  bool IsDragging() const { return dragging_; }

  void Start() override { SyncScrollbar(); }
  void OnDisable() override;
  void LateUpdate() override;

 private:
  friend class UISystem;
  struct Extent {
    RectTransform::Rect view, content;
  };
  std::optional<Extent> Measure() const;
  RectTransform::Rect ViewRect() const;
  void ScrollBy(Vec2 canvasDelta);
  void SyncScrollbar();
  // The pointer's part: a drag moves the content with it, and its last speed carries on after.
  void BeginDrag();
  void DragBy(Vec2 canvasDelta);
  void EndDrag();
  void Wheel(Vec2 notches);
  void Glide(float seconds);
  void FoldDragIntoVelocity(float seconds);
  Ref<Scrollbar> syncedBar_;
  float syncedBarValue_ = 0;
  Vec2 velocity_{0, 0};
  Vec2 draggedThisFrame_{0, 0};
  float stillSeconds_ = 0;
  bool dragging_ = false;
};

// ---------------------------------------------------------------------------------------------
// GridLayoutGroup: lays out the active children of its object in a grid of equal cells, row by
// row from the top left, `constraintCount` columns wide, and grows the object's height to hold
// every row (so a scroll view's content sized by it scrolls exactly to its last row). One column
// makes a list.
class GridLayoutGroup : public Component {
 public:
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  // Space kept free inside the object's rect.
  float paddingLeft = 0, paddingTop = 0, paddingBottom = 0;
  int constraintCount = 1;  // columns

  // Places the children now (the UI also does it every frame, late).
  void Layout();
  void OnEnable() override { Layout(); }
  void LateUpdate() override { Layout(); }
};

// ---------------------------------------------------------------------------------------------
// UISystem: hit-tests the canvases and turns this frame's pointer events into presses, clicks,
// slider and scrollbar drags and list scrolls, and writes the "ui" lines of the trace (a UI
// object set active or inactive, a text changed). The newest one is current; the application (or a
// test) registers it with Engine::AddSubsystem.
class UISystem : public Subsystem {
 public:
  UISystem();
  ~UISystem() override;
  UISystem(const UISystem&) = delete;
  UISystem& operator=(const UISystem&) = delete;
  static UISystem* Current();

  void ProcessInput() override;
  // Traces the texts that changed during the frame.
  void EndOfFrame() override;
  // The widgets of the next scene are at rest when it first shows.
  void SceneUnloading(Scene& scene) override;
  // Topmost object with an active, enabled raycast-target Graphic containing the point; an open
  // modal panel holds the point (its own object when the point is on it, none when beside it),
  // and a widget leaving the screen is passed through.
  GameObject* HitTest(Vec2 canvasPoint) const;
  // Canvas centre of a UI object, for scripts that tap an element by name.
  std::optional<Vec2> CenterOf(const GameObject& object) const;
  // The root canvases of the active and persistent scenes, bottom (drawn first) to top.
  std::vector<Canvas*> SortedCanvases() const;
  // Ignores all pointer input while set.
  bool blockAll = false;

  // How far the pointer travels before a press on a list becomes a scroll.
  static constexpr float kDragThreshold = 20;

 private:
  void PointerDown(Vec2 point, int pointer);
  void PointerMove(Vec2 point, int pointer);
  void PointerUp(Vec2 point, int pointer);
  // The wheel scrolls the nearest scroll view under the pointer.
  void Wheel(Vec2 point, Vec2 notches);
  void Release();
  // Notes which widgets show, since when, and which of them move or leave the screen.
  void TrackSelectables();
  // Installs (or removes) the trace of UI objects set active or inactive.
  static void TraceActivations(bool on);

  Ref<Selectable> pressed_;
  Ref<ModalPanel> pressedOutside_;  // the modal panel a press beside it began on
  bool sceneBuilt_ = true;          // the widgets seen next came with a new scene
  Ref<Component> dragTarget_;  // a Slider, Scrollbar or ScrollRect
  int pointer_ = -1;
  Vec2 downPoint_{0, 0}, lastPoint_{0, 0};
  bool scrolling_ = false;
};

}  // namespace engine
