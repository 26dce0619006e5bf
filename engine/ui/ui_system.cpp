/*
 * Turns the frame's pointer and wheel events into presses, clicks, drags and scrolls on UI
 * widgets. Canvases are sorted by sortingOrder and searched from the top one down for the object
 * under the point; the hit's ancestors are then climbed for a Selectable to press and a widget to
 * drag. PointerDown stores both with the pointer's id, later moves and lifts count only from that
 * pointer, and Release clears this shared state. Release must therefore run before a new press is
 * recorded, and wherever one ends.
 */
#include <algorithm>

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
  // The cast matches derived types too, so asking for a Selectable finds a Button. The first
  // active match in component order wins.
  for (const auto& c : object.Components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsActiveAndEnabled()) return t;
  return nullptr;
}

bool IsRaycastTarget(const GameObject& object) {
  for (const auto& c : object.Components())
    if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget && g->IsActiveAndEnabled()) return true;
  return false;
}

RectTransform::Rect Intersect(const RectTransform::Rect& a, const RectTransform::Rect& b) {
  // Rects that do not meet give a zero size, not a negative one: x spans 0 to 10 and 20 to 30 give
  // x0 = 20, x1 = 10 and a width of 0.
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Topmost hit in the subtree: later siblings over earlier ones, children over their parent.
GameObject* HitInTree(GameObject& object, const UIFrame& frame, RectTransform::Rect clip, Vec2 point) {
  // The walk comes down from the canvas, so an inactive parent ends it before its children are
  // reached and the object's own flag is enough here.
  if (!object.ActiveSelf() || object.IsDoomed()) return nullptr;
  if (frame.scale.x == 0 || frame.scale.y == 0) return nullptr;  // a zero scale hides the whole subtree
  const RectTransform::Rect rect = frame.CanvasRect();
  // A mask narrows the clip for this object and everything below it, so nested masks add up. The
  // clip is passed by value, which leaves siblings with their own.
  if (ActiveComponent<RectMask2D>(object)) {
    clip = Intersect(clip, rect);
    if (!clip.Contains(point)) return nullptr;
  }
  const auto& children = object.GetTransform().Children();
  // Children are tried before this object's own rect is tested, so a child that sticks out of its
  // parent can still be hit.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    GameObject& child = (*it)->GetGameObject();
    if (GameObject* hit = HitInTree(child, frame.Child(child), clip, point)) return hit;
  }
  return rect.Contains(point) && clip.Contains(point) && IsRaycastTarget(object) ? &object : nullptr;
}

// The widget that takes a press on `hit`: the nearest enabled Selectable above it.
Selectable* NearestSelectable(GameObject* hit) {
  // A Selectable with interactable off is still returned. It takes the press without reacting, and
  // the widgets above it are not pressed instead.
  for (GameObject* go = hit; go; go = ParentObject(*go))
    if (Selectable* s = ActiveComponent<Selectable>(*go)) return s;
  return nullptr;
}

// The nearest slider, scrollbar or scroll list above `hit`, which takes the drags.
Component* NearestDragTarget(GameObject* hit) {
  // The closest object wins, so a slider inside a scroll list takes the drag and the list stays
  // still.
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
  // A newer system may have taken over g_current. Only the one still current clears it and turns
  // the tracing off, so destroying an older system leaves the newer one working.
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
  // The stable sort keeps canvases of equal order as collected, the persistent scene's last.
  // HitTest walks backwards, so those are tried first.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return canvases;
}

GameObject* UISystem::HitTest(Vec2 canvasPoint) const {
  const std::vector<Canvas*> canvases = SortedCanvases();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    // The canvas's own rect is the starting clip: nothing outside it can be hit.
    const UIFrame root = UIFrame::Root(**it);
    if (GameObject* hit = HitInTree((*it)->GetGameObject(), root, root.CanvasRect(), canvasPoint)) return hit;
  }
  return nullptr;
}

