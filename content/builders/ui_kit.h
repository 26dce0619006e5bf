#pragma once
// The small kit the screens are built from: UI objects placed by anchors, images, texts and
// buttons in the game's look.

#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace content {

engine::GameObject* UIObject(engine::GameObject& parent, const std::string& name, engine::Vec2 anchorMin,
                             engine::Vec2 anchorMax, engine::Vec2 position, engine::Vec2 size);
engine::GameObject* Centered(engine::GameObject& parent, const std::string& name, engine::Vec2 position, engine::Vec2 size);
engine::GameObject* FullScreen(engine::GameObject& parent, const std::string& name);
engine::Image* AddImage(engine::GameObject& go, const std::string& sprite, engine::Color color, bool raycast = true);
engine::Text* AddText(engine::GameObject& parent, const std::string& name, const std::string& text, float size,
                      engine::Vec2 position, engine::Vec2 box, engine::Color color = engine::Color::White());
// A button with an image of `sprite` in `color` and, when given, a label shifted by `labelShift`.
engine::Button* AddButton(engine::GameObject& parent, const std::string& name, const std::string& sprite,
                          const std::string& label, engine::Vec2 position, engine::Vec2 size, engine::Color color,
                          float labelShift = 0);

}  // namespace content
