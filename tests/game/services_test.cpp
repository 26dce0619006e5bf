// The store services: level analytics, the game's start-up advert calls, the review prompt, the
// reminder notification and the in-game ad placements; and a whole autoplay run of the program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "adlayer/AdsManager.h"
#include "adlayer/Dawnline.h"
#include "content/scenes/map_scene.h"
#include "content/scenes/splash_scene.h"
#include "game/services/AnalyticsGA.h"
#include "game/services/GAnalitickManager.h"
#include "game/services/InitializeAdvertySDK.h"
#include "game/services/appreview.h"
#include "platform/analytics.h"
#include "platform/notifications.h"
#include "platform/placement_ads.h"
#include "platform/store_review.h"
#include "tests/adlayer/scripted_sdks.h"
#include "tests/engine/store_test_support.h"
#include "tests/game/game_fixture.h"

using namespace engine;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Story compares whole log texts for equality, so this must match the logged line to the last
// character.
constexpr const char* kRefused = "[DAWNLINE] Ads Manager is NOT initialized!";

// ---- scripted services ------------------------------------------------------------------------

struct RecordingAnalytics : platform::IAnalyticsSdk {
  // Each call adds to these counts, repeats included, so a test can tell a second start of the SDK
  // from the first.
  int inits = 0, authorizationRequests = 0;
  std::vector<std::string> progression;  // "start 7", "complete 7", "fail 7"

  void Initialize() override { ++inits; }
  void RequestTrackingAuthorization(platform::ITrackingAuthorizationListener*) override { ++authorizationRequests; }
  // Status and name are joined into one entry, so Start with "7" is kept as "start 7". The name
  // arrives as a view and is copied into a string the record owns.
  void NewProgressionEvent(platform::ProgressionStatus status, std::string_view name) override {
    const char* word = status == platform::ProgressionStatus::Start      ? "start"
                       : status == platform::ProgressionStatus::Complete ? "complete"
                       : status == platform::ProgressionStatus::Fail     ? "fail"
                                                                         : "undefined";
    progression.push_back(std::string(word) + " " + std::string(name));
  }
  // Advert events are dropped, since the tests that use this recorder compare only starts,
  // authorisation requests and progression.
  void NewAdEvent(platform::AdAction, platform::AnalyticsAdType, std::string_view, std::string_view) override {}
};

// Writes each call to the trace, so that it reads in one order with log lines and bus events.
struct RecordingPlacement : platform::IPlacementAdsSdk {
  std::vector<std::string> calls;
  std::vector<platform::PlacementSurface> surfaces;

  // The list serves tests that check this SDK alone. The trace entry is what Story reads to place
  // the call among log lines and events.
  void Record(const std::string& call) {
    calls.push_back(call);
    Trace::Sdk("placement", call);
  }
  // Either value being known turns the entry into "Init given", so a test that expects a plain
  // "Init" also proves that neither age segment nor gender was passed.
  void Init(const platform::PlacementUserData& user) override {
    Record(user.ageSegment == platform::AgeSegment::Unknown && user.gender == platform::Gender::Unknown ? "Init" : "Init given");
  }
  // This overload gets a text of its own, so a start through it cannot pass for the plain "Init"
  // the tests expect.
  void Init(std::string_view, platform::AdvertyMode, bool, const platform::PlacementUserData&, bool) override {
    Record("Init with key");
  }
  // The camera is recorded by the name of its game object, and a null camera as "none", so tests
  // can see which camera was handed over.
  void SetMainCamera(Camera* camera) override { Record("SetMainCamera " + (camera ? camera->GetGameObject().Name() : "none")); }
  std::vector<platform::PlacementSurface>& PlacementSurfaces() override { return surfaces; }
};