std::optional<Vec2> UISystem::CenterOf(const GameObject& object) const {
  const bool onCanvas = object.GetComponentInParent<Canvas>() != nullptr;
  if (!onCanvas || (!object.GetComponent<RectTransform>() && !object.GetComponent<Canvas>())) return std::nullopt;
  return UIFrame::Of(object).CanvasRect().Center();
}

void UISystem::ProcessInput() {
  if (blockAll) {
    // A press held when the block begins is dropped, so lifting the finger later does not click.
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
  // A new press replaces the one in progress, even from another finger: the earlier drag ends and
  // its widget will not click.
  Release();
  pointer_ = pointer;
  downPoint_ = lastPoint_ = point;
  GameObject* hit = HitTest(point);
  if (!hit) return;
  if (Selectable* selectable = NearestSelectable(hit); selectable && selectable->interactable) {
    pressed_ = selectable;
    selectable->pressed_ = true;
  }
  Component* drag = NearestDragTarget(hit);
  // A press on the list's object but outside its view does not drag it, and no outer list is tried
  // in its place.
  if (auto* list = dynamic_cast<ScrollRect*>(drag); list && !list->ViewRect().Contains(point)) drag = nullptr;
  // A finger on a gliding list holds it still.
  if (auto* list = dynamic_cast<ScrollRect*>(drag)) list->StopMovement();
  dragTarget_ = drag;
  // A slider jumps to where it is pressed.
  if (auto* slider = dynamic_cast<Slider*>(drag); slider && slider->IsInteractable()) slider->DragTo(point);
}

void UISystem::PointerMove(Vec2 point, int pointer) {
  if (pointer != pointer_) return;
  const Vec2 delta = point - lastPoint_;
  // Updated on every move, even below the drag threshold. The small moves before the threshold
  // never reach the list; the move that crosses it is applied in full.
  lastPoint_ = point;
  // A slider that is both pressed and dragged keeps its pressed look off its rect, through the s
  // != drag test at the end.
  Component* drag = dragTarget_.Get();
  if (auto* slider = dynamic_cast<Slider*>(drag)) {
    if (slider->IsInteractable()) slider->DragTo(point);
  } else if (auto* bar = dynamic_cast<Scrollbar*>(drag)) {
    if (bar->IsInteractable()) bar->DragBy(delta);
  } else if (auto* list = dynamic_cast<ScrollRect*>(drag); list && list->IsActiveAndEnabled()) {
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
  // Copied first because Release resets pressed_. Releasing before the click means an onClick
  // handler runs with no press or drag left in progress.
  const Ref<Selectable> pressed = pressed_;
  Release();
  Selectable* selectable = pressed.Get();
  if (!selectable || !selectable->IsInteractable()) return;
  GameObject* hit = HitTest(point);
  // Lifting over a child such as the label still counts, because the search climbs to the same
  // widget. Sliding off and back on before lifting also clicks.
  if (!hit || NearestSelectable(hit) != selectable) return;
  if (auto* button = dynamic_cast<Button*>(selectable)) button->onClick.Invoke();
}

void UISystem::Wheel(Vec2 point, Vec2 notches) {
  // Lists whose view does not contain the point are passed over. The first one that does takes the
  // wheel, even if it is already at its end.
  for (GameObject* go = HitTest(point); go; go = ParentObject(*go))
    if (ScrollRect* list = ActiveComponent<ScrollRect>(*go); list && list->ViewRect().Contains(point)) {
      list->Wheel(notches);
      return;
    }
}

void UISystem::Release() {
  // EndDrag pairs with the BeginDrag made when scrolling_ was set, and must come before
  // dragTarget_ is reset.
  if (scrolling_)
    if (auto* list = dynamic_cast<ScrollRect*>(dragTarget_.Get())) list->EndDrag();
  if (Selectable* s = pressed_.Get()) s->pressed_ = false;
  pressed_.Reset();
  dragTarget_.Reset();
  pointer_ = -1;
  scrolling_ = false;
}

}  // namespace engine
