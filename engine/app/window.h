#pragma once
// The game window: SDL2 with an OpenGL ES 3 context, portrait and resizable. Turns mouse, touch
// and keyboard events into engine input on the 1080 × 1920 canvas, pauses on focus loss, saves
// screenshots (F12), keeps recordings (F9), quits on Escape or close, and drives gamepad rumble.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/math.h"

struct SDL_Window;
struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;
union SDL_Event;

namespace engine {

struct SdlLibrary;

// The reference canvas the UI is laid out on.
inline constexpr Vec2 kCanvasSize{1080.0f, 1920.0f};

// Where the canvas lands in a window: scaled to fit whole and centred (letterboxed).
struct Letterbox {
  Vec2 offset{0.0f};  // window units, from the top-left corner
  float scale = 1;    // window units per canvas unit
};
Letterbox FitCanvas(Vec2 windowSize);
// A window point (origin top-left, y down) in canvas units (origin bottom-left, y up).
Vec2 CanvasFromWindow(Vec2 windowPoint, Vec2 windowSize);

// SDL keycode to engine key; Key::None for keys the game has no name for.
Key KeyFromSdl(int32_t keycode);

class Window {
 public:
  // Opens the window and its context; null with `error` set when SDL cannot.
  static std::unique_ptr<Window> Open(int width, int height, std::filesystem::path screenshotDir, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles the events that arrived since the last call.
  void PumpEvents(Engine& engine);
  bool CloseRequested() const { return closeRequested_; }
  // F9 asks to keep a recording of the play so far; true once per press.
  bool TakeKeepRequest() { return std::exchange(keepRequested_, false); }
  // Off while a replay plays: the window's pointer, keys and focus leave the game alone.
  void SetLiveInput(bool on) { liveInput_ = on; }
  // After the frame has rendered: a screenshot if one was asked for, then the buffer swap.
  void Present(const Engine& engine);

  // Drawable size in pixels (differs from the window size on high-density screens).
  void DrawableSize(int& width, int& height) const;

 private:
  Window() = default;
  void HandleEvent(Engine& engine, const SDL_Event& event);
  void PushPointer(Engine& engine, int type, Vec2 windowPoint, int pointer);
  void OpenGamepad(int deviceIndex);
  void Rumble(float strength, float seconds);
  void SaveScreenshot(uint64_t frame);

  const SdlLibrary* sdl_ = nullptr;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  SDL_GameController* gamepad_ = nullptr;
  std::filesystem::path screenshotDir_;
  std::map<int64_t, int> fingers_;  // touch finger id to pointer slot
  bool closeRequested_ = false;
  bool screenshotRequested_ = false;
  bool keepRequested_ = false;
  bool liveInput_ = true;
  // The page hidden (another tab, the home screen), and held under a card of its own: either pauses.
  bool pageHidden_ = false, pageHeld_ = false;
  static constexpr size_t kMaxFramesInFlight = 2;
  std::deque<void*> framesInFlight_;  // GL fences of the frames handed to the GPU
};

}  // namespace engine
