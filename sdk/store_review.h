#pragma once
// The store review service's local stand-in: an in-game rating prompt (a small panel with five
// stars and "Not now"), shown at most once in 30 days. The quota lives in the persistent store
// under the service's own key "review.lastPromptDay" (days since 1970-01-01).

#include <memory>

#include "platform/store_review.h"
#include "sdk/stand_in_host.h"

namespace sdk {

class RatingPrompt : public platform::IStoreReviewService, public std::enable_shared_from_this<RatingPrompt> {
 public:
  static constexpr const char* kLastPromptDayKey = "review.lastPromptDay";
  static constexpr int kQuotaDays = 30;
  static constexpr int kSortingOrder = 28000;

  explicit RatingPrompt(StandInHost& host) : host_(&host) {}
  std::unique_ptr<platform::IReviewManager> CreateReviewManager() override;

  // Today, as the quota counts days.
  static int Today();
  engine::GameObject* Panel() const { return panel_.Get(); }

 private:
  friend class PromptReviewManager;
  using LaunchOperation = platform::ReviewOperation<platform::LaunchDone>;
  void Request(std::shared_ptr<platform::ReviewOperation<platform::PlayReviewInfo>> operation);
  void LaunchPrompt(std::shared_ptr<LaunchOperation> operation);
  void Close(int stars);

  engine::Ref<StandInHost> host_;
  engine::Ref<engine::GameObject> panel_;
  std::shared_ptr<LaunchOperation> open_;
  int nextFlow_ = 1;
};

}  // namespace sdk
