#include "game/screens/UIRewardScreen.h"

namespace game {

namespace {
constexpr const char* kLoading = "Load ad";
constexpr const char* kFailed = "Rewarded ad failed to load";
constexpr float kFailedShown = 1.0f;
}  // namespace

void UIRewardScreen::OnEnable() { StartCoroutine(GiveUpLoading()); }

void UIRewardScreen::CloseRewardScreen() {
  if (Text* line = RewardUI.Get()) line->text = "";
  GetGameObject().SetActive(false);
}

Routine UIRewardScreen::GiveUpLoading() {
  co_await WaitForSecondsRealtime(kLongestLoad);
  Text* line = RewardUI.Get();
  // Only a load still waited for: a failure already reported closes the overlay by itself.
  if (!line || line->text != kLoading) co_return;
  line->text = kFailed;
  Debug::Log("No rewarded ad within " + std::to_string(static_cast<int>(kLongestLoad)) + " s; the loading overlay closes.");
  co_await WaitForSecondsRealtime(kFailedShown);
  CloseRewardScreen();
}

}  // namespace game
