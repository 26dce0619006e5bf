#pragma once
// Keyboard and pointer input. The window (SDL) or a script pushes events; the engine turns the
// events queued since the last frame into this frame's state at the start of the frame.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class Key {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Escape, Space, Return, Backspace, Tab, Left, Right, Up, Down,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};
std::optional<Key> KeyFromName(std::string_view name);
std::string_view KeyName(Key key);

struct InputEvent {
  enum class Type { KeyDown, KeyUp, PointerDown, PointerUp, PointerMove, Wheel };
  Type type = Type::KeyDown;
  Key key = Key::None;
  Vec2 position{0.0f};  // canvas units (1080 × 1920, origin bottom-left)
  int pointer = 0;
  Vec2 wheel{0.0f};  // Wheel: notches turned, +y away from the user, +x to the right
};

class InputState {
 public:
  void Push(const InputEvent& event) { queued_.push_back(event); }
  // The mouse wheel turned by `notches` (+y away from the user) with the pointer at `position`.
  void PushWheel(Vec2 position, Vec2 notches) { Push({InputEvent::Type::Wheel, Key::None, position, 0, notches}); }
  // A finger down and up at the same canvas point, both arriving in the next frame.
  void PushTap(Vec2 position) {
    Push({InputEvent::Type::PointerDown, Key::None, position, 0});
    Push({InputEvent::Type::PointerUp, Key::None, position, 0});
  }
  // Moves the queued events into this frame.
  void BeginFrame();

  bool GetKey(Key key) const { return held_[Index(key)]; }
  bool GetKeyDown(Key key) const { return down_[Index(key)]; }
  bool GetKeyUp(Key key) const { return up_[Index(key)]; }
  bool GetMouseButton(int button) const { return button == 0 && pointerHeld_; }
  bool GetMouseButtonDown(int button) const { return button == 0 && pointerDown_; }
  bool GetMouseButtonUp(int button) const { return button == 0 && pointerUp_; }
  Vec2 PointerPosition() const { return pointer_; }
  // This frame's events, in arrival order (the UI walks them for taps).
  const std::vector<InputEvent>& FrameEvents() const { return frame_; }

 private:
  static size_t Index(Key key) { return static_cast<size_t>(key); }
  std::vector<InputEvent> queued_, frame_;
  bool held_[static_cast<size_t>(Key::Count)] = {};
  bool down_[static_cast<size_t>(Key::Count)] = {};
  bool up_[static_cast<size_t>(Key::Count)] = {};
  bool pointerHeld_ = false, pointerDown_ = false, pointerUp_ = false;
  Vec2 pointer_{0.0f};
};

// Game-facing facade over the engine's input state.
struct Input {
  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vec2 MousePosition();
};

}  // namespace engine