// Its operations complete when the test says so. Like a real service it keeps no hold on them:
// the caller's reference is what keeps an operation alive while it waits.
struct ScriptedReview : platform::IStoreReviewService {
  using Request = platform::ReviewOperation<platform::PlayReviewInfo>;
  using Launch = platform::ReviewOperation<platform::LaunchDone>;
  // The manager keeps only a reference and writes all its records to the service, so the counts
  // carry on across managers. The service must outlive every manager it creates.
  struct Manager : platform::IReviewManager {
    explicit Manager(ScriptedReview& s) : service(s) {}
    // The service keeps a weak pointer, so the returned pointer is the sole owner once this method
    // ends. A caller that drops it makes the later AnswerRequest fail its first assertion.
    std::shared_ptr<const Request> RequestReviewFlow() override {
      ++service.requests;
      auto operation = std::make_shared<Request>();
      service.request = operation;
      return operation;
    }
    // The ticket is noted when the launch begins, not when it finishes, so the list of launches
    // can be checked while the operation is still pending.
    std::shared_ptr<const Launch> LaunchReviewFlow(const platform::PlayReviewInfo& ticket) override {
      service.launches.push_back(ticket.flowId);
      auto operation = std::make_shared<Launch>();
      service.launch = operation;
      return operation;
    }
    ScriptedReview& service;
  };
  std::unique_ptr<platform::IReviewManager> CreateReviewManager() override { return std::make_unique<Manager>(*this); }

  // Completes the pending request with a ticket, or with `error` when there is none.
  void AnswerRequest(std::optional<int> ticket, platform::ReviewErrorCode error = platform::ReviewErrorCode::NoError) {
    // Locking gives null when the caller has let the operation go, and otherwise keeps it alive
    // until this helper ends. A failed ASSERT leaves only the helper; the calling test carries on
    // after it.
    auto operation = request.lock();
    ASSERT_NE(operation, nullptr) << "the request was let go before it completed";
    if (ticket) operation->result = platform::PlayReviewInfo{*ticket};
    operation->error = error;
    // The flag is set last, once result and error are in place. Nothing is notified here: the
    // prompt notices the change in a later frame, so tests run a frame after answering.
    operation->isDone = true;
  }
  void FinishLaunch() {
    auto operation = launch.lock();
    ASSERT_NE(operation, nullptr) << "the launch was let go before it completed";
    operation->isDone = true;
  }

  // Only the latest operation of each kind can be answered, because a new request or launch
  // replaces the pointer to the one before.
  std::weak_ptr<Request> request;
  std::weak_ptr<Launch> launch;
  int requests = 0;
  std::vector<int> launches;
};

// Channels and notifications are stored as copies, in call order, so entry i of the sent list
// belongs to the i-th send of the test.
struct RecordingNotifications : platform::INotificationService {
  std::vector<platform::NotificationChannel> channels;
  std::vector<std::pair<platform::Notification, std::string>> sent;
  void RegisterNotificationChannel(const platform::NotificationChannel& channel) override { channels.push_back(channel); }
  int SendNotification(const platform::Notification& notification, std::string_view channelId) override {
    sent.emplace_back(notification, std::string(channelId));
    // The size is taken after the append, so identifiers count from 1: the first notification
    // returns 1, the second 2.
    return static_cast<int>(sent.size());
  }
};

// The shipped settings keep every log line back until a run turns verbose logging on; these
// boots turn it on before the first scene is built, so the earliest refusals can be read.
bool verboseBoot = false;
// The initialiser of the static local runs once per process, so one hook is registered however
// many tests call this. The hook reads verboseBoot when it runs, so the flag, not the
// registration, decides whether a given boot is verbose.
void VerboseFromTheFirstScene() {
  static const bool registered = [] {
    RegisterStartupHook(StartupTime::BeforeFirstScene, "services-test-verbose", [] {
      if (verboseBoot) Corvane::Dawnline::SetVerboseLogging(true);
    });
    return true;
  }();
  (void)registered;
}

// ---- the real game scene with scripted SDKs --------------------------------------------------

class ServicesGame : public GameFixture {
 protected:
  // The recorders are members built with the fixture, so they exist by now and can go into the
  // slots ahead of the boot. That way they also catch the calls made while the first scene is
  // being built.
  void BeforeBoot() override {
    platform::AnalyticsSlot::Set(analytics);
    platform::PlacementAdsSlot::Set(placement);
    platform::MediationSlot::Set(mediation);
    VerboseFromTheFirstScene();
    verboseBoot = true;
  }
  // The slots and the flag are shared by the whole process and outlast this fixture, so they are
  // reset for whichever test runs next.
  void TearDown() override {
    verboseBoot = false;
    platform::AnalyticsSlot::Set(nullptr);
    platform::PlacementAdsSlot::Set(nullptr);
    platform::MediationSlot::Set(nullptr);
  }

