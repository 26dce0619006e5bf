#include "engine/app/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "engine/app/browser.h"
#include "engine/app/sdl_library.h"
#include "engine/core/log.h"
#include "platform/haptics.h"

namespace engine {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The GL driver unloads itself when the context goes, leaving the leak checker with allocations of
// an "unknown module" that no suppression can name. Held until the process ends, the driver's own
// allocations carry its library's name, which the sanitizer build's suppression file holds back.
void KeepGlDriverLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        // The driver proper, and the vendor library that loads it.
        for (const char* part : {"_dri.so", "libEGL_mesa", "libGLX_mesa", "libglapi", "libgallium"})
          if (info->dlpi_name && std::strstr(info->dlpi_name, part))
            static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

// The few GL calls the window makes itself, looked up from the context so the engine needs no GL link.
struct Gl {
  PFNGLREADPIXELSPROC ReadPixels = nullptr;
  PFNGLPIXELSTOREIPROC PixelStorei = nullptr;
  PFNGLGETSTRINGPROC GetString = nullptr;
  PFNGLFENCESYNCPROC FenceSync = nullptr;
  PFNGLCLIENTWAITSYNCPROC ClientWaitSync = nullptr;
  PFNGLDELETESYNCPROC DeleteSync = nullptr;
};
Gl gl;

bool LoadGl(const SdlLibrary& sdl) {
  auto Load = [&sdl]<class F>(F& function, const char* name) {
    function = reinterpret_cast<F>(sdl.GL_GetProcAddress(name));
  };
  Load(gl.ReadPixels, "glReadPixels");
  Load(gl.PixelStorei, "glPixelStorei");
  Load(gl.GetString, "glGetString");
  Load(gl.FenceSync, "glFenceSync");
  Load(gl.ClientWaitSync, "glClientWaitSync");
  Load(gl.DeleteSync, "glDeleteSync");
#ifdef __EMSCRIPTEN__
  // The browser paces the frames itself: the window keeps no fences there.
  return gl.ReadPixels && gl.PixelStorei && gl.GetString;
#else
  return gl.ReadPixels && gl.PixelStorei && gl.GetString && gl.FenceSync && gl.ClientWaitSync && gl.DeleteSync;
#endif
}

enum PointerEventType { kDown, kUp, kMove };

}  // namespace

Letterbox FitCanvas(Vec2 windowSize) {
  Letterbox box;
  box.scale = std::min(windowSize.x / kCanvasSize.x, windowSize.y / kCanvasSize.y);
  if (box.scale <= 0) box.scale = 1;
  box.offset = (windowSize - kCanvasSize * box.scale) * 0.5f;
  return box;
}

Vec2 CanvasFromWindow(Vec2 windowPoint, Vec2 windowSize) {
  const Letterbox box = FitCanvas(windowSize);
  const Vec2 canvas = (windowPoint - box.offset) / box.scale;
  return {canvas.x, kCanvasSize.y - canvas.y};
}

Key KeyFromSdl(int32_t keycode) {
  if (keycode >= SDLK_a && keycode <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (keycode - SDLK_a));
  if (keycode >= SDLK_0 && keycode <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Digit0) + (keycode - SDLK_0));
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (keycode - SDLK_F1));
  switch (keycode) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: return Key::None;
  }
}

