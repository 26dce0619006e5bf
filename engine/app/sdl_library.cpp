#include "engine/app/sdl_library.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace engine {

namespace {

#ifndef __EMSCRIPTEN__
// SDL 2's run-time name: the library every SDL 2 build installs, whatever its minor version.
constexpr const char* kSdlFile = "libSDL2-2.0.so.0";

struct Loaded {
  SdlLibrary library;
  std::string error;  // empty once every function is bound
};

Loaded Bind() {
  Loaded loaded;
  // Local: SDL's symbols stay out of the global scope, where the GL driver loaded later would see them.
  void* handle = dlopen(kSdlFile, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    loaded.error = std::string("SDL 2 cannot be loaded (") + (reason ? reason : kSdlFile) + ")";
    return loaded;
  }
  std::string missing;
#define JUNCTION_SDL_BIND(name)                                                                       \
  loaded.library.name = reinterpret_cast<decltype(loaded.library.name)>(dlsym(handle, "SDL_" #name)); \
  if (!loaded.library.name) missing += std::string(missing.empty() ? "" : ", ") + "SDL_" #name;
  JUNCTION_SDL_FUNCTIONS(JUNCTION_SDL_BIND)
#undef JUNCTION_SDL_BIND
  // The library stays loaded even then: SDL keeps threads and handlers of its own once started.
  if (!missing.empty()) loaded.error = std::string(kSdlFile) + " lacks " + missing + " (expected SDL 2.0.9 or later)";
  return loaded;
}
#endif

}  // namespace

const SdlLibrary* LoadSdl(std::string* error) {
#ifdef __EMSCRIPTEN__
  (void)error;
  static const SdlLibrary library;
  return &library;
#else
  static const Loaded loaded = Bind();
  if (!loaded.error.empty()) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  return &loaded.library;
#endif
}

}  // namespace engine
