/*
 * Builds a developer screen for trying ad operations by hand and watching the log beside them.
 * BuildAdTestPanel puts the test script on the canvas, then makes one button per table entry, each
 * calling a script method through a checked Ref. The log view works in two halves: a debug
 * listener queues lines as they arrive, and Update copies the queue into the text when something
 * has changed.
 */
#include "content/builders/ad_test_panel.h"

#include <deque>

#include "adlayer/DawnlineAdTestScript.h"
#include "platform/ui.h"

using namespace engine;

namespace content {

namespace {

// Lists the log lines that reach the engine's output from the top, newest last; the oldest
// give way when the box is full.
class AdTestLogView : public Component {
 public:
  static constexpr size_t kLines = 40;  // more than the box shows, so wrapped lines still fill it
  // Set by BuildAdTestPanel only after the component has been added, so Update checks it before
  // writing.
  Ref<Text> text;

  // The listener captures this and only queues the line and sets dirty_, so several lines between
  // two updates cost one rebuild of the text.
  void Awake() override {
    listener_ = Debug::AddListener([this](const LogLine& line) {
      lines_.push_back(line.text);
      // The 41st line pushes out the first, so the queue never stays above kLines.
      if (lines_.size() > kLines) lines_.pop_front();
      dirty_ = true;
    });
  }
  void Update() override {
    if (!dirty_) return;
    dirty_ = false;
    std::string shown;
    for (const std::string& line : lines_) shown += line + "\n";
    if (Text* t = text.Get()) t->text = shown;
  }
  // Without this the log would go on calling a lambda whose this is gone.
  void OnDestroy() override { Debug::RemoveListener(listener_); }

 private:
  int listener_ = 0;
  std::deque<std::string> lines_;
  bool dirty_ = false;
};

// A text over the whole of its parent.
Text* Label(GameObject& parent, const std::string& name, const std::string& text, float fontSize) {
  return ui::AddText(*ui::FullScreen(parent, name), text, fontSize);
}

}  // namespace

void BuildAdTestPanel(Scene& scene) {
  scene.CreateObject("Main Camera")->AddComponent<Camera>();
  GameObject* canvas = scene.CreateObject("AdTestPanel");
  canvas->AddComponent<Canvas>();
  auto* script = canvas->AddComponent<Corvane::DawnlineAdTestScript>();
  Ref<Corvane::DawnlineAdTestScript> target(script);

  Label(*ui::PinnedAt(*canvas, "Title", {0.5f, 1}, {0, -40}, {1000, 110}), "TitleText", "Ad test panel", 64);

  using Operation = void (Corvane::DawnlineAdTestScript::*)();
  // The name becomes the button's object name and, with "Label" added, the name of its text
  // object.
  struct Entry {
    const char* name;
    const char* label;
    Operation operation;
  };
  static constexpr Entry kButtons[] = {
      {"InitializeAdsManager", "Initialize", &Corvane::DawnlineAdTestScript::_InitializeAdsManager},
      {"ShowIS", "Show interstitial", &Corvane::DawnlineAdTestScript::_ShowIS},
      {"ShowRV", "Show rewarded", &Corvane::DawnlineAdTestScript::_ShowRV},
      {"ShowBN", "Show banner", &Corvane::DawnlineAdTestScript::_ShowBN},
      {"HideBN", "Hide banner", &Corvane::DawnlineAdTestScript::_HideBN},
      {"ShowAudioAd", "Show audio ad", &Corvane::DawnlineAdTestScript::_ShowAudioAd},
      {"HideAudioAd", "Hide audio ad", &Corvane::DawnlineAdTestScript::_HideAudioAd},
      {"DisableIS", "Disable interstitial", &Corvane::DawnlineAdTestScript::_DisableIS},
      {"DisableRV", "Disable rewarded", &Corvane::DawnlineAdTestScript::_DisableRV},
      {"DisableBN", "Disable banner", &Corvane::DawnlineAdTestScript::_DisableBN},
  };
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const Entry& entry = kButtons[i];
    // Two columns filled row by row: entry 5 is odd, so x is 255, and its row is 5 / 2 = 2, so y
    // is -190 - 300 = -490. Buttons of 480 by 130 leave gaps of 30 across and 20 down.
    const Vec2 position{(i % 2 == 0 ? -255.0f : 255.0f), -190.0f - 150.0f * static_cast<float>(i / 2)};
    GameObject* go = ui::PinnedAt(*canvas, entry.name, {0.5f, 1}, position, {480, 130});
    auto* image = go->AddComponent<Image>();
    image->color = {0.2f, 0.4f, 0.8f, 1};
    auto* button = go->AddComponent<Button>();
    button->targetGraphic = image;
    // Holds its own copies of the Ref and the method pointer; a click once the script is gone does
    // nothing.
    button->onClick.AddListener([target, operation = entry.operation] {
      if (auto* s = target.Get()) (s->*operation)();
    });
    Label(*go, std::string(entry.name) + "Label", entry.label, 44);
  }

  GameObject* log = ui::PinnedAt(*canvas, "AdTestLog", {0.5f, 0}, {0, 40}, {1040, 900});
  log->AddComponent<Image>()->color = {0, 0, 0, 0.6f};
  auto* view = log->AddComponent<AdTestLogView>();
  // Nothing the log holds is drawn outside its box.
  log->AddComponent<engine::RectMask2D>();
  view->text = Label(*log, "AdTestLogText", "", 30);
  view->text->alignment = Text::Alignment::Left;
  view->text->verticalAlignment = Text::VerticalAlignment::Top;
  view->text->wrap = true;
  view->text->keepLastRows = true;
  // Shrinks the text from the 1040 by 900 box to 1000 by 860, which leaves a margin around it.
  view->text->GetGameObject().GetComponent<RectTransform>()->sizeDelta = {-40, -40};
}

}  // namespace content
