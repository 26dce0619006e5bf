#pragma once
// The UI builder kit: the few calls every screen is built from. Place a rect under a parent (by
// its anchors, pinned at one point, centred, or covering the parent), give it an image, a text or
// a button. Each object is named by its caller, so a script can tap it and a trace can name it.

#include <string>

#include "engine/ui/ui.h"

namespace engine::ui {

// A rect under `parent` between the anchors (0..1 of the parent's box per axis), moved by
// `position` and grown by `size`; its pivot in the middle.
GameObject* UIObject(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position,
                     Vec2 size);
// A rect anchored at one point of the parent with its pivot there too: hung from a corner or an edge.
GameObject* PinnedAt(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size);
// A rect anchored at the parent's middle.
GameObject* Centered(GameObject& parent, const std::string& name, Vec2 position, Vec2 size);
// A rect that covers its parent.
GameObject* FullScreen(GameObject& parent, const std::string& name);

// An image of `sprite` (empty: a plain colour) in `color`; `raycast` makes it take taps.
Image* AddImage(GameObject& go, const std::string& sprite, Color color, bool raycast = true);
// A text on an object of its own.
Text* AddText(GameObject& go, const std::string& text, float fontSize, Color color = Color::White());
// A text in a box centred on the parent at `position`.
Text* AddText(GameObject& parent, const std::string& name, const std::string& text, float size, Vec2 position,
              Vec2 box, Color color = Color::White());
// A button with an image of `sprite` in `color` and, when given, a label shifted by `labelShift`.
Button* AddButton(GameObject& parent, const std::string& name, const std::string& sprite, const std::string& label,
                  Vec2 position, Vec2 size, Color color, float labelShift = 0);

}  // namespace engine::ui
