#include "sdk/stand_in_host.h"

#include <algorithm>

namespace sdk {

using namespace engine;

// Negative delays count as zero. The frame number is stored so that zero-delay work still waits
// for a later frame.
void StandInHost::Schedule(float realSeconds, std::function<void()> work) {
  Engine& engine = Engine::Current();
  tasks_.push_back({engine.RealTime() + std::max(0.0f, realSeconds), engine.FrameCount(), std::move(work)});
}

void StandInHost::Update() {
  Engine& engine = Engine::Current();
  // The tiny allowance keeps a rounding error in the due time from costing a task another frame.
  const double now = engine.RealTime() + 1e-9;
  const uint64_t frame = engine.FrameCount();
  // Work may schedule more work: take the due tasks out first, in the order they were scheduled.
  std::vector<Task> due;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->frame < frame && it->due <= now) {
      due.push_back(std::move(*it));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  // New tasks land in tasks_, not in this list, so work that reschedules itself cannot keep the
  // loop going.
  for (Task& task : due) task.work();
}

void StandInHost::OnDestroy() {
  tasks_.clear();
  // Moved out first, so a callback that registers further teardown work does not alter the list
  // being walked.
  auto teardown = std::move(teardown_);
  for (auto& work : teardown) work();
}

StandInHost& StandInHost::Of(Engine& engine) {
  // A host already marked for destruction is passed over and a new one made, since work queued on
  // it could be dropped.
  for (auto& object : engine.PersistentScene().Objects())
    if (auto* host = object->GetComponent<StandInHost>(); host && !object->IsDoomed()) return *host;
  GameObject* object = engine.CreateObject("SdkStandIns");
  engine.DontDestroyOnLoad(*object);
  return *object->AddComponent<StandInHost>();
}

void NativeLog(LogType type, std::string_view text) {
  // The text goes in as an argument, so braces inside it are not taken for placeholders.
  Debug::EngineHandler()->LogFormat(type, nullptr, "{0}", {std::string(text)});
}

// ---- UI builders ------------------------------------------------------------------------------

GameObject* MakeOverlayCanvas(const std::string& name, int sortingOrder) {
  Engine& engine = Engine::Current();
  GameObject* canvas = engine.CreateObject(name);
  canvas->AddComponent<Canvas>()->sortingOrder = sortingOrder;
  engine.DontDestroyOnLoad(*canvas);
  return canvas;
}

GameObject* MakeRect(GameObject& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  return ui::PinnedAt(parent, name, anchor, position, size);
}

GameObject* MakeStretched(GameObject& parent, const std::string& name) { return ui::FullScreen(parent, name); }

Text* AddText(GameObject& object, const std::string& text, float fontSize) { return ui::AddText(object, text, fontSize); }

Button* MakeButton(GameObject& parent, const std::string& name, const std::string& label, Vec2 anchor, Vec2 position,
                   Vec2 size, std::function<void()> onClick) {
  GameObject* go = MakeRect(parent, name, anchor, position, size);
  auto* image = go->AddComponent<Image>();
  image->color = {0.15f, 0.15f, 0.15f, 0.9f};
  auto* button = go->AddComponent<Button>();
  button->targetGraphic = image;
  button->onClick.AddListener(std::move(onClick));
  AddText(*MakeStretched(*go, name + "Label"), label, size.y * 0.45f);
  return button;
}

}  // namespace sdk
