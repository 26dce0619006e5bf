/*
 * Builds a panel with two lines of text on a canvas of its own, then lets the panel time itself
 * out. The path overload only words the message and passes it to the title-and-detail one, which
 * creates the objects. A timeout and a tap both end in the same hide, which deactivates the panel
 * and leaves the canvas in place.
 */
#include "content/builders/store_notice.h"

#include <string>

namespace content {

using engine::Color;
using engine::GameObject;
using engine::RectTransform;

void StoreNotice::Update() {
  // Unscaled time keeps the countdown running even when the game's time scale is zero.
  shown_ += engine::Time::UnscaledDeltaTime();
  if (shown_ >= showSeconds) Hide();
}

void StoreNotice::Hide() { GetGameObject().SetActive(false); }

void ShowStoreNotice(const std::filesystem::path& setAside) {
  ShowStoreNotice("Your saved progress was damaged", "It is kept beside the new save as " + setAside.filename().string());
}

void ShowStoreNotice(const std::string& title, const std::string& detail) {
  // Above the screens and the test adverts alike: it is about the player's own progress.
  GameObject* canvas = engine::CreateObject("StoreNoticeCanvas");
  canvas->AddComponent<engine::Canvas>()->sortingOrder = 1000;
  // Marking the root canvas carries the panel and its texts across scene loads with it.
  engine::DontDestroyOnLoad(canvas);

  GameObject* panel = engine::CreateObject("StoreNotice", &canvas->GetTransform());
  auto* rect = panel->AddComponent<RectTransform>();
  rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
  rect->anchoredPosition = {0, -150};
  rect->sizeDelta = {980, 190};
  auto* background = panel->AddComponent<engine::Image>();
  background->sprite = std::make_shared<engine::Sprite>(engine::Sprite{"RoundedPanel", {128, 128}});
  background->color = Color{0.12f, 0.14f, 0.22f, 0.92f};
  auto* notice = panel->AddComponent<StoreNotice>();
  // The listener holds a Ref, checked on each tap, rather than a bare pointer.
  panel->AddComponent<engine::Button>()->onClick.AddListener([ref = engine::Ref<StoreNotice>(notice)] {
    if (StoreNotice* shown = ref.Get()) shown->Hide();
  });

  const auto line = [&](const std::string& name, const std::string& text, float y, float size) {
    GameObject* go = engine::CreateObject(name, &panel->GetTransform());
    auto* box = go->AddComponent<RectTransform>();
    box->anchorMin = box->anchorMax = {0.5f, 0.5f};
    box->anchoredPosition = {0, y};
    // The box height follows the font: 46 gives 59.8, 28 gives 36.4.
    box->sizeDelta = {940, size * 1.3f};
    auto* label = go->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = size;
    return label;
  };
  notice->StoreNoticeText = line("StoreNoticeText", title, 36, 46);
  line("StoreNoticeDetail", detail, -38, 28);
}

}  // namespace content
