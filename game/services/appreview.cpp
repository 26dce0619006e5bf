#include "game/services/appreview.h"

namespace game {

void appreview::Start() {
  // Asked after a good moment only: once the first chapter is behind the player.
  if (PlayerPrefs::GetInt("Level") < kFirstChapterLevels) return;
  platform::IStoreReviewService* service = platform::StoreReview();
  if (!service) return;
  _reviewManager = service->CreateReviewManager();
  if (_reviewManager) StartCoroutine(review());
}

Routine appreview::review() {
  co_await WaitForSeconds(1);
  auto request = _reviewManager->RequestReviewFlow();
  if (!request) co_return;
  while (!request->isDone) co_await NextFrame();
  // No ticket, no prompt: the service said no, and that is its business.
  if (request->error != platform::ReviewErrorCode::NoError || !request->result) co_return;

  _playReviewInfo = *request->result;
  auto launch = _reviewManager->LaunchReviewFlow(*_playReviewInfo);
  while (launch && !launch->isDone) co_await NextFrame();
  _playReviewInfo.reset();
}

}  // namespace game
