// The "ui" lines of the run trace: a UI object set active or inactive, and a text whose words
// changed, each named by its object, so scripts and people can follow the screens.
#include <algorithm>
#include <vector>

#include "engine/core/trace.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// Every text in creation order, so the lines of one frame come out the same in every run.
std::vector<Text*>& Texts() {
  static std::vector<Text*> texts;
  return texts;
}

void TraceActivation(GameObject& object, bool active) {
  if (!Trace::Enabled()) return;
  const Engine* engine = Engine::TryCurrent();
  if (!engine || object.CreatedFrame() == engine->FrameCount()) return;
  if (!object.GetComponent<RectTransform>() && !object.GetComponent<Canvas>()) return;
  Trace::Write("ui", {{"object", object.Name()}, {"active", active}});
}
}  // namespace

Text::Text() {
  raycastTarget = false;
  Texts().push_back(this);
}

Text::~Text() { std::erase(Texts(), this); }

void Text::TraceChanges() {
  if (!Trace::Enabled()) return;
  for (Text* t : Texts()) {
    // A text seen for the first time writes the words it first shows (none when it is empty), so
    // a script reads a screen's caption from the start; after that, every change.
    if (!t->traced_ || t->text != t->tracedText_) {
      if (t->traced_ || !t->text.empty()) Trace::Write("ui", {{"object", t->GetGameObject().Name()}, {"text", t->text}});
      t->traced_ = true;
      t->tracedText_ = t->text;
    }
  }
}

void UISystem::EndOfFrame() { Text::TraceChanges(); }

void UISystem::TraceActivations(bool on) { GameObject::SetActivationObserver(on ? TraceActivation : nullptr); }

}  // namespace engine
