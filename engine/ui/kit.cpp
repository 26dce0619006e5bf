/*
 * Builds UI objects in layers: UIObject creates the object and sets its rect, and the other
 * placing calls reduce to it with fixed anchors. Graphics are components added afterwards, and
 * AddButton chains a centred rect, an image, the widget and a child label.
 */
#include "engine/ui/kit.h"

#include <memory>

namespace engine::ui {

GameObject* UIObject(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position,
                     Vec2 size) {
  GameObject* go = parent.GetScene().CreateObject(name, &parent.GetTransform());
  auto* rect = go->AddComponent<RectTransform>();
  rect->anchorMin = anchorMin;
  rect->anchorMax = anchorMax;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return go;
}

GameObject* PinnedAt(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  GameObject* go = UIObject(parent, name, anchor, anchor, position, size);
  // anchoredPosition moves the pivot, so with anchor {1, 1} and position {-20, -20} the rect's top
  // right corner sits 20 units inside the parent's.
  go->GetComponent<RectTransform>()->pivot = anchor;
  return go;
}

GameObject* Centered(GameObject& parent, const std::string& name, Vec2 position, Vec2 size) {
  return UIObject(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

GameObject* FullScreen(GameObject& parent, const std::string& name) {
  // sizeDelta is added to the anchor box's size, so zero over anchors 0..1 gives exactly the
  // parent's size.
  return UIObject(parent, name, {0, 0}, {1, 1}, {0, 0}, {0, 0});
}

Image* AddImage(GameObject& go, const std::string& sprite, Color color, bool raycast) {
  auto* image = go.AddComponent<Image>();
  image->sprite = std::make_shared<Sprite>(Sprite{sprite, {128, 128}});
  image->color = color;
  image->raycastTarget = raycast;
  return image;
}

Text* AddText(GameObject& go, const std::string& text, float fontSize, Color color) {
  auto* t = go.AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  return t;
}

Text* AddText(GameObject& parent, const std::string& name, const std::string& text, float size, Vec2 position,
              Vec2 box, Color color) {
  return AddText(*Centered(parent, name, position, box), text, size, color);
}

Button* AddButton(GameObject& parent, const std::string& name, const std::string& sprite, const std::string& label,
                  Vec2 position, Vec2 size, Color color, float labelShift) {
  GameObject* go = Centered(parent, name, position, size);
  Image* image = AddImage(*go, sprite, color);
  auto* button = go->AddComponent<Button>();
  // Without this link the pressed and disabled tints would have no graphic to act on.
  button->targetGraphic = Ref<Graphic>(image);
  // The label's box is the button's own size and its font follows the height: 100 high gives 42.
  // An empty label creates no child.
  if (!label.empty()) AddText(*go, name + "Label", label, size.y * 0.42f, {labelShift, 0}, size);
  return button;
}

}  // namespace engine::ui
