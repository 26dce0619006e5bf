#pragma once
// Asks the store review service for its in-app rating prompt one second after the scene starts,
// once the player has completed the first chapter (its ten levels). Whether the prompt really
// shows (and how often) is the service's decision.

#include <memory>
#include <optional>

#include "platform/engine.h"
#include "platform/store_review.h"

namespace game {

using namespace engine;

class appreview : public Component {
 public:
  void Start() override;

  // Levels completed (the saved "Level") before the player is asked for a rating.
  static constexpr int kFirstChapterLevels = 10;

  // The ticket of the review flow while its prompt is being launched.
  const std::optional<platform::PlayReviewInfo>& PendingReviewInfo() const { return _playReviewInfo; }

 private:
  Routine review();

  std::unique_ptr<platform::IReviewManager> _reviewManager;
  std::optional<platform::PlayReviewInfo> _playReviewInfo;
};

}  // namespace game
