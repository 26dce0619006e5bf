/*
 * Plays the part of a store's review flow with an in-game prompt. A caller obtains a manager from
 * RatingPrompt, requests a flow and launches it, and watches isDone on the operation returned by
 * each step. The manager holds the service weakly and answers with an error once it is gone. An
 * open prompt keeps its launch operation in open_ until a button leads to Close, which completes
 * it. The stored day of the last prompt decides whether a launch shows anything.
 */
#include "sdk/store_review.h"

#include <chrono>

namespace sdk {

using namespace engine;
using platform::ReviewOperation;

namespace {
constexpr const char* kSdk = "store_review";
}  // namespace

class PromptReviewManager : public platform::IReviewManager {
 public:
  explicit PromptReviewManager(std::weak_ptr<RatingPrompt> service) : service_(std::move(service)) {}

  std::shared_ptr<const ReviewOperation<platform::PlayReviewInfo>> RequestReviewFlow() override {
    auto operation = std::make_shared<ReviewOperation<platform::PlayReviewInfo>>();
    if (auto service = service_.lock()) {
      service->Request(operation);
    } else {
      // Finished on the spot with an error, so a caller waiting on isDone does not wait forever.
      operation->isDone = true;
      operation->error = platform::ReviewErrorCode::PlayStoreNotFound;
    }
    return operation;
  }

  std::shared_ptr<const ReviewOperation<platform::LaunchDone>> LaunchReviewFlow(const platform::PlayReviewInfo& ticket) override {
    TraceCall(kSdk, "LaunchReviewFlow", {{"flow", ticket.flowId}});
    auto operation = std::make_shared<ReviewOperation<platform::LaunchDone>>();
    if (auto service = service_.lock()) {
      service->LaunchPrompt(operation);
    } else {
      operation->isDone = true;
      operation->error = platform::ReviewErrorCode::ErrorLaunchingFlow;
    }
    return operation;
  }

 private:
  std::weak_ptr<RatingPrompt> service_;
};

std::unique_ptr<platform::IReviewManager> RatingPrompt::CreateReviewManager() {
  TraceCall(kSdk, "CreateReviewManager");
  return std::make_unique<PromptReviewManager>(weak_from_this());
}

// Counts whole UTC days, so the number changes at midnight UTC and not at local midnight: 36 hours
// after the epoch gives 1.
int RatingPrompt::Today() {
  using namespace std::chrono;
  return static_cast<int>(floor<days>(system_clock::now()).time_since_epoch().count());
}

void RatingPrompt::Request(std::shared_ptr<ReviewOperation<platform::PlayReviewInfo>> operation) {
  const int flow = nextFlow_++;
  TraceCall(kSdk, "RequestReviewFlow", {{"flow", flow}});
  StandInHost* host = host_.Get();
  if (!host) {
    operation->isDone = true;
    operation->error = platform::ReviewErrorCode::ErrorRequestingFlow;
    return;
  }
  host->Schedule(0, [operation, flow] {
    // The result is filled in before isDone, because a caller may read it as soon as the flag is
    // set.
    operation->result = platform::PlayReviewInfo{flow};
    operation->isDone = true;
  });
}

void RatingPrompt::LaunchPrompt(std::shared_ptr<LaunchOperation> operation) {
  StandInHost* host = host_.Get();
  // With a last prompt on day 100, day 129 gives 29 and is refused, while day 130 gives 30 and is
  // allowed. A clock set back gives a negative difference, which also counts as not due.
  const bool due = !PlayerPrefs::HasKey(kLastPromptDayKey) || Today() - PlayerPrefs::GetInt(kLastPromptDayKey) >= kQuotaDays;
  // Over quota, or a prompt already open: the flow completes without a prompt, as a store's does.
  if (!host || !due || open_) {
    if (host) {
      host->Schedule(0, [operation] { operation->isDone = true; });
    } else {
      operation->isDone = true;
    }
    return;
  }
  // The quota is spent when the prompt appears, whether or not it is answered.
  PlayerPrefs::SetInt(kLastPromptDayKey, Today());
  // Held until Close; while it is set, further launches complete without a second prompt.
  open_ = std::move(operation);

  GameObject* canvas = MakeOverlayCanvas("RatingPrompt", kSortingOrder);
  canvas->AddComponent<ModalPanel>();  // answered by its own buttons only
  MakeStretched(*canvas, "RatingBlocker")->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
  GameObject* panel = MakeRect(*canvas, "RatingPanel", {0.5f, 0.5f}, {0, 0}, {900, 520});
  auto* panelImage = panel->AddComponent<Image>();
  panelImage->sprite = std::make_shared<engine::Sprite>(engine::Sprite{"RoundedPanel", {128, 128}});
  panelImage->color = {1, 1, 1, 1};
  AddText(*MakeRect(*panel, "RatingTitle", {0.5f, 1}, {0, -40}, {840, 100}), "Enjoying Junction?", 60)->color = {0.1f, 0.1f, 0.1f, 1};
  const auto star = std::make_shared<engine::Sprite>(engine::Sprite{"Star", {128, 128}});
  for (int stars = 1; stars <= 5; ++stars) {
    // Centres the row on the third star: x runs -320, -160, 0, 160, 320, which leaves 20 units
    // between buttons 140 wide.
    Button* button = MakeButton(*panel, "ReviewStar" + std::to_string(stars), "", {0.5f, 0.5f},
                                {static_cast<float>((stars - 3) * 160), 0}, {140, 140}, [self = weak_from_this(), stars] {
                                  if (auto s = self.lock()) s->Close(stars);
                                });
    if (auto* image = button->GetGameObject().GetComponent<Image>()) {
      image->sprite = star;
      image->color = {1.0f, 0.78f, 0.15f, 1};
    }
  }
  Button* notNow = MakeButton(*panel, "ReviewNotNow", "Not now", {0.5f, 0}, {0, 40}, {360, 110}, [self = weak_from_this()] {
    if (auto s = self.lock()) s->Close(0);
  });
  if (auto* image = notNow->GetGameObject().GetComponent<Image>())
    image->sprite = std::make_shared<engine::Sprite>(engine::Sprite{"RoundedPanel", {128, 128}});
  panel_ = canvas;
}

// The star count, 0 for "Not now", goes to the trace only; the caller learns that the flow ended
// but not how it was answered.
void RatingPrompt::Close(int stars) {
  TraceCall(kSdk, "PromptClosed", {{"stars", stars}});
  if (GameObject* panel = panel_.Get()) Destroy(panel);
  panel_ = nullptr;
  if (auto operation = std::move(open_)) operation->isDone = true;
  open_.reset();
}

}  // namespace sdk