std::unique_ptr<Window> Window::Open(int width, int height, std::filesystem::path screenshotDir, std::string* error) {
  std::string reason;
  const SdlLibrary* sdl = LoadSdl(&reason);
  if (!sdl) {
    *error = "cannot open a window: " + reason;
    return nullptr;
  }
  // Only the display the environment names is tried, so an X server that cannot be reached does
  // not lead on to wayland (and its complaints) nor to an offscreen window nobody sees.
  if (!sdl->getenv("SDL_VIDEODRIVER")) {
    const bool x11 = sdl->getenv("DISPLAY"), wayland = sdl->getenv("WAYLAND_DISPLAY");
    if (x11 != wayland) sdl->SetHint(SDL_HINT_VIDEODRIVER, x11 ? "x11" : "wayland");
  }
  if (sdl->Init(SDL_INIT_VIDEO) != 0) {
    *error = std::string("cannot open a window: ") + sdl->GetError();
    return nullptr;
  }
  // With no display to reach, SDL falls back to drivers that show nothing; those only on request.
  const std::string driver = sdl->GetCurrentVideoDriver() ? sdl->GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !sdl->getenv("SDL_VIDEODRIVER")) {
    sdl->Quit();
    *error = "cannot open a window: no display could be reached (SDL fell back to its " + driver + " driver)";
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window());
  window->sdl_ = sdl;
  window->screenshotDir_ = std::move(screenshotDir);
  if (sdl->InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    Debug::LogWarning(std::string("Gamepads are unavailable: ") + sdl->GetError());

  sdl->GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  sdl->GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl->GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  sdl->GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  sdl->GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window->window_ = sdl->CreateWindow("Junction", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window->window_) {
    *error = std::string("cannot open the window: ") + sdl->GetError();
    return nullptr;
  }
  window->context_ = sdl->GL_CreateContext(window->window_);
  if (!window->context_) {
    const std::string esError = sdl->GetError();
    sdl->GL_ResetAttributes();
    window->context_ = sdl->GL_CreateContext(window->window_);
    if (!window->context_) {
      *error = "cannot create an OpenGL ES 3 context (" + esError + ") nor any other: " + sdl->GetError();
      return nullptr;
    }
    Debug::LogWarning("No OpenGL ES 3 context (" + esError + "): running on the context SDL offers instead");
  }
  if (!LoadGl(*sdl)) {
    *error = "the OpenGL context lacks basic functions";
    return nullptr;
  }
#if defined(__SANITIZE_ADDRESS__)
  KeepGlDriverLoaded();
#endif
  Debug::Log(std::string("Graphics: ") + reinterpret_cast<const char*>(gl.GetString(GL_VERSION)) + " on " +
             reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)));
  if (sdl->GL_SetSwapInterval(1) != 0) Debug::Log("No vsync: frames are paced by the clock alone");

  Window* self = window.get();
  Haptics::SetRumbleSink([self](float strength, float seconds) { self->Rumble(strength, seconds); });
  return window;
}

Window::~Window() {
  Haptics::SetRumbleSink(nullptr);
  if (gamepad_) sdl_->GameControllerClose(gamepad_);
  for (void* fence : framesInFlight_) gl.DeleteSync(static_cast<GLsync>(fence));
  if (context_) sdl_->GL_DeleteContext(context_);
  if (window_) sdl_->DestroyWindow(window_);
  sdl_->Quit();
}

void Window::DrawableSize(int& width, int& height) const { sdl_->GL_GetDrawableSize(window_, &width, &height); }

void Window::PumpEvents(Engine& engine) {
  SDL_Event event;
  while (sdl_->PollEvent(&event)) HandleEvent(engine, event);
#ifdef __EMSCRIPTEN__
  // The page's cards (a phone held sideways, the game taken over by another tab) pause the game too.
  if (browser::Held() != pageHeld_) {
    pageHeld_ = browser::Held();
    engine.SetPaused(pageHidden_ || pageHeld_);
  }
#endif
}

void Window::PushPointer(Engine& engine, int type, Vec2 windowPoint, int pointer) {
  int width = 0, height = 0;
  sdl_->GetWindowSize(window_, &width, &height);
  InputEvent input;
  input.type = type == kDown ? InputEvent::Type::PointerDown
               : type == kUp ? InputEvent::Type::PointerUp
                             : InputEvent::Type::PointerMove;
  input.position = CanvasFromWindow(windowPoint, Vec2(width, height));
  input.pointer = pointer;
  engine.GetInput().Push(input);
}

void Window::HandleEvent(Engine& engine, const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closeRequested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (!liveInput_) break;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine.SetPaused(true);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine.SetPaused(false);
#ifdef __EMSCRIPTEN__
      // A page the player switched away from (another tab, the phone's home screen) pauses too.
      if (event.window.event == SDL_WINDOWEVENT_HIDDEN) pageHidden_ = true;
      if (event.window.event == SDL_WINDOWEVENT_SHOWN) pageHidden_ = false;
      if (event.window.event == SDL_WINDOWEVENT_HIDDEN || event.window.event == SDL_WINDOWEVENT_SHOWN)
        engine.SetPaused(pageHidden_ || pageHeld_);
#endif
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) break;
      const bool down = event.type == SDL_KEYDOWN;
      const SDL_Keycode code = event.key.keysym.sym;
#ifndef __EMSCRIPTEN__
      // A page is closed by the browser; Escape there is the game's key like any other.
      if (code == SDLK_ESCAPE) {
        if (down) closeRequested_ = true;
        break;
      }
