#pragma once
// The SDL functions the engine calls, bound the first time a window or a sound device is opened.
// A headless run never opens either, so it never loads SDL nor the dozens of display, sound and
// codec libraries SDL brings with it. The browser links SDL into the page: there the table's
// entries are SDL's own functions, called directly.

#include <SDL.h>

#include <string>

namespace engine {

// Each entry is the SDL function of the same name without its "SDL_" prefix.
#define JUNCTION_SDL_FUNCTIONS(X)                                                                              \
  X(getenv) X(SetHint) X(GetError) X(Init) X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetCurrentVideoDriver)  \
  X(CreateWindow) X(DestroyWindow) X(GetWindowSize) X(GetMouseState) X(PollEvent)                              \
  X(GL_SetAttribute) X(GL_ResetAttributes) X(GL_CreateContext) X(GL_DeleteContext) X(GL_GetProcAddress)        \
  X(GL_SetSwapInterval) X(GL_GetDrawableSize) X(GL_SwapWindow)                                                 \
  X(NumJoysticks) X(IsGameController) X(GameControllerOpen) X(GameControllerClose) X(GameControllerName)       \
  X(GameControllerGetJoystick) X(GameControllerRumble) X(JoystickInstanceID)                                   \
  X(OpenAudioDevice) X(CloseAudioDevice) X(PauseAudioDevice) X(QueueAudio) X(GetQueuedAudioSize)

struct SdlLibrary {
#ifdef __EMSCRIPTEN__
#define JUNCTION_SDL_ENTRY(name) static constexpr auto name = &::SDL_##name;
#else
#define JUNCTION_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
#endif
  JUNCTION_SDL_FUNCTIONS(JUNCTION_SDL_ENTRY)
#undef JUNCTION_SDL_ENTRY
};

// SDL, loaded on the first call and kept for the rest of the run. Null, with `error` saying why
// (the library missing, or lacking a function), when it cannot be loaded; a later call says the same.
const SdlLibrary* LoadSdl(std::string* error);

}  // namespace engine
