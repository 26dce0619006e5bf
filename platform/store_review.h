#pragma once
// The store review service: request a review flow (a ticket or an error), then launch it with
// the ticket. Both operations complete later; callers poll them frame by frame.

#include <memory>
#include <optional>

#include "platform/mediation.h"

namespace platform {

enum class ReviewErrorCode { NoError = 0, PlayStoreNotFound, ErrorRequestingFlow, ErrorLaunchingFlow, QuotaExceeded };

// The ticket of one review flow.
struct PlayReviewInfo {
  int flowId = 0;
};

// An operation of the service that completes on the main thread some frames later.
template <class Result>
struct ReviewOperation {
  bool isDone = false;
  ReviewErrorCode error = ReviewErrorCode::NoError;
  std::optional<Result> result;
};
struct LaunchDone {};

class IReviewManager {
 public:
  virtual ~IReviewManager() = default;
  virtual std::shared_ptr<const ReviewOperation<PlayReviewInfo>> RequestReviewFlow() = 0;
  virtual std::shared_ptr<const ReviewOperation<LaunchDone>> LaunchReviewFlow(const PlayReviewInfo& ticket) = 0;
};

class IStoreReviewService {
 public:
  virtual ~IStoreReviewService() = default;
  virtual std::unique_ptr<IReviewManager> CreateReviewManager() = 0;
};

using StoreReviewSlot = SdkSlot<IStoreReviewService>;
inline IStoreReviewService* StoreReview() { return StoreReviewSlot::Get(); }

}  // namespace platform