  // The chosen log lines and bus events, with the placement SDK's calls, in the order they happened.
  std::vector<std::string> Story(const std::vector<std::string>& logTexts, const std::vector<std::string>& events,
                                 bool placementCalls = true) const {
    std::vector<std::string> out;
    auto in = [](const std::vector<std::string>& list, const std::string& s) {
      return std::find(list.begin(), list.end(), s) != list.end();
    };
    for (const json& line : trace_) {
      // The kind is tested first in each condition below because the other keys are read only on
      // lines of the kind that carries them. Indexing a const json object with a key it lacks is
      // undefined behaviour.
      const std::string kind = line["kind"];
      if (kind == "log" && in(logTexts, line["text"])) out.push_back(line["text"]);
      if (kind == "event" && in(events, line["name"])) out.push_back(line["name"]);
      if (placementCalls && kind == "sdk" && line["sdk"] == "placement") out.push_back("placement " + line["call"].get<std::string>());
    }
    return out;
  }
  // From a won level: on to the next one, which is played, failed with L and retried.
  void NextThenFailAndRetry() {
    RunSeconds(4.5);  // the new-car panel fills its quarter, then the complete screen grows in
    // The waits and taps here depend on each other: a button can be tapped only once its screen
    // has grown in, so a slower screen animation means a longer wait.
    Tap("NextButton");
    Tap("UI_TapToPlay");
    Press(Key::L);
    RunSeconds(3.1);  // the fail screen after a second, RETRY grown in a second after that
    Tap("retryButton");
  }
  std::vector<std::string> MediationShows() const {
    // A call counts as a show when its text starts with "Show"; rfind with position 0 looks at the
    // start of the string only.
    std::vector<std::string> shows;
    for (const std::string& call : mediation->calls)
      if (call.rfind("Show", 0) == 0) shows.push_back(call);
    return shows;
  }

  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<RecordingPlacement> placement = std::make_shared<RecordingPlacement>();
  std::shared_ptr<adtest::ScriptedMediation> mediation = std::make_shared<adtest::ScriptedMediation>();
};

// The level is stored before the boot so that the game starts from it. The base version has to run
// as well, or the scripted SDKs would not be in their slots.
class ServicesGameAtLevel7 : public ServicesGame {
  void BeforeBoot() override {
    ServicesGame::BeforeBoot();
    PlayerPrefs::SetInt("Level", 7);
  }
};

// The played level is followed through a win, a failure and a retry. A retry prepares the level
// again, which is why "start 8" appears twice while repeated taps within one attempt add nothing.
TEST_F(ServicesGameAtLevel7, ProgressionEventsNameThePlayedLevelOncePerPreparedLevel) {
  RunSeconds(0.5);
  EXPECT_TRUE(analytics->progression.empty()) << "nothing before the first touch";
  Tap("UI_TapToPlay");
  Tap("PlayArea");
  Tap("PlayArea");
  EXPECT_EQ(analytics->progression, (std::vector<std::string>{"start 7"})) << "later taps send nothing";

  Press(Key::W);
  // Had the number advanced first, the entry would read "complete 8", since the following attempt
  // is reported as level 8.
  EXPECT_EQ(analytics->progression.back(), "complete 7") << "reported before the level number advances";
  // The helper accounts for "start 8" and "fail 8"; the last "start 8" comes from the taps after
  // it.
  NextThenFailAndRetry();
  Tap("UI_TapToPlay");
  Tap("PlayArea");
  EXPECT_EQ(analytics->progression,
            (std::vector<std::string>{"start 7", "complete 7", "start 8", "fail 8", "start 8"}));

  // The colour tags are part of the logged text and must be included for Story to find the lines.
  const std::string blue = "<color='blue'>GA -> OnStartGame</color>", green = "<color='green'>GA -> OnLevelCompleted</color>",
                    orange = "<color='orange'>GA -> OnLevelFailed</color>";
  // Placement calls are left out here, so the list holds just the five progression lines, one for
  // each event checked above.
  EXPECT_EQ(Story({blue, green, orange}, {}, false), (std::vector<std::string>{blue, green, blue, orange, blue}));
}

