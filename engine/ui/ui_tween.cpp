/*
 * Gives a UI object's origin in canvas space and tweens the object to a canvas point by shifting
 * its anchoredPosition.
 */
#include "engine/ui/ui.h"
#include "platform/tween.h"

namespace engine {

Vec3 CanvasPoint(const GameObject& uiObject) {
  const Vec2 p = UIFrame::Of(uiObject).origin;
  return {p.x, p.y, 0};
}

Tween DOCanvasMove(GameObject& uiObject, Vec3 canvasPoint, float duration) {
  auto* rect = uiObject.GetComponent<RectTransform>();
  if (!rect) return {};
  Ref<RectTransform> rectRef(rect);
  auto getter = [rectRef] { return CanvasPoint(rectRef->GetGameObject()); };
  auto setter = [rectRef](Vec3 point) {
    RectTransform* r = rectRef.Get();
    const Vec3 now = CanvasPoint(r->GetGameObject());
    const Transform* parent = r->GetTransform().Parent();
    const Vec2 scale = parent ? UIFrame::Of(parent->GetGameObject()).scale : Vec2(1, 1);
    if (scale.x == 0 || scale.y == 0) return;
    // The remaining canvas distance is divided by the parent's scale, since anchoredPosition is in
    // the parent's units: at scale 2, a gap of 10 adds 5.
    r->anchoredPosition += Vec2((point.x - now.x) / scale.x, (point.y - now.y) / scale.y);
  };
  return To(Ref<Object>(rect), getter, setter, canvasPoint, duration);
}

}  // namespace engine
