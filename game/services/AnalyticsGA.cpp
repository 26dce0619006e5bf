/*
 * Forwards level events from the bus, and ad events from its handlers, to the analytics SDK.
 * Preparing a level arms a flag, the first press after that reports the start, and failure or
 * completion is reported as its event arrives. Each progress report reads the level number at that
 * moment, and the reports are dropped when no SDK is present.
 */
#include "game/services/AnalyticsGA.h"

#include <optional>

#include "adlayer/Dawnline.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "platform/analytics.h"

namespace game {

namespace {

// Reached from Awake, from each return from a pause and from InitAndActivate, so the SDK can be
// asked to initialise more than once in a run.
void Initialize() {
  if (auto* sdk = platform::Analytics()) sdk->Initialize();
}

// The level number of the game state as decimal text; none without a game state.
std::optional<std::string> LevelName() {
  GameManager* gm = GameManager::Instance();
  LevelData* datas = gm ? gm->datas.Get() : nullptr;
  if (!datas) return std::nullopt;
  return std::to_string(datas->LevelNumber);
}

void Progression(platform::ProgressionStatus status) {
  auto* sdk = platform::Analytics();
  if (!sdk) return;
  // A progress event without a level name is not sent at all, rather than sent with an empty one.
  if (std::optional<std::string> level = LevelName()) sdk->NewProgressionEvent(status, *level);
}

// The mediation service's ad units are configured once, in the ad layer's settings asset.
const Corvane::AdSettings* AdUnits() {
  // Either the settings asset or its ad section may be absent; both cases give null, which the ad
  // handlers turn into an empty unit id.
  const auto& settings = Corvane::Dawnline::Settings();
  return settings ? settings->adSettings.get() : nullptr;
}

}  // namespace

void AnalyticsGA::Awake() { Initialize(); }

void AnalyticsGA::OnEnable() {
  if (auto* bus = EventManager::Instance()) {
    bus->AddOnPrepareLevel(this, &AnalyticsGA::OnPrepareNewGame);
    bus->AddLevelFailed(this, &AnalyticsGA::OnLevelFailed);
    bus->AddLevelCompleted(this, &AnalyticsGA::OnLevelCompleted);
  }
}

void AnalyticsGA::OnDisable() {
  if (auto* bus = EventManager::Instance()) {
    bus->RemoveOnPrepareLevel(this, &AnalyticsGA::OnPrepareNewGame);
    bus->RemoveLevelFailed(this, &AnalyticsGA::OnLevelFailed);
    bus->RemoveLevelCompleted(this, &AnalyticsGA::OnLevelCompleted);
  }
}

// Arms the start report again, so a retry of the same level is reported as a new start.
void AnalyticsGA::OnPrepareNewGame() { isGameStarted = false; }

void AnalyticsGA::Update() {
  if (isGameStarted) return;
  // A finger or the mouse: the pointer went down in this frame.
  if (Input::GetMouseButtonDown(0)) OnFirstTouchOccured();
}

void AnalyticsGA::OnFirstTouchOccured() {
  // Set before reporting and whatever comes of it: if the SDK or level number is missing, the
  // start is not tried again until the next preparation.
  isGameStarted = true;
  Debug::Log("<color='blue'>GA -> OnStartGame</color>");
  Progression(platform::ProgressionStatus::Start);
}

void AnalyticsGA::OnLevelFailed() {
  Debug::Log("<color='orange'>GA -> OnLevelFailed</color>");
  Progression(platform::ProgressionStatus::Fail);
}

// The number is read when this handler runs, so code that raised it earlier in the same event
// would put the result under the next level.
void AnalyticsGA::OnLevelCompleted() {
  Debug::Log("<color='green'>GA -> OnLevelCompleted</color>");
  Progression(platform::ProgressionStatus::Complete);
}

void AnalyticsGA::OnApplicationPause(bool paused) {
  // Only the return to the game initialises; going into the background does nothing here.
  if (!paused) Initialize();
}

void AnalyticsGA::InitAndActivate() { Initialize(); }

void AnalyticsGA::OnFinishGame() {}

// The arguments are ignored: the unit id reported comes from the ad settings, not from the advert
// that was shown.
void AnalyticsGA::HandleInterstitialOpened(const std::string&, const platform::AdInfo&) {
  if (auto* sdk = platform::Analytics())
    sdk->NewAdEvent(platform::AdAction::Show, platform::AnalyticsAdType::Interstitial, "max",
                    AdUnits() ? AdUnits()->interstitialAdUnitId() : std::string());
}

void AnalyticsGA::HandleUserEarnedReward(const std::string&, const platform::Reward&) {
  if (auto* sdk = platform::Analytics())
    sdk->NewAdEvent(platform::AdAction::RewardReceived, platform::AnalyticsAdType::RewardedVideo, "max",
                    AdUnits() ? AdUnits()->rewardedAdUnitId() : std::string());
}

}  // namespace game
