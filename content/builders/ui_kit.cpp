/*
 * Creates the pieces that screens are put together from: placed objects, images, texts and
 * buttons. UIObject makes the object and its RectTransform, Centered and FullScreen call it with
 * fixed anchors, and AddText and AddButton place their objects through Centered. AddImage alone
 * creates no object and puts its component on the one it is given.
 */
#include "content/builders/ui_kit.h"

#include <memory>

namespace content {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Ref;
using engine::RectTransform;
using engine::Text;
using engine::Vec2;

GameObject* UIObject(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position, Vec2 size) {
  GameObject* go = engine::CreateObject(name, &parent.GetTransform());
  auto* rect = go->AddComponent<RectTransform>();
  rect->anchorMin = anchorMin;
  rect->anchorMax = anchorMax;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return go;
}

GameObject* Centered(GameObject& parent, const std::string& name, Vec2 position, Vec2 size) {
  return UIObject(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

GameObject* FullScreen(GameObject& parent, const std::string& name) {
  return UIObject(parent, name, {0, 0}, {1, 1}, {0, 0}, {0, 0});
}

Image* AddImage(GameObject& go, const std::string& sprite, Color color, bool raycast) {
  auto* image = go.AddComponent<Image>();
  // The size is 128 by 128 whatever the sprite name, and each call makes a new Sprite, so changing
  // one image's sprite object leaves the other images alone.
  image->sprite = std::make_shared<engine::Sprite>(engine::Sprite{sprite, {128, 128}});
  image->color = color;
  image->raycastTarget = raycast;
  return image;
}

Text* AddText(GameObject& parent, const std::string& name, const std::string& text, float size, Vec2 position, Vec2 box,
              Color color) {
  GameObject* go = Centered(parent, name, position, box);
  auto* t = go->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  return t;
}

Button* AddButton(GameObject& parent, const std::string& name, const std::string& sprite, const std::string& label,
                  Vec2 position, Vec2 size, Color color, float labelShift) {
  GameObject* go = Centered(parent, name, position, size);
  Image* image = AddImage(*go, sprite, color);
  auto* button = go->AddComponent<Button>();
  button->targetGraphic = Ref<engine::Graphic>(image);
  // The label is a child as large as the button, with its font size taken from the height: a
  // button 180 high gets 75.6. An empty label adds no child.
  if (!label.empty()) AddText(*go, name + "Label", label, size.y * 0.42f, {labelShift, 0}, size);
  return button;
}

}  // namespace content
