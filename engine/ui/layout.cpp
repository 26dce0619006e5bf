/*
 * Turns anchors, pivots and local transforms into rects in canvas units. A query climbs from the
 * object to its nearest Canvas, or to the top of the hierarchy, then builds frames back down, each
 * child's from its parent's. Nothing is cached, so each call sees current values and costs one
 * walk up the chain.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace engine {

namespace {
// Objects outside any canvas are laid out on the reference canvas.
UIFrame ReferenceFrame() {
  UIFrame frame;
  frame.local = {0, 0, 1080, 1920};
  return frame;
}

UIFrame ParentFrameOf(const GameObject& object) {
  const Transform* parent = object.GetTransform().Parent();
  return parent ? UIFrame::Of(parent->GetGameObject()) : ReferenceFrame();
}
}  // namespace

// ---- UIFrame ----------------------------------------------------------------------------------

RectTransform::Rect UIFrame::CanvasRect() const {
  // A negative scale swaps the two corners; taking the minimum and absolute difference keeps width
  // and height non-negative, which Rect::Contains needs.
  const float x0 = origin.x + scale.x * local.x, x1 = origin.x + scale.x * (local.x + local.width);
  const float y0 = origin.y + scale.y * local.y, y1 = origin.y + scale.y * (local.y + local.height);
  return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

UIFrame UIFrame::Child(const GameObject& child) const {
  const RectTransform* rt = child.GetComponent<RectTransform>();
  if (!rt) return *this;
  const Vec2 parentMin{local.x, local.y}, parentSize{local.width, local.height};
  const Vec2 anchorLow = parentMin + rt->anchorMin * parentSize;
  const Vec2 anchorSpan = (rt->anchorMax - rt->anchorMin) * parentSize;
  // With anchors 0 to 1 across a 1080 wide parent, a sizeDelta of -40 gives 1040.
  const Vec2 size = anchorSpan + rt->sizeDelta;
  // The transform's local position moves the rect on top of its layout, so punches, shakes and
  // moves made on a UI object's transform show on the screen.
  const Vec3& localPosition = child.GetTransform().LocalPosition();
  const Vec2 pivotInParent =
      anchorLow + anchorSpan * rt->pivot + rt->anchoredPosition + Vec2(localPosition.x, localPosition.y);
  const Vec3& localScale = child.GetTransform().LocalScale();

  UIFrame frame;
  // The pivot is the local origin: width 200 with pivot 0.5 runs from -100 to 100, so scaling
  // leaves the pivot in place.
  frame.local = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
  // Uses the parent's scale only; the child's own scale must not move its pivot.
  frame.origin = origin + scale * pivotInParent;
  frame.scale = scale * Vec2(localScale.x, localScale.y);
  return frame;
}

UIFrame UIFrame::Root(const Canvas& canvas) {
  UIFrame frame;
  frame.local = {0, 0, canvas.referenceResolution.x, canvas.referenceResolution.y};
  return frame;
}

UIFrame UIFrame::Of(const GameObject& object) {
  // A Canvas ends the climb, so its own transform and parents have no effect.
  if (const Canvas* canvas = object.GetComponent<Canvas>()) return Root(*canvas);
  return ParentFrameOf(object).Child(object);
}

// ---- RectTransform ----------------------------------------------------------------------------

RectTransform::Rect RectTransform::CanvasRect() const { return UIFrame::Of(GetGameObject()).CanvasRect(); }

Vec2 RectTransform::CanvasScale() const { return UIFrame::Of(GetGameObject()).scale; }

Vec2 RectTransform::Size() const {
  const UIFrame frame = UIFrame::Of(GetGameObject());
  return {frame.local.width, frame.local.height};
}

void RectTransform::SetSize(Vec2 size) {
  const RectTransform::Rect parent = ParentFrameOf(GetGameObject()).local;
  // Inverts the size step in UIFrame::Child, in unscaled parent units.
  sizeDelta = size - (anchorMax - anchorMin) * Vec2(parent.width, parent.height);
}

RectTransform* RectTransform::Of(GameObject& object) { return object.GetComponent<RectTransform>(); }

}  // namespace engine
