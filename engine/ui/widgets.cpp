/*
 * Implements the value, drag, scroll and layout logic of the UI widgets. Sliders and scrollbars
 * map canvas positions to values and show them by moving anchors. A scroll list measures its view
 * and content, turns movement into a normalized position from 0 to 1, and writes that back as the
 * content's anchoredPosition. Drags gather movement that LateUpdate folds into a velocity, which
 * glides on after EndDrag. The list and its scrollbar follow each other through the last value
 * synced between them.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace engine {

namespace {
constexpr float kEpsilon = 1e-4f;
// How long a finger rests on a list before lifting it no longer flicks it.
constexpr float kRestSeconds = 0.1f;

// The rect a handle or fill moves along: its parent's, or the widget's own without one.
RectTransform::Rect TrackRect(const Ref<RectTransform>& part, const Component& widget) {
  const RectTransform* rt = part.Get();
  const Transform* parent = rt ? rt->GetTransform().Parent() : nullptr;
  return UIFrame::Of(parent ? parent->GetGameObject() : widget.GetGameObject()).CanvasRect();
}
}  // namespace

// ---- Selectable -------------------------------------------------------------------------------

Selectable::State Selectable::CurrentState() const {
  // Disabled comes first, so a widget switched off while held does not keep its pressed look.
  if (!IsInteractable()) return State::Disabled;
  return pressed_ ? State::Pressed : State::Normal;
}

Color Selectable::StateColor() const {
  switch (CurrentState()) {
    case State::Pressed: return pressedColor;
    case State::Disabled: return disabledColor;
    case State::Normal: break;
  }
  return normalColor;
}

// ---- Slider -----------------------------------------------------------------------------------

float Slider::Constrain(float value) const {
  // std::clamp needs its low bound not above its high one, so the bounds are ordered first. A
  // reversed range such as 10 to 0 then works.
  const float clamped = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
  return wholeNumbers ? std::round(clamped) : clamped;
}

void Slider::Set(float value, bool notify) {
  const float before = Value();
  value_ = Constrain(value);
  // Redrawn even when the value is unchanged, so a new range shows. Listeners run last and only on
  // a change, when the new value is already stored.
  UpdateVisuals();
  if (notify && value_ != before) onValueChanged.Invoke(value_);
}

float Slider::NormalizedValue() const {
  // An empty range has no position to compute and would divide by zero.
  if (std::abs(maxValue - minValue) < kEpsilon) return 0;
  return math::Clamp01(math::InverseLerp(minValue, maxValue, Value()));
}

void Slider::SetNormalizedValue(float normalized) {
  SetValue(math::Lerp(minValue, maxValue, math::Clamp01(normalized)));
}

void Slider::UpdateVisuals() {
  const float normalized = NormalizedValue();
  if (RectTransform* fill = fillRect.Get()) {
    fill->anchorMin.x = 0;
    fill->anchorMax.x = normalized;
  }
  if (RectTransform* handle = handleRect.Get()) handle->anchorMin.x = handle->anchorMax.x = normalized;
}

void Slider::DragTo(Vec2 canvasPoint) {
  // The handle's track is preferred, then the fill's; with neither, TrackRect uses the slider's
  // own rect.
  const RectTransform::Rect track = TrackRect(handleRect ? handleRect : fillRect, *this);
  if (track.width <= 0) return;
  // With the track at x = 100 and 200 wide, a point at x = 150 gives 0.25. Points beyond the ends
  // are clamped by SetNormalizedValue.
  SetNormalizedValue((canvasPoint.x - track.x) / track.width);
}

// ---- Scrollbar --------------------------------------------------------------------------------

void Scrollbar::SetValue(float newValue) {
  // Clamped before the comparison, so dragging on past an end does not notify the listeners again.
  newValue = math::Clamp01(newValue);
  if (newValue == value) return;
  value = newValue;
  UpdateVisuals();
  onValueChanged.Invoke(value);
}

void Scrollbar::UpdateVisuals() {
  RectTransform* handle = handleRect.Get();
  if (!handle) return;
  const int axis = vertical ? 1 : 0;
  const float share = math::Clamp01(size);
  // The handle's start moves only over the part it does not cover. With size 0.25 and value 0.5 it
  // starts at 0.5 * 0.75 = 0.375 and ends at 0.625.
  const float start = math::Clamp01(value) * (1 - share);
  handle->anchorMin[axis] = start;
  handle->anchorMax[axis] = start + share;
}

void Scrollbar::DragBy(Vec2 canvasDelta) {
  const RectTransform::Rect track = TrackRect(handleRect, *this);
  const int axis = vertical ? 1 : 0;
  // The same free length turns a drag into a value: a 400 high track with size 0.25 leaves 300, so
  // a drag of 30 adds 0.1. A handle that fills its track cannot move.
  const float travel = (axis ? track.height : track.width) * (1 - math::Clamp01(size));
  if (travel <= kEpsilon) return;
  SetValue(value + canvasDelta[axis] / travel);
}

// ---- ScrollRect -------------------------------------------------------------------------------

RectTransform::Rect ScrollRect::ViewRect() const {
  return viewport ? viewport->CanvasRect() : UIFrame::Of(GetGameObject()).CanvasRect();
}

std::optional<ScrollRect::Extent> ScrollRect::Measure() const {
  if (!content) return std::nullopt;
  // Items added since the last frame count at once: their grid is laid out before measuring.
  if (GridLayoutGroup* grid = content->GetGameObject().GetComponent<GridLayoutGroup>(); grid && grid->IsActiveAndEnabled())
    grid->Layout();
  return Extent{ViewRect(), content->CanvasRect()};
}

Vec2 ScrollRect::NormalizedPosition() const {
  const auto extent = Measure();
  if (!extent) return {0, 0};
  auto axis = [](float viewMin, float viewSize, float contentMin, float contentSize) {
    const float hidden = contentSize - viewSize;
    // Content that fits in the view has nothing hidden to divide by, so the result is just one end
    // or the other.
    if (hidden <= kEpsilon) return viewMin > contentMin ? 1.0f : 0.0f;
    // With the view's edge at 0, the content's at -50 and 200 hidden, the position is 50 / 200 =
    // 0.25.
    return (viewMin - contentMin) / hidden;
  };
  const auto& [view, list] = *extent;
  return {axis(view.x, view.width, list.x, list.width), axis(view.y, view.height, list.y, list.height)};
}

void ScrollRect::SetNormalizedPosition(Vec2 position) {
  const auto extent = Measure();
  if (!extent) return;
  const Transform* parent = content->GetTransform().Parent();
  const Vec2 parentScale = parent ? UIFrame::Of(parent->GetGameObject()).scale : Vec2(1, 1);
  const auto& [view, list] = *extent;
  const Vec2 viewMin{view.x, view.y}, viewSize{view.width, view.height};
  const Vec2 listMin{list.x, list.y}, listSize{list.width, list.height};
  for (int axis = 0; axis < 2; ++axis) {
    const float hidden = listSize[axis] - viewSize[axis];
    if (hidden <= kEpsilon || std::abs(parentScale[axis]) < kEpsilon) continue;
    // The reverse of NormalizedPosition: 0.25 of 200 hidden puts the content's edge 50 before the
    // view's. The canvas shift is then divided by the parent's scale, so an axis scaled to about
    // zero is skipped.
    const float wantedMin = viewMin[axis] - math::Clamp01(position[axis]) * hidden;
    content->anchoredPosition[axis] += (wantedMin - listMin[axis]) / parentScale[axis];
  }
  SyncScrollbar();
}

void ScrollRect::ScrollBy(Vec2 canvasDelta) {
  const auto extent = Measure();
  if (!extent) return;
  const auto& [view, list] = *extent;
  Vec2 position = NormalizedPosition();
  const float hiddenX = list.width - view.width, hiddenY = list.height - view.height;
  // Moving the content forward shows more of its start, so the position falls: with 200 hidden, a
  // move of 20 lowers it by 0.1. An axis that is switched off takes no movement.
  if (horizontal && hiddenX > kEpsilon) position.x = math::Clamp01(position.x - canvasDelta.x / hiddenX);
  if (vertical && hiddenY > kEpsilon) position.y = math::Clamp01(position.y - canvasDelta.y / hiddenY);
  SetNormalizedPosition(position);
}

void ScrollRect::SyncScrollbar() {
  Scrollbar* bar = verticalScrollbar.Get();
  if (!bar) return;
  if (const auto extent = Measure(); extent && extent->content.height > kEpsilon)
    bar->size = math::Clamp01(extent->view.height / extent->content.height);
  bar->SetValue(NormalizedPosition().y);
  // SetValue redraws only when the value changes; this call also shows a new size.
  bar->UpdateVisuals();
  syncedBar_ = bar;
  syncedBarValue_ = bar->value;
}

void ScrollRect::OnDisable() {
  dragging_ = false;
  draggedThisFrame_ = {0, 0};
  StopMovement();
}

void ScrollRect::BeginDrag() {
  dragging_ = true;
  stillSeconds_ = 0;
  draggedThisFrame_ = {0, 0};
  StopMovement();
}

void ScrollRect::DragBy(Vec2 canvasDelta) {
  ScrollBy(canvasDelta);
  // Several moves can arrive in one frame, so they are summed until FoldDragIntoVelocity uses and
  // clears them.
  draggedThisFrame_ += canvasDelta;
}

// The speed a drag leaves is its recent movement per second, smoothed over about a tenth of a
// second.
void ScrollRect::FoldDragIntoVelocity(float seconds) {
  if (seconds <= 0) return;
  stillSeconds_ = glm::length(draggedThisFrame_) > 0 ? 0 : stillSeconds_ + seconds;
  // At 0.02 s a frame the weight is 0.2: a steady drag at 1000 units per second gives 200 after
  // one frame and 360 after two. Frames of 0.1 s or longer replace the velocity outright.
  velocity_ += (draggedThisFrame_ / seconds - velocity_) * std::min(1.0f, seconds * 10);
  draggedThisFrame_ = {0, 0};
}

void ScrollRect::EndDrag() {
  if (!dragging_) return;
  // Counts the movement made since the last LateUpdate, so the final moves of a flick are not
  // lost.
  FoldDragIntoVelocity(Time::UnscaledDeltaTime());
  dragging_ = false;
  // A finger that rested before it lifted leaves the list where it is.
  if (!inertia || stillSeconds_ >= kRestSeconds) StopMovement();
}

void ScrollRect::Wheel(Vec2 notches) {
  StopMovement();
  // Turning the wheel away from the user (or to the right) brings the top (or the right-hand end)
  // into view: the content moves the other way.
  ScrollBy(-notches * scrollSensitivity);
}

void ScrollRect::Glide(float seconds) {
  if (!inertia || dragging_ || seconds <= 0) return;
  // The power makes the slowing independent of frame length: at a rate of 0.25, one second gives
  // 0.25 and two half seconds give 0.5 * 0.5.
  velocity_ *= std::pow(decelerationRate, seconds);
  // This decay only approaches zero, so a glide slower than one canvas unit per second is ended
  // here.
  if (glm::length(velocity_) < 1) {
    StopMovement();
    return;
  }
  const Vec2 before = NormalizedPosition();
  ScrollBy(velocity_ * seconds);
  // An end stops the glide along that axis.
  const Vec2 after = NormalizedPosition();
  for (int axis = 0; axis < 2; ++axis)
    if (std::abs(after[axis] - before[axis]) < kEpsilon) velocity_[axis] = 0;
}

void ScrollRect::LateUpdate() {
  const float seconds = Time::UnscaledDeltaTime();
  if (dragging_) FoldDragIntoVelocity(seconds);
  else Glide(seconds);
  // A bar not synced before is set from the list first; only after that does a differing value
  // count as a request to scroll.
  Scrollbar* bar = verticalScrollbar.Get();
  if (!bar) return;
  // A value written to the scrollbar (or dragged on it) scrolls the list; otherwise the bar follows the list.
  if (syncedBar_.Get() == bar && bar->value != syncedBarValue_)
    SetNormalizedPosition({NormalizedPosition().x, bar->value});
  else
    SyncScrollbar();
}

// ---- GridLayoutGroup --------------------------------------------------------------------------

void GridLayoutGroup::Layout() {
  RectTransform* own = GetGameObject().GetComponent<RectTransform>();
  if (!own) return;
  // At least one column, as the count divides the index below.
  const int columns = std::max(1, constraintCount);
  int index = 0;
  for (Transform* child : GetTransform().Children()) {
    GameObject& go = child->GetGameObject();
    RectTransform* item = go.GetComponent<RectTransform>();
    // Skipped children do not advance index, so the remaining items close up without gaps.
    if (!item || !go.ActiveSelf() || go.IsDoomed()) continue;
    const int column = index % columns, row = index / columns;
    item->anchorMin = item->anchorMax = {0, 1};
    item->sizeDelta = cellSize;
    // Anchored to the top left, so y runs negative downwards. With 3 columns, 100 by 50 cells,
    // spacing 10, no padding and a centred pivot, index 4 is column 1, row 1: x = 110 + 50 = 160,
    // y = -60 - 25 = -85.
    item->anchoredPosition = {paddingLeft + static_cast<float>(column) * (cellSize.x + spacing.x) + item->pivot.x * cellSize.x,
                              -(paddingTop + static_cast<float>(row) * (cellSize.y + spacing.y)) - (1 - item->pivot.y) * cellSize.y};
    ++index;
  }
  // Rounds up, so 7 items in 3 columns need (7 + 2) / 3 = 3 rows. Gaps are one fewer than rows,
  // held at 0 for an empty grid.
  const int rows = (index + columns - 1) / columns;
  const float height = paddingTop + paddingBottom + static_cast<float>(rows) * cellSize.y +
                       static_cast<float>(std::max(0, rows - 1)) * spacing.y;
  own->SetSize({own->Size().x, height});
}

}  // namespace engine
