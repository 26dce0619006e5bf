/*
 * Turns each frame's pointer events into presses, clicks, drags and wheel scrolls. ProcessInput
 * first refreshes what is known of every live widget's position, then handles the events in order.
 * A press records a widget, a drag target or a modal panel; moves update it, and the release
 * clears that state before calling listeners. Hits come from one search, from the top canvas down,
 * which also decides when a modal panel holds the point.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/ui.h"

namespace engine {

namespace {
UISystem* g_current = nullptr;

GameObject* ParentObject(const GameObject& object) {
  const Transform* parent = object.GetTransform().Parent();
  return parent ? &parent->GetGameObject() : nullptr;
}

template <class T>
T* ActiveComponent(const GameObject& object) {
  // Disabled components are skipped, so an object with a disabled T counts as having none.
  for (const auto& c : object.Components())
    if (auto* t = ComponentCast<T>(c.get()); t && t->IsActiveAndEnabled()) return t;
  return nullptr;
}

bool IsRaycastTarget(const GameObject& object) {
  for (const auto& c : object.Components())
    if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget && g->IsActiveAndEnabled()) return true;
  return false;
}

RectTransform::Rect Intersect(const RectTransform::Rect& a, const RectTransform::Rect& b) {
  // Rects that don't meet give a zero size, which contains no point: x spans 0..100 and 150..200
  // give x0 = 150, x1 = 100 and a width of 0.
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

std::vector<Selectable*>& Selectables() {
  // Filled and emptied by the Selectable constructor and destructor. TrackSelectables walks it
  // directly, so nothing called in that loop may create or destroy a widget.
  static std::vector<Selectable*> selectables;
  return selectables;
}

float Area(const RectTransform::Rect& r) { return r.width * r.height; }

// What a point meets: the topmost object that takes it, or the open modal panel that holds it.
struct Hit {
  GameObject* object = nullptr;
  ModalPanel* modal = nullptr;  // the panel held the point: on it (object is the panel) or beside it
};

// Topmost hit in the subtree: later siblings over earlier ones, children over their parent. True
// once the search is over: something took the point, or a modal panel under everything above it
// held it.
bool HitInTree(GameObject& object, const UIFrame& frame, RectTransform::Rect clip, Vec2 point, Hit& out) {
  if (!object.ActiveSelf() || object.IsDoomed()) return false;
  if (frame.scale.x == 0 || frame.scale.y == 0) return false;  // a zero scale hides the whole subtree
  // Tested before the children and the modal check, so a leaving widget lets the point through
  // with its whole subtree.
  if (const Selectable* s = ActiveComponent<Selectable>(object); s && s->IsLeaving()) return false;
  const RectTransform::Rect rect = frame.CanvasRect();
  bool inClip = true;
  if (ActiveComponent<RectMask2D>(object)) {
    // `clip` is a copy for this subtree: nested masks narrow it further, while siblings keep the
    // wider one.
    clip = Intersect(clip, rect);
    inClip = clip.Contains(point);
  }
  // A point outside the mask skips the children and the object's own graphic, but still reaches
  // the modal check below.
  if (inClip) {
    const auto& children = object.GetTransform().Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      GameObject& child = (*it)->GetGameObject();
      if (HitInTree(child, frame.Child(child), clip, point, out)) return true;
    }
    // Children were searched without asking whether the point is in this rect, since only masks
    // clip: a child that sticks out of its parent can still be hit.
    if (rect.Contains(point) && clip.Contains(point) && IsRaycastTarget(object)) {
      out.object = &object;
      return true;
    }
  }
  // Reached only when neither the panel's widgets nor its own graphic took the point. A tap on a
  // button in the panel therefore leaves `modal` null and goes on as an ordinary press.
  if (ModalPanel* modal = ActiveComponent<ModalPanel>(object)) {
    out.modal = modal;
    out.object = rect.Contains(point) ? &object : nullptr;
    return true;
  }
  return false;
}

Hit Find(const std::vector<Canvas*>& canvases, Vec2 point) {
  Hit hit;
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    const UIFrame root = UIFrame::Root(**it);
    if (HitInTree((*it)->GetGameObject(), root, root.CanvasRect(), point, hit)) break;
  }
  return hit;
}

// The widget that takes a press on `hit`: the nearest enabled Selectable above it.
Selectable* NearestSelectable(GameObject* hit) {
  // Starts at the hit object itself. A widget that is enabled but not interactable is returned
  // too, so it shields any widget further up.
  for (GameObject* go = hit; go; go = ParentObject(*go))
    if (Selectable* s = ActiveComponent<Selectable>(*go)) return s;
  return nullptr;
}

// The nearest slider, scrollbar or scroll list above `hit`, which takes the drags.
Component* NearestDragTarget(GameObject* hit) {
  // The nearest target wins: a slider inside a scroll list takes the drag instead of the list.
  for (GameObject* go = hit; go; go = ParentObject(*go)) {
    if (Slider* slider = ActiveComponent<Slider>(*go)) return slider;
    if (Scrollbar* bar = ActiveComponent<Scrollbar>(*go)) return bar;
    if (ScrollRect* list = ActiveComponent<ScrollRect>(*go)) return list;
  }
  return nullptr;
}
}  // namespace

UISystem::UISystem() {
  g_current = this;
  TraceActivations(true);
}

UISystem::~UISystem() {
  // An older system destroyed after a newer one was made must leave the newer one current and its
  // trace installed.
  if (g_current == this) {
    g_current = nullptr;
    TraceActivations(false);
  }
  // The engine may outlive this system: it must not call it again.
  if (Engine* engine = Engine::TryCurrent()) engine->RemoveSubsystem(this);
}

UISystem* UISystem::Current() { return g_current; }

std::vector<Canvas*> UISystem::SortedCanvases() const {
  std::vector<Canvas*> canvases;
  auto collect = [&canvases](const Scene& scene) {
    for (const auto& object : scene.Objects()) {
      if (object->IsDoomed()) continue;
      Canvas* canvas = ActiveComponent<Canvas>(*object);
      if (!canvas) continue;
      // A canvas inside another one is part of that one's hierarchy.
      const GameObject* parent = ParentObject(*object);
      if (parent && parent->GetComponentInParent<Canvas>()) continue;
      canvases.push_back(canvas);
    }
  };
  Engine& engine = Engine::Current();
  collect(engine.ActiveScene());
  collect(engine.PersistentScene());
  // Equal sorting orders keep the order of collection, so a persistent canvas lies over one of the
  // active scene with the same order.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

GameObject* UISystem::HitTest(Vec2 canvasPoint) const { return Find(SortedCanvases(), canvasPoint).object; }

std::optional<Vec2> UISystem::CenterOf(const GameObject& object) const {
  const bool onCanvas = object.GetComponentInParent<Canvas>() != nullptr;
  // UIFrame::Of falls back to the reference canvas, so without this check an object outside every
  // canvas would still get a point.
  if (!onCanvas || (!object.GetComponent<RectTransform>() && !object.GetComponent<Canvas>())) return std::nullopt;
  return UIFrame::Of(object).CanvasRect().Center();
}

Selectable::Selectable() { Selectables().push_back(this); }

Selectable::~Selectable() { std::erase(Selectables(), this); }

bool Selectable::IsSettled() const {
  if (!seen_ || !IsActiveAndEnabled()) return false;
  const RectTransform::Rect now = UIFrame::Of(GetGameObject()).CanvasRect();
  // Compared exactly with the rect of the last tracking pass, so a widget moved since then doesn't
  // count as settled.
  const bool still = now.x == lastRect_.x && now.y == lastRect_.y && now.width == lastRect_.width && now.height == lastRect_.height;
  return still && AtRest(Engine::Current().RealTime());
}

void UISystem::SceneUnloading(Scene&) { sceneBuilt_ = true; }

void UISystem::TrackSelectables() {
  const double now = Engine::Current().RealTime();
  for (Selectable* s : Selectables()) {
    GameObject& go = s->GetGameObject();
    const bool live = s->IsActiveAndEnabled() && !go.IsDoomed();
    const Canvas* canvas = live ? go.GetComponentInParent<Canvas>() : nullptr;
    RectTransform::Rect rect;
    // The rect is measured only when a canvas was found. Hiding clears seen_, so the next
    // appearance starts the delay again.
    const bool shows = canvas && Area(rect = UIFrame::Of(go).CanvasRect()) > 0;
    if (!shows) {
      s->seen_ = s->moving_ = s->leaving_ = false;
      continue;
    }
    if (!s->seen_) {
      s->seen_ = true;
      // A widget first seen at 5.0 takes presses from about 5.3. With a new scene the start is set
      // to -0.3, so even at time 0 the delay has passed.
      s->shownAt_ = sceneBuilt_ ? -Selectable::kAppearDelay : now;
      s->moving_ = s->leaving_ = false;
    } else {
      const RectTransform::Rect& was = s->lastRect_;
      constexpr float kStill = 0.01f;
      s->moving_ = std::abs(rect.x - was.x) > kStill || std::abs(rect.y - was.y) > kStill ||
                   std::abs(rect.width - was.width) > kStill || std::abs(rect.height - was.height) > kStill;
      // Leaving: heading away from the middle of the screen, or shrinking.
      const Vec2 middle = UIFrame::Root(*canvas).CanvasRect().Center();
      // With the middle at x = 540, a widget at mid-height going from x = 300 to 250 moves from
      // 240 to 290 units away and is leaving; going from 200 to 300 it is only moving.
      s->leaving_ = s->moving_ && (glm::length(rect.Center() - middle) > glm::length(was.Center() - middle) + kStill ||
                                   Area(rect) < Area(was) - kStill);
    }
    s->lastRect_ = rect;
  }
  // Cleared after the whole pass, so every widget found in the scene's first pass gets the early
  // start.
  sceneBuilt_ = false;
}

void UISystem::ProcessInput() {
  // Must come before the events, which rely on this frame's leaving and at-rest state. It also
  // runs while input is blocked, so the appear delays keep counting.
  TrackSelectables();
  if (blockAll) {
    Release();
    return;
  }
  for (const InputEvent& event : Engine::Current().GetInput().FrameEvents()) {
    switch (event.type) {
      case InputEvent::Type::PointerDown: PointerDown(event.position, event.pointer); break;
      case InputEvent::Type::PointerMove: PointerMove(event.position, event.pointer); break;
      case InputEvent::Type::PointerUp: PointerUp(event.position, event.pointer); break;
      case InputEvent::Type::Wheel: Wheel(event.position, event.wheel); break;
      case InputEvent::Type::KeyDown:
      case InputEvent::Type::KeyUp: break;
    }
  }
}

void UISystem::PointerDown(Vec2 point, int pointer) {
  // Only one pointer is followed: a second finger ends the first one's press or scroll, and the
  // first one's later events are ignored.
  Release();
  pointer_ = pointer;
  downPoint_ = lastPoint_ = point;
  const Hit found = Find(SortedCanvases(), point);
  // An open modal panel keeps the press from what lies under it; beside it, the press may close it.
  if (found.modal) {
    // A press on the panel's bare area records nothing, so its release does nothing either.
    if (!found.object) pressedOutside_ = found.modal;
    return;
  }
  GameObject* hit = found.object;
  if (!hit) return;
  const double now = Engine::Current().RealTime();
  // This only decides the click. The drag target is chosen regardless, so a list can be scrolled
  // from a disabled or newly shown button.
  if (Selectable* selectable = NearestSelectable(hit); selectable && selectable->interactable && selectable->AtRest(now)) {
    pressed_ = selectable;
    selectable->pressed_ = true;
  }
  Component* drag = NearestDragTarget(hit);
  if (auto* list = dynamic_cast<ScrollRect*>(drag); list && !list->ViewRect().Contains(point)) drag = nullptr;
  // A finger on a gliding list holds it still.
  if (auto* list = dynamic_cast<ScrollRect*>(drag)) list->StopMovement();
  dragTarget_ = drag;
  // A slider jumps to where it is pressed.
  if (auto* slider = dynamic_cast<Slider*>(drag); slider && slider->IsInteractable()) slider->DragTo(point);
}

// A slider or scrollbar being dragged is the drag target itself, so it keeps its pressed state
// when the pointer slides off it.
void UISystem::PointerMove(Vec2 point, int pointer) {
  if (pointer != pointer_) return;
  const Vec2 delta = point - lastPoint_;
  lastPoint_ = point;
  Component* drag = dragTarget_.Get();
  if (auto* slider = dynamic_cast<Slider*>(drag)) {
    if (slider->IsInteractable()) slider->DragTo(point);
  } else if (auto* bar = dynamic_cast<Scrollbar*>(drag)) {
    if (bar->IsInteractable()) bar->DragBy(delta);
  } else if (auto* list = dynamic_cast<ScrollRect*>(drag); list && list->IsActiveAndEnabled()) {
    // Measured from where the press began: a move of (12, 16) is exactly 20 and stays a press,
    // (12, 17) starts the scroll. The list then gets only the current event's delta, so earlier
    // travel is not caught up.
    if (!scrolling_ && glm::length(point - downPoint_) > kDragThreshold) {
      // The press becomes a scroll: whatever was pressed in the list will not click.
      scrolling_ = true;
      if (Selectable* s = pressed_.Get()) s->pressed_ = false;
      pressed_.Reset();
      list->BeginDrag();
    }
    if (scrolling_) list->DragBy(delta);
  }
  // The pressed look shows only while the pointer is over the widget.
  if (Selectable* s = pressed_.Get(); s && s != drag) s->pressed_ = UIFrame::Of(s->GetGameObject()).CanvasRect().Contains(point);
}

void UISystem::PointerUp(Vec2 point, int pointer) {
  if (pointer != pointer_) return;
  // Copied because Release clears both. Releasing first means the listeners below run with no
  // press held.
  const Ref<Selectable> pressed = pressed_;
  const Ref<ModalPanel> outside = pressedOutside_;
  Release();
  if (ModalPanel* modal = outside.Get()) {
    const Hit found = Find(SortedCanvases(), point);
    // The press and the release must both fall beside the same panel; sliding onto the panel
    // before letting go cancels it.
    if (found.modal == modal && !found.object) modal->onTapOutside.Invoke();
    return;
  }
  Selectable* selectable = pressed.Get();
  // Empty after a scroll. The widget is checked again because it may have been disabled while
  // held.
  if (!selectable || !selectable->IsInteractable()) return;
  GameObject* hit = HitTest(point);
  // No click if the pointer slid off or something now covers the widget.
  if (!hit || NearestSelectable(hit) != selectable) return;
  // Sliders and scrollbars did their work during the drag, so only buttons act here.
  if (auto* button = dynamic_cast<Button*>(selectable)) button->onClick.Invoke();
}

void UISystem::Wheel(Vec2 point, Vec2 notches) {
  // Beside an open modal panel HitTest gives null, so lists under it don't scroll. A list whose
  // view misses the point is passed over for one further up.
  for (GameObject* go = HitTest(point); go; go = ParentObject(*go))
    if (ScrollRect* list = ActiveComponent<ScrollRect>(*go); list && list->ViewRect().Contains(point)) {
      list->Wheel(notches);
      return;
    }
}

void UISystem::Release() {
  // Runs before dragTarget_ is cleared, and only when a scroll began, so each EndDrag answers a
  // BeginDrag.
  if (scrolling_)
    if (auto* list = dynamic_cast<ScrollRect*>(dragTarget_.Get())) list->EndDrag();
  if (Selectable* s = pressed_.Get()) s->pressed_ = false;
  pressed_.Reset();
  pressedOutside_.Reset();
  dragTarget_.Reset();
  pointer_ = -1;
  scrolling_ = false;
}

}  // namespace engine