// The count is followed step by step: 2 once the scene has started, still 2 when paused, 3 on
// resuming, then one more for each of the four tracking answers, which makes 7.
TEST_F(ServicesGame, TheAnalyticsSdkStartsWithTheSceneOnResumeAndAtEveryTrackingAnswer) {
  RunSeconds(0.1);
  EXPECT_EQ(analytics->inits, 2) << "the reporter when created, the starter when the scene starts";
  EXPECT_EQ(analytics->authorizationRequests, 0) << "only the iPhone asks for tracking authorisation";

  engine_.SetPaused(true);
  EXPECT_EQ(analytics->inits, 2);
  engine_.SetPaused(false);
  EXPECT_EQ(analytics->inits, 3);

  // No authorisation is requested on this platform, so the test calls the four answers itself.
  auto* starter = engine_.Find("Analytics")->GetComponent<game::GAnalitickManager>();
  starter->TrackingNotDetermined();
  starter->TrackingRestricted();
  starter->TrackingDenied();
  starter->TrackingAuthorized();
  EXPECT_EQ(analytics->inits, 7);
  EXPECT_TRUE(analytics->progression.empty());
}

// The scripted mediation does not report itself initialised here, so the ad layer stays unready
// throughout. The refusals share one text and can be told apart only by position, which is why the
// whole sequence is compared. The placement calls go through in spite of the refusals.
TEST_F(ServicesGame, BeforeTheAdLayerIsReadyTheStartUpCallsAreRefusedInOrder) {
  RunSeconds(0.1);
  EXPECT_EQ(Story({kRefused}, {"OnPrepareLevel"}),
            (std::vector<std::string>{
                kRefused, kRefused,  // banner and interstitial switched off as the game state is created
                "OnPrepareLevel",    // the game state enabled
                kRefused,            // the banner asked for as the scene starts, then the placement SDK
                "placement Init", "placement SetMainCamera Main Camera",
                "OnPrepareLevel",  // the level builder started
                "placement SetMainCamera Main Camera", "placement Init",  // the placement starter, last in the scene
            }));
}

TEST_F(ServicesGame, ALaterLoadDisposesTheBannerAndInterstitialForGoodAndNoLevelRequestsAnAdvert) {
  // Raising this event plays the part of the mediation SDK reporting that it is ready, which lets
  // the ad layer begin creating adverts.
  mediation->OnSdkInitializedEvent.Raise(platform::SdkConfiguration{true, true, "ZZ"});
  RunSeconds(4.5);  // banner, interstitial and rewarded created two seconds apart
  ASSERT_NE(Corvane::AdsManager::CurrentBanner(), nullptr);
  ASSERT_NE(Corvane::AdsManager::CurrentInterstitial(), nullptr);

  const std::string disposedBanner = "[DAWNLINE] Disposing Banner Ad", disposedInterstitial = "[DAWNLINE] Disposing Interstitial Ad",
                    noBanner = "[DAWNLINE] ShowBanner is called but banner ad is not created or has been destroyed";
  // Clearing the trace drops the first scene's lines, refusals included, so the list below covers
  // the reload alone.
  trace_.clear();
  engine_.LoadScene(1);
  RunSeconds(0.1);
  // The refusal text is searched for but not expected, so a refused call after the ad layer became
  // ready would fail the comparison.
  EXPECT_EQ(Story({disposedBanner, disposedInterstitial, noBanner, kRefused}, {}),
            (std::vector<std::string>{disposedBanner, disposedInterstitial, noBanner, "placement Init",
                                      "placement SetMainCamera Main Camera", "placement SetMainCamera Main Camera",
                                      "placement Init"}));
  EXPECT_EQ(Corvane::AdsManager::CurrentBanner(), nullptr);
  EXPECT_EQ(Corvane::AdsManager::CurrentInterstitial(), nullptr);
  EXPECT_NE(Corvane::AdsManager::CurrentRewarded(), nullptr);
  EXPECT_TRUE(Corvane::Dawnline::Settings()->adSettings->showBannerOnLoad) << "the banner request is only noted";

  trace_.clear();
  // With banner and interstitial already gone, a further load logs no disposal. Both disposal
  // texts stay in the search so that their absence is really checked.
  engine_.LoadScene(1);
  RunSeconds(0.1);
  EXPECT_EQ(Story({disposedBanner, disposedInterstitial, noBanner}, {}),
            (std::vector<std::string>{noBanner, "placement Init", "placement SetMainCamera Main Camera",
                                      "placement SetMainCamera Main Camera", "placement Init"}))
      << "nothing left to dispose";

  // Earlier mediation calls are discarded, so only shows caused by leaving a level count. The
  // steps below leave one level by winning and the next by failing and retrying.
  mediation->calls.clear();
  Tap("UI_TapToPlay");
  Press(Key::W);
  NextThenFailAndRetry();
  RunSeconds(1);
  EXPECT_EQ(MediationShows(), std::vector<std::string>{}) << "leaving a level shows no advert";
}

