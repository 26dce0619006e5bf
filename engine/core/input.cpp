/*
 * Turns queued input events into key and pointer state for one frame, and maps keys to names and
 * back. BeginFrame clears the down and up flags, takes over the queue and replays it in arrival
 * order, while held state and pointer position carry over between frames. The static Input calls
 * read that state from the current engine.
 */
#include "engine/core/input.h"

#include <array>
#include <cstring>
#include <string>

#include "engine/core/engine.h"

namespace engine {

namespace {
const std::array<std::string_view, static_cast<size_t>(Key::Count)>& KeyNames() {
  // Must keep the order of the Key enum, whose values index this array in both directions.
  static const std::array<std::string_view, static_cast<size_t>(Key::Count)> names = {
      "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
      "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Escape", "Space",
      "Return", "Backspace", "Tab", "Left", "Right", "Up", "Down", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
      "F8", "F9", "F10", "F11", "F12"};
  return names;
}
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
  const auto& names = KeyNames();
  // Starts at 1 so that the text "None" is not accepted as a key.
  for (size_t i = 1; i < names.size(); ++i)
    if (EqualsIgnoreCase(names[i], name)) return static_cast<Key>(i);
  if (EqualsIgnoreCase(name, "Esc")) return Key::Escape;
  if (EqualsIgnoreCase(name, "Enter")) return Key::Return;
  return std::nullopt;
}

std::string_view KeyName(Key key) { return KeyNames()[static_cast<size_t>(key)]; }

void InputState::BeginFrame() {
  std::memset(down_, 0, sizeof down_);
  std::memset(up_, 0, sizeof up_);
  pointerDown_ = pointerUp_ = false;
  // The swap leaves last frame's events in queued_, so it must be cleared or they would be
  // replayed next frame.
  frame_.swap(queued_);
  queued_.clear();
  for (const InputEvent& e : frame_) {
    switch (e.type) {
      case InputEvent::Type::KeyDown:
        // A KeyDown for a key already held, as keyboard repeat sends, does not count as a new
        // press.
        if (!held_[Index(e.key)]) down_[Index(e.key)] = true;
        held_[Index(e.key)] = true;
        break;
      case InputEvent::Type::KeyUp:
        // A press and release within one frame leave down_ and up_ set and held_ false, so a quick
        // tap is seen by GetKeyDown() but not by GetKey().
        held_[Index(e.key)] = false;
        up_[Index(e.key)] = true;
        break;
      case InputEvent::Type::PointerDown:
        pointerDown_ = pointerHeld_ = true;
        pointer_ = e.position;
        break;
      case InputEvent::Type::PointerUp:
        pointerUp_ = true;
        pointerHeld_ = false;
        pointer_ = e.position;
        break;
      case InputEvent::Type::PointerMove:
      case InputEvent::Type::Wheel:
        // Only the position is kept here; wheel notches are read from FrameEvents().
        pointer_ = e.position;
        break;
    }
  }
}

bool Input::GetKey(Key key) { return Engine::Current().GetInput().GetKey(key); }
bool Input::GetKeyDown(Key key) { return Engine::Current().GetInput().GetKeyDown(key); }
bool Input::GetKeyUp(Key key) { return Engine::Current().GetInput().GetKeyUp(key); }
bool Input::GetMouseButton(int b) { return Engine::Current().GetInput().GetMouseButton(b); }
bool Input::GetMouseButtonDown(int b) { return Engine::Current().GetInput().GetMouseButtonDown(b); }
bool Input::GetMouseButtonUp(int b) { return Engine::Current().GetInput().GetMouseButtonUp(b); }
Vec2 Input::MousePosition() { return Engine::Current().GetInput().PointerPosition(); }

}  // namespace engine
