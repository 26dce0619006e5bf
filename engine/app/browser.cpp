#include "engine/app/browser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/window.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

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

EM_JS(void, JunctionKeepSavesLasting, (), {
  if (Module.junctionSaves) Module.junctionSaves.keepLasting();
});

EM_JS(char*, JunctionTakeSavesProblem, (), {
  var what = Module.junctionSaves ? Module.junctionSaves.takeProblem() : null;
  return what ? allocateUTF8(what) : 0;
});

bool held = false;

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
void KeepSavesLasting() { JunctionKeepSavesLasting(); }
bool Held() { return held; }

}  // namespace engine::browser

// The page pauses the game under a card of its own, and lets it play on once the card goes (the
// window takes the change at the start of the next frame, unless the page is hidden).
extern "C" EMSCRIPTEN_KEEPALIVE void junction_hold(int on) { held = on != 0; }

// An active UI object as the page sees it, as JSON: "x" and "y", the centre of its rectangle in
// CSS pixels from the canvas' top-left corner, its "text" and its picture's "sprite" where it has
// them; null when no active UI object has that name. The page's scripts find a button this way,
// as a script's tap-ui does, wherever the layout puts it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* junction_ui_object(const char* name) {
  using namespace engine;
  static std::string described;
  Engine* engine = Engine::TryCurrent();
  UISystem* ui = UISystem::Current();
  GameObject* object = engine && ui && name ? engine->Find(name) : nullptr;
  const std::optional<Vec2> centre = object ? ui->CenterOf(*object) : std::nullopt;
  double width = 0, height = 0;
  if (!centre || emscripten_get_element_css_size("#canvas", &width, &height) != EMSCRIPTEN_RESULT_SUCCESS) return nullptr;
  const Letterbox box = FitCanvas(Vec2(static_cast<float>(width), static_cast<float>(height)));
  const Vec2 page = box.offset + Vec2(centre->x, kCanvasSize.y - centre->y) * box.scale;
  nlohmann::json fields = {{"x", page.x}, {"y", page.y}};
  if (const Text* text = object->GetComponent<Text>()) fields["text"] = text->text;
  if (const Image* image = object->GetComponent<Image>(); image && image->sprite) fields["sprite"] = image->sprite->name;
  described = fields.dump();
  return described.c_str();
}

#else

namespace engine::browser {

std::string SavesRefused() { return {}; }
void PersistSaves() {}
std::string TakeSavesProblem() { return {}; }
void KeepSavesLasting() {}
bool Held() { return false; }

}  // namespace engine::browser

#endif