// ---- single components and the splash scene -------------------------------------------------

class ServicesScene : public ::testing::Test {
 protected:
  // The recorders are members and exist before this body runs, so the slots are filled before a
  // test boots a scene or adds a component.
  ServicesScene() {
    Debug::SetEcho(false);
    platform::StoreReviewSlot::Set(review);
    platform::NotificationsSlot::Set(notifications);
    platform::PlacementAdsSlot::Set(placement);
  }
  // The slots are emptied here, before the members are destroyed, and log echo is turned back on
  // for the tests that follow.
  ~ServicesScene() override {
    platform::StoreReviewSlot::Set(nullptr);
    platform::NotificationsSlot::Set(nullptr);
    platform::PlacementAdsSlot::Set(nullptr);
    Debug::SetEcho(true);
  }
  // Time is run as whole frames at 60 a second, and adding 0.5 rounds to the nearest. So 0.9
  // seconds is 54 frames and 1.1 seconds is 66; plain truncation could lose a frame when the
  // product falls just short.
  void RunSeconds(double seconds) { engine.RunFrames(static_cast<int>(seconds * 60 + 0.5)); }

  Engine engine;
  std::shared_ptr<ScriptedReview> review = std::make_shared<ScriptedReview>();
  std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
  std::shared_ptr<RecordingPlacement> placement = std::make_shared<RecordingPlacement>();
};

TEST_F(ServicesScene, TheSplashAsksNoReviewSoTheFirstTapGoesToTheFirstLevel) {
  engine.RegisterScene(0, "Splash", content::BuildSplashScene);
  engine.Boot(0);
  // A second and a half goes past the one second after which the map's prompt would ask, so no
  // request by now means none was waiting.
  RunSeconds(1.5);
  EXPECT_EQ(review->requests, 0);
  EXPECT_EQ(engine.Find("StoreServices")->GetComponent<game::appreview>(), nullptr);
}

// The request falls between 0.9 and 1.1 seconds, that is between frames 54 and 66. From there the
// test completes each operation by hand and checks the state on both sides of it.
TEST_F(ServicesScene, TheMapAsksForAReviewOneSecondInAndKeepsTheTicketOnlyWhileLaunching) {
  PlayerPrefs::SetInt("Level", 10);  // the first chapter is behind the player
  engine.RegisterScene(2, "Map", content::BuildMapScene);
  engine.Boot(2);
  // The pointer belongs to the loaded scene and stays usable because this test does not load
  // another.
  auto* prompt = engine.Find("StoreServices")->GetComponent<game::appreview>();
  RunSeconds(0.9);
  EXPECT_EQ(review->requests, 0);
  RunSeconds(0.2);
  EXPECT_EQ(review->requests, 1);

  RunSeconds(0.5);
  EXPECT_TRUE(review->launches.empty()) << "the launch waits for the request to complete";
  review->AnswerRequest(42);
  // Answering only changes the operation; the prompt needs this frame to see it and launch with
  // ticket 42.
  engine.Frame();
  EXPECT_EQ(review->launches, (std::vector<int>{42}));
  ASSERT_TRUE(prompt->PendingReviewInfo().has_value());
  EXPECT_EQ(prompt->PendingReviewInfo()->flowId, 42);

  RunSeconds(0.5);
  EXPECT_TRUE(prompt->PendingReviewInfo().has_value()) << "held while the prompt is up";
  review->FinishLaunch();
  engine.Frame();
  EXPECT_FALSE(prompt->PendingReviewInfo().has_value());
  EXPECT_EQ(review->requests, 1) << "one request per start of the scene";
}