#endif
      if (code == SDLK_F12) {
        if (down) screenshotRequested_ = true;
        break;
      }
      if (code == SDLK_F9) {
        if (down) keepRequested_ = true;
        break;
      }
      if (!liveInput_) break;
      const Key key = KeyFromSdl(code);
      if (key != Key::None)
        engine.GetInput().Push({down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp, key, Vec2(0.0f), 0});
      break;
    }
    // Touches arrive as finger events; SDL's mouse copies of them are skipped.
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!liveInput_) break;
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      PushPointer(engine, event.type == SDL_MOUSEBUTTONDOWN ? kDown : kUp, Vec2(event.button.x, event.button.y), 0);
      break;
    case SDL_MOUSEMOTION:
      if (!liveInput_) break;
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      PushPointer(engine, kMove, Vec2(event.motion.x, event.motion.y), 0);
      break;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
      int x = 0, y = 0, width = 0, height = 0;
      sdl_->GetMouseState(&x, &y);
      sdl_->GetWindowSize(window_, &width, &height);
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      engine.GetInput().PushWheel(CanvasFromWindow(Vec2(x, y), Vec2(width, height)),
                                  Vec2(event.wheel.x, event.wheel.y) * flip);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      if (!liveInput_) break;
      int width = 0, height = 0;
      sdl_->GetWindowSize(window_, &width, &height);
      const Vec2 point(event.tfinger.x * static_cast<float>(width), event.tfinger.y * static_cast<float>(height));
      auto slot = fingers_.find(event.tfinger.fingerId);
      if (event.type == SDL_FINGERDOWN && slot == fingers_.end()) {
        auto taken = [&](int candidate) {
          for (auto& [id, used] : fingers_)
            if (used == candidate) return true;
          return false;
        };
        int free = 0;
        while (taken(free)) ++free;
        slot = fingers_.emplace(event.tfinger.fingerId, free).first;
      }
      if (slot == fingers_.end()) break;
      const int pointer = slot->second;
      if (event.type == SDL_FINGERUP) fingers_.erase(slot);
      PushPointer(engine, event.type == SDL_FINGERDOWN ? kDown : event.type == SDL_FINGERUP ? kUp : kMove, point,
                  pointer);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      if (!gamepad_) OpenGamepad(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (gamepad_ && sdl_->JoystickInstanceID(sdl_->GameControllerGetJoystick(gamepad_)) == event.cdevice.which) {
        sdl_->GameControllerClose(gamepad_);
        gamepad_ = nullptr;
        for (int i = 0; i < sdl_->NumJoysticks() && !gamepad_; ++i)
          if (sdl_->IsGameController(i)) OpenGamepad(i);
      }
      break;
    default:
      break;
  }
}

void Window::OpenGamepad(int deviceIndex) {
  gamepad_ = sdl_->GameControllerOpen(deviceIndex);
  if (!gamepad_) return;
  const char* name = sdl_->GameControllerName(gamepad_);
  Debug::Log(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
}

void Window::Rumble(float strength, float seconds) {
  if (!gamepad_) return;
  const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xFFFF);
  const auto milliseconds = static_cast<Uint32>(std::max(0.0f, seconds) * 1000.0f);
  sdl_->GameControllerRumble(gamepad_, level, level, milliseconds);
}

void Window::Present(const Engine& engine) {
  if (screenshotRequested_) {
    screenshotRequested_ = false;
    SaveScreenshot(engine.FrameCount());
  }
  sdl_->GL_SwapWindow(window_);
#ifdef __EMSCRIPTEN__
  // The page shows the frame when the run hands control back; WebGL allows no blocking wait.
  return;
#endif
  // At most two frames wait for the GPU. A swap that does not throttle (an offscreen surface, a
  // software rasteriser slower than the game) would otherwise queue frames, and their vertex
  // data, without bound.
  framesInFlight_.push_back(gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  while (framesInFlight_.size() > kMaxFramesInFlight) {
    auto* oldest = static_cast<GLsync>(framesInFlight_.front());
    gl.ClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
    gl.DeleteSync(oldest);
    framesInFlight_.pop_front();
  }
}

void Window::SaveScreenshot(uint64_t frame) {
  int width = 0, height = 0;
  DrawableSize(width, height);
  if (width <= 0 || height <= 0) return;
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<unsigned char> pixels(row * static_cast<size_t>(height));
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL rows run bottom-up; the image file wants them top-down.
  std::vector<unsigned char> flipped(pixels.size());
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels.begin() + static_cast<long>(row) * (height - 1 - y), row,
                flipped.begin() + static_cast<long>(row) * y);
  const std::filesystem::path path = screenshotDir_ / ("screenshot-" + std::to_string(frame) + ".png");
  // The player pressed F12 for this: the answer goes out whatever the game's log filter holds back.
  const bool saved = stbi_write_png(path.string().c_str(), width, height, 4, flipped.data(), static_cast<int>(row));
  Debug::EngineHandler()->LogFormat(saved ? LogType::Log : LogType::Error, nullptr,
                                    saved ? "Screenshot saved to {0}" : "Screenshot could not be written to {0}",
                                    {path.string()});
}

}  // namespace engine
