/*
 * Passes save-related calls to the page's Module.junctionSaves object and turns its answers into
 * std::string, where empty means nothing to report. Without Emscripten the same functions do
 * nothing and return empty, so callers need no platform check.
 */
#include "engine/app/browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace {

// A page without junctionSaves counts as a refusal here, while the two calls below quietly do
// nothing.
EM_JS(char*, JunctionSavesRefused, (), {
  var saves = Module.junctionSaves;
  var why = saves ? saves.refused() : 'the page did not set up saves';
  return why ? allocateUTF8(why) : 0;
});

EM_JS(void, JunctionPersistSaves, (), {
  if (Module.junctionSaves) Module.junctionSaves.persist();
});

EM_JS(char*, JunctionTakeSavesProblem, (), {
  var what = Module.junctionSaves ? Module.junctionSaves.takeProblem() : '';
  return what ? allocateUTF8(what) : 0;
});

// Owns the allocateUTF8 buffer and frees it after the copy is made; null becomes an empty string.
std::string Take(char* text) {
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  return text ? std::string(text) : std::string();
}

}  // namespace

namespace engine::browser {

std::string SavesRefused() { return Take(JunctionSavesRefused()); }
void PersistSaves() { JunctionPersistSaves(); }
std::string TakeSavesProblem() { return Take(JunctionTakeSavesProblem()); }

}  // namespace engine::browser

#else

namespace engine::browser {

std::string SavesRefused() { return {}; }
void PersistSaves() {}
std::string TakeSavesProblem() { return {}; }

}  // namespace engine::browser

#endif