// Level 9 is the last of the first chapter; from level 10 on, the map may ask.
TEST_F(ServicesScene, TheMapAsksForARatingOnlyOnceTheFirstChapterIsWon) {
  engine.RegisterScene(2, "Map", content::BuildMapScene);
  for (const auto& [level, asks] : {std::pair{0, 0}, {9, 0}, {10, 1}, {25, 1}}) {
    // The count starts afresh for each row, so it tells whether this one start of the map asked.
    review->requests = 0;
    PlayerPrefs::SetInt("Level", level);
    // The engine is booted once, for the first row, and the later rows reload the map. The level
    // is stored beforehand in both cases, so the starting map sees the row's value.
    if (level == 0) {
      engine.Boot(2);
    } else {
      engine.LoadScene(2);
      engine.Frame();
    }
    RunSeconds(1.5);
    EXPECT_EQ(review->requests, asks) << "at saved level " << level;
  }
}

TEST_F(ServicesScene, AFailedReviewRequestLaunchesNothing) {
  PlayerPrefs::SetInt("Level", 10);
  // The prompt is put on a bare object, without the map scene, so nothing but the component itself
  // can account for the request.
  auto* prompt = engine.CreateObject("Review")->AddComponent<game::appreview>();
  RunSeconds(1.1);
  // With no ticket given, the operation completes with its result unset and only the error to show
  // for it. The half second after it proves there is neither a launch nor another request.
  review->AnswerRequest(std::nullopt, platform::ReviewErrorCode::ErrorRequestingFlow);
  RunSeconds(0.5);
  EXPECT_EQ(review->requests, 1);
  EXPECT_TRUE(review->launches.empty());
  EXPECT_FALSE(prompt->PendingReviewInfo().has_value());
}

TEST_F(ServicesScene, EveryStartOfTheSplashSchedulesOneMoreReminderSixHoursAhead) {
  using std::chrono::hours;
  engine.RegisterScene(0, "Splash", content::BuildSplashScene);
  // Each pair holds the clock just before and just after one start. The reminder's exact moment
  // can't be known, so it is checked against this span: a start lasting from 10:00:00.0 to
  // 10:00:00.3 must give a time between 16:00:00.0 and 16:00:00.3.
  std::vector<std::pair<platform::WallClock::time_point, platform::WallClock::time_point>> starts;
  auto start = [&](auto load) {
    const auto before = platform::WallClock::now();
    load();
    engine.Frame();
    starts.emplace_back(before, platform::WallClock::now());
  };
  start([&] { engine.Boot(0); });
  start([&] {
    engine.LoadScene(0);
    engine.Frame();
  });

  // This has to be an ASSERT, because the loop below indexes both entries.
  ASSERT_EQ(notifications->sent.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& [n, channelId] = notifications->sent[i];
    EXPECT_EQ(channelId, "channel_id");
    EXPECT_EQ(n.title, "I'm stuck in traffic I need help!");
    EXPECT_EQ(n.text, "Play a game");
    EXPECT_EQ(n.smallIcon, "icon_1");
    EXPECT_TRUE(n.largeIcon.empty() && n.group.empty() && n.sortKey.empty() && n.intentData.empty());
    EXPECT_EQ(n.number, 0);
    EXPECT_FALSE(n.repeatInterval.has_value());
    EXPECT_GE(n.fireTime, starts[i].first + hours(6));
    EXPECT_LE(n.fireTime, starts[i].second + hours(6));
  }
  // The first channel is read only after checking there is one. How many times the channel was
  // registered is left open.
  ASSERT_FALSE(notifications->channels.empty());
  const platform::NotificationChannel& c = notifications->channels.front();
  EXPECT_EQ(c.id, "channel_id");
  EXPECT_EQ(c.name, "Default Channel");
  EXPECT_EQ(c.importance, platform::Importance::Default);
  EXPECT_EQ(c.description, "Generic notifications");
  EXPECT_FALSE(c.canBypassDnd || c.canShowBadge || c.enableLights || c.enableVibration);
  EXPECT_TRUE(c.vibrationPattern.empty());
  EXPECT_EQ(c.lockScreenVisibility, platform::LockScreenVisibility::Private);
}

