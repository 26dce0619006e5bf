#pragma once
// A small notice across the top of the first screen when the saved progress was found damaged
// and set aside at start-up, or is not being saved: the player learns it from the game, not only
// from a log. It stays
// through the splash's hand-over to the game, and goes after a few seconds or a tap.

#include <filesystem>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace content {

class StoreNotice : public engine::Component {
 public:
  engine::Ref<engine::Text> StoreNoticeText;
  float showSeconds = 8;

  void Update() override;
  void Hide();

 private:
  float shown_ = 0;
};

// Builds the notice in the scene that survives scene loads, naming the file the old save went to.
void ShowStoreNotice(const std::filesystem::path& setAside);
// The same notice with a title and a line of detail of its own.
void ShowStoreNotice(const std::string& title, const std::string& detail);

}  // namespace content