// An unset camera must fall back to the main one, and a set camera must win over it. In both cases
// the camera has to be given before the SDK is started.
TEST_F(ServicesScene, ThePlacementStarterGivesItsCameraOrTheMainOneThenStartsTheSdk) {
  engine.CreateObject("Main Camera")->AddComponent<Camera>();
  auto* side = engine.CreateObject("Side Camera")->AddComponent<Camera>();
  const std::pair<Camera*, const char*> cases[] = {{nullptr, "SetMainCamera Main Camera"}, {side, "SetMainCamera Side Camera"}};
  for (const auto& [chosen, given] : cases) {
    SCOPED_TRACE(given);
    placement->calls.clear();
    // The camera is assigned after the component is added and still takes effect, because the
    // starter acts during the frame that follows. The first starter stays in the scene for the
    // second case, and the exact list shows it does not act again.
    engine.CreateObject("AdPlacements")->AddComponent<game::InitializeAdvertySDK>()->GameCamera = Ref<Camera>(chosen);
    engine.Frame();
    EXPECT_EQ(placement->calls, (std::vector<std::string>{given, "Init"}));
  }
}

// ---- the program, played by its bot -----------------------------------------------------------

TEST(ServicesApp, AnAutoplayRunReportsTheProgressionOfEveryLevelItPlays) {
  const store_test::TempDir scratch;  // removed however the test ends, a failed check included
  const fs::path& dir = scratch.Path();
  const std::string binary = JUNCTION_BINARY_DIR "/app/junction";
  ASSERT_TRUE(fs::exists(binary)) << "build the junction executable first: " << binary;
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  // The quotes keep each path one shell argument even if it contains spaces. The fixed seed keeps
  // the run repeatable, and the two output streams go to files for reading afterwards.
  const std::string command = "'" + binary + "' --headless --autoplay --levels 2 --seed 1 --data-dir '" + (dir / "data").string() +
                              "' >'" + out.string() + "' 2>'" + err.string() + "'";
  // The value returned is a wait status, not an exit code, so it is unpacked with the macros. A
  // run ended by a signal fails the first of them.
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << store_test::ReadBytes(err);

  // The bot's table: one row per attempt, "play level outcome crossed seconds", levels from 1.
  std::vector<std::string> expected;
  std::istringstream table(store_test::ReadBytes(out));
  for (std::string row; std::getline(table, row);) {
    std::istringstream cells(row);
    int play = 0, level = 0;
    std::string outcome;
    // Lines that do not begin with two numbers and a word, such as a heading, are skipped.
    if (!(cells >> play >> level >> outcome)) continue;
    // The table counts levels from 1 and the analytics from 0, so a completed attempt at level 1
    // becomes "start 0" and "complete 0".
    expected.push_back("start " + std::to_string(level - 1));
    expected.push_back((outcome == "completed" ? "complete " : "fail ") + std::to_string(level - 1));
  }
  // Two attempts give two entries each. The check also keeps an empty table from agreeing with an
  // empty event log.
  ASSERT_EQ(expected.size(), 4u) << store_test::ReadBytes(out);

  std::vector<std::string> reported;
  int initialized = 0;
  std::istringstream events(store_test::ReadBytes(dir / "data" / "events.jsonl"));
  for (std::string text; std::getline(events, text);) {
    // Parsing with exceptions off returns a discarded value for a bad line, which is not an
    // object, so the assertion below stops the test and prints the text.
    const json line = json::parse(text, nullptr, false);
    ASSERT_TRUE(line.is_object()) << text;
    if (line["sdk"] != "analytics") continue;
    if (line["event"] == "initialize") ++initialized;
    if (line["event"] == "progression")
      reported.push_back(line["fields"]["status"].get<std::string>() + " " + line["fields"]["progression01"].get<std::string>());
  }
  // The event log holds a single start for the whole run, whereas the recorder used above counts
  // each call.
  EXPECT_EQ(initialized, 1);
  EXPECT_EQ(reported, expected);
}

}  // namespace
