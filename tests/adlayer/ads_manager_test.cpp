// The ads manager: refusals before initialisation, the creation order and its pauses, disabling,
// banner requests made before the banner exists, the audio advert's pacing, and reward callbacks
// that outlive the screen that asked for them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/adlayer/scripted_sdks.h"

namespace adtest {
namespace {

using Corvane::AdInitializationOrder;
using Corvane::AdsManager;
using Corvane::AdType;

// Drives AdsManager through scripted mediation, audio and placement SDKs, and checks both what it
// answers and the exact lines it logs. A test usually takes AllOn(), changes a few fields and
// hands the result to Start; with a delay of 0 creation is complete when Start returns, while a
// longer delay needs RunSeconds to reach the later types. Network events are raised by hand on the
// mediation object, so the test decides when an advert loads, closes or pays out. Refusals,
// creation orders and audio pacing run from tables, one test for each row.
constexpr const char* kRefused = "[DAWNLINE] Ads Manager is NOT initialized!";

// ---- refusals ----------------------------------------------------------------------------------

struct RefusedCall {
  // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::function<std::optional<bool>()> call;  // the call's answer, for the calls that give one
};

// Calls without an answer are wrapped to return nullopt, which differs from false: the test checks
// the answer only when there is one. A call gets refusal coverage by having a row here.
const RefusedCall kRefusedCalls[] = {
    {"ShowBanner", [] { AdsManager::ShowBanner(); return std::nullopt; }},
    {"HideBanner", [] { AdsManager::HideBanner(); return std::nullopt; }},
    {"ShowInterstitial", [] { return AdsManager::ShowInterstitial(); }},
    {"IsRewardedReady", [] { return AdsManager::IsRewardedReady(); }},
    {"ShowRewarded", [] { return AdsManager::ShowRewarded([] {}); }},
    {"ShowAudioAd", [] { return AdsManager::ShowAudioAd(); }},
    {"HideAudioAd", [] { AdsManager::HideAudioAd(); return std::nullopt; }},
    {"DisableAdType", [] { AdsManager::DisableAdType(AdType::All); return std::nullopt; }},
    {"DisableBanner", [] { AdsManager::DisableBanner(); return std::nullopt; }},
    {"DisableInterstitial", [] { AdsManager::DisableInterstitial(); return std::nullopt; }},
    {"DisableRewarded", [] { AdsManager::DisableRewarded(); return std::nullopt; }},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one AdLayerTest already has.
class RefusalTest : public AdLayerTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusalTest, CallBeforeInitializeIsRefusedAndForgotten) {
  // Both adverts are ready, so a false answer cannot be put down to an empty network.
  mediation->rewardedReady = mediation->interstitialReady = true;
  // Settings are supplied but Initialize is not called, so the refusal comes from the missing
  // initialisation and not from missing settings.
  Corvane::AdsManager::PrepareManager(std::make_shared<Corvane::AdSettings>(AllOn()));
  const std::optional<bool> answer = GetParam().call();
  if (answer) EXPECT_FALSE(*answer) << "a refused call answers false even with an advert ready";
  // Exactly one line is expected even for DisableAdType(All), which covers several types but must
  // not repeat the refusal for each.
  EXPECT_EQ(Logged(kRefused), 1u);
  EXPECT_EQ(mediation->calls, std::vector<std::string>{});
  EXPECT_EQ(audio->unit->shows + audio->unit->closes, 0);

  // Nothing of the refused call is remembered: every type is still created, the banner stays
  // hidden and the audio advert untouched.
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  Start(settings);
  // The audio SDK has to report ready before the checks below mean anything: a ShowAudioAd that
  // had been remembered could only play from here on.
  audio->FinishInitialization();
  EXPECT_NE(AdsManager::CurrentBanner(), nullptr);
  EXPECT_NE(AdsManager::CurrentInterstitial(), nullptr);
  EXPECT_NE(AdsManager::CurrentRewarded(), nullptr);
  EXPECT_NE(AdsManager::CurrentAudioAd(), nullptr);
  // A ShowBanner refused before Initialize must not leave a wish to show behind. One made after
  // Initialize but before the banner exists does, as the banner request test further down checks.
  EXPECT_EQ(mediation->Count("ShowBanner bn"), 0u);
  EXPECT_EQ(mediation->Count("ShowInterstitial is"), 0u);
  EXPECT_EQ(mediation->Count("ShowRewardedAd rv"), 0u);
  EXPECT_EQ(audio->unit->shows + audio->unit->closes, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, RefusalTest, ::testing::ValuesIn(kRefusedCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdLayerTest, SecondInitializeIsAnErrorAndChangesNothing) {
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  Start(settings);
  // The banner is removed first so that a second Initialize that created types again would be
  // noticed: the banner would come back.
  AdsManager::DisableBanner();
  AdsManager::Initialize(AdType::All);
  ASSERT_EQ(Logged("[DAWNLINE] AdsManager is already initialized!"), 1u);
  // Counting by prefix as well catches a second message with the same start but a different
  // ending.
  EXPECT_EQ(LinesStartingWith("[DAWNLINE] AdsManager is already").size(), 1u);
  // Being the last line also shows that nothing was logged after the error, so no start-up
  // followed it.
  EXPECT_EQ(lines.back().type, LogType::Error);
  EXPECT_EQ(AdsManager::CurrentBanner(), nullptr);
  EXPECT_EQ(Logged("[DAWNLINE] Initializing AdsManager.."), 1u);
}

// ---- creation order -----------------------------------------------------------------------------

struct OrderCase {
  AdInitializationOrder order;
  const char* name;
  // The names serve twice: Created() maps them to the manager's current adverts, and the test
  // appends them to the log prefixes, so they must match the logged step names exactly.
  std::vector<std::string> steps;
};

// All six orders of the three types.
const OrderCase kOrders[] = {
    {AdInitializationOrder::Inter_Reward_Banner, "Inter_Reward_Banner", {"CreateInterstitial", "CreateRewarded", "CreateBanner"}},
    {AdInitializationOrder::Inter_Banner_Reward, "Inter_Banner_Reward", {"CreateInterstitial", "CreateBanner", "CreateRewarded"}},
    {AdInitializationOrder::Reward_Inter_Banner, "Reward_Inter_Banner", {"CreateRewarded", "CreateInterstitial", "CreateBanner"}},
    {AdInitializationOrder::Reward_Banner_Inter, "Reward_Banner_Inter", {"CreateRewarded", "CreateBanner", "CreateInterstitial"}},
    {AdInitializationOrder::Banner_Inter_Reward, "Banner_Inter_Reward", {"CreateBanner", "CreateInterstitial", "CreateRewarded"}},
    {AdInitializationOrder::Banner_Reward_Inter, "Banner_Reward_Inter", {"CreateBanner", "CreateRewarded", "CreateInterstitial"}},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
class CreationOrderTest : public AdLayerTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  // The steps whose type exists now, in the case's order.
  std::vector<std::string> Created() const {
    // The result follows the case's order whatever the real order of creation was, so on its own
    // it proves only which types exist. The order is proved by calling it at several moments.
    std::vector<std::string> out;
    for (const std::string& step : GetParam().steps) {
      // Any name other than the first two is taken as the rewarded advert, so a misspelt step
      // would be checked against the wrong type.
      const bool exists = step == "CreateBanner"         ? AdsManager::CurrentBanner() != nullptr
                          : step == "CreateInterstitial" ? AdsManager::CurrentInterstitial() != nullptr
                                                         : AdsManager::CurrentRewarded() != nullptr;
      if (exists) out.push_back(step);
    }
    return out;
  }
};

// With a pause of 2 s the first type exists at 0 s, the second at 2 s and the third at 4 s.
TEST_P(CreationOrderTest, TypesAppearOneByOneWithThePauseBetween) {
  const auto& steps = GetParam().steps;
  Corvane::AdSettings settings = AllOn();
  settings.adInitializationOrder = GetParam().order;
  settings.delay = 2;
  Start(settings);

  // No pause comes before the first type: it exists as soon as Start returns.
  EXPECT_EQ(Created(), std::vector<std::string>(steps.begin(), steps.begin() + 1));
  // Stops a quarter of a second short of the pause, and the next step completes it, so both a
  // pause that is too short and one that is too long would fail.
  RunSeconds(1.75);
  EXPECT_EQ(Created().size(), 1u);
  RunSeconds(0.25);
  EXPECT_EQ(Created(), std::vector<std::string>(steps.begin(), steps.begin() + 2));
  EXPECT_EQ(AdsManager::CurrentAudioAd(), nullptr);
  RunSeconds(2);
  EXPECT_EQ(Created(), steps);

  // Comparing the whole list of matching lines checks the text and that it was logged once. The
  // prefixes are matched as written, including their differing capitals.
  EXPECT_EQ(LinesStartingWith("[DAWNLINE] First ad type: "),
            std::vector<std::string>{"[DAWNLINE] First ad type: " + steps[0]});
  EXPECT_EQ(LinesStartingWith("[DAWNLINE] Second Ad Type: "),
            std::vector<std::string>{"[DAWNLINE] Second Ad Type: " + steps[1]});
  EXPECT_EQ(LinesStartingWith("[DAWNLINE] Third Ad Type: "),
            std::vector<std::string>{"[DAWNLINE] Third Ad Type: " + steps[2]});
  // The audio advert and the placement SDK come right after the third type.
  EXPECT_NE(AdsManager::CurrentAudioAd(), nullptr);
  EXPECT_EQ(placement->inits, 1);
  EXPECT_TRUE(placement->keyed);
  EXPECT_FALSE(placement->localFeatures) << "the placement SDK starts without its local features";
  EXPECT_EQ(placement->camera.Get(), camera);
}

INSTANTIATE_TEST_SUITE_P(AllOrders, CreationOrderTest, ::testing::ValuesIn(kOrders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdLayerTest, ZeroPauseCreatesEverythingWithinInitialize) {
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  // No frames are run after this, so everything checked below must have been created inside the
  // call itself.
  Start(settings);
  EXPECT_NE(AdsManager::CurrentBanner(), nullptr);
  EXPECT_NE(AdsManager::CurrentInterstitial(), nullptr);
  EXPECT_NE(AdsManager::CurrentRewarded(), nullptr);
  EXPECT_NE(AdsManager::CurrentAudioAd(), nullptr);
  EXPECT_EQ(placement->inits, 1);
}

TEST_F(AdLayerTest, InitializeBeforeSettingsWaitsForThemUnlessInitializeOnLoad) {
  AdsManager::Initialize(AdType::All);
  EXPECT_EQ(Logged("[DAWNLINE] Ads Manager is not prepared. It will continue initialization after settings are loaded."), 1u);
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  // With this off, the creation seen below comes from the earlier Initialize call, which the
  // manager kept until the settings arrived.
  settings.initializeOnLoad = false;
  AdsManager::PrepareManager(std::make_shared<Corvane::AdSettings>(settings));
  EXPECT_NE(AdsManager::CurrentBanner(), nullptr);
  EXPECT_NE(AdsManager::CurrentRewarded(), nullptr);
}

// The rewarded advert is left as AllOn() sets it and must still appear, which shows that skipping
// one type does not stop the sequence.
TEST_F(AdLayerTest, SwitchOffOrEmptyIdentifierSkipsTheType) {
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  settings.AOS_has_BN = false;
  settings.AOS_IS_AdUnitID = "";
  settings.hasAudioAd = false;
  Start(settings);
  EXPECT_EQ(AdsManager::CurrentBanner(), nullptr);
  EXPECT_EQ(AdsManager::CurrentInterstitial(), nullptr);
  EXPECT_NE(AdsManager::CurrentRewarded(), nullptr);
  EXPECT_EQ(Logged("[DAWNLINE] Skipping banner initialization"), 1u);
  // Logged compares whole lines, so this text has to match the manager's message letter for
  // letter.
  EXPECT_EQ(Logged("[DAWNLINE] Skipping intersitial initialization"), 1u);
  EXPECT_EQ(Logged("[DAWNLINE] Skipping AudioAd initialization"), 1u);
}

// ---- disabling and banner requests ----------------------------------------------------------------

TEST_F(AdLayerTest, DisableBeforeCreationChangesNothingAndAfterwardsDisposesForGood) {
  Start(AllOn());  // banner first, then interstitial and rewarded 2 s apart
  // Only the banner exists yet, so there is nothing to dispose. The interstitial still appears at
  // 2 s, which shows that an early disable is not remembered.
  AdsManager::DisableInterstitial();
  RunSeconds(4);
  ASSERT_NE(AdsManager::CurrentInterstitial(), nullptr);

  AdsManager::DisableAdType(AdType::All);
  EXPECT_EQ(AdsManager::CurrentBanner(), nullptr);
  EXPECT_EQ(AdsManager::CurrentInterstitial(), nullptr);
  EXPECT_EQ(AdsManager::CurrentRewarded(), nullptr);
  // The disposal order is fixed as banner, rewarded, interstitial, and differs from the order in
  // which the types were created here.
  EXPECT_EQ(LinesStartingWith("[DAWNLINE] Disposing "),
            (std::vector<std::string>{"[DAWNLINE] Disposing Banner Ad", "[DAWNLINE] Disposing Rewarded Ad",
                                      "[DAWNLINE] Disposing Interstitial Ad"}));
  EXPECT_EQ(mediation->Count("DestroyBanner bn"), 1u);

  // Disposed types no longer listen: a loaded rewarded advert no longer reaches the game.
  int loaded = 0;
  AdsManager::OnRewardedAdLoaded.Add(&loaded, [&loaded] { ++loaded; });
  mediation->Rewarded.OnAdLoadedEvent.Raise("rv", {});
  // A failed load would normally lead to a retry. The three seconds that follow give one time to
  // happen, and the load count must stay at the single request made before disposal.
  mediation->Interstitial.OnAdLoadFailedEvent.Raise("is", {});
  RunSeconds(3);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(mediation->Count("LoadInterstitial is"), 1u);
  // The manager is still initialised after the disposal, so this refusal has its own message and
  // not the "NOT initialized" one.
  EXPECT_FALSE(AdsManager::ShowInterstitial());
  EXPECT_EQ(Logged("[DAWNLINE] ShowInterstitial is called but interstitial ad is not created or has been destroyed"), 1u);
}

TEST_F(AdLayerTest, BannerRequestsBeforeItExistsDecideWhetherItShowsOnCreation) {
  Corvane::AdSettings settings = AllOn();
  // Creating the banner last leaves 4 s (two pauses of 2 s) in which requests arrive before it
  // exists.
  settings.adInitializationOrder = AdInitializationOrder::Inter_Reward_Banner;
  auto shared = Start(settings);
  AdsManager::ShowBanner();
  // The request is kept in the settings object shared with the manager, so it can be read through
  // the pointer that Start returned.
  EXPECT_TRUE(shared->showBannerOnLoad);
  // The last request decides: show, hide, show leaves the banner wanted.
  AdsManager::HideBanner();
  AdsManager::ShowBanner();
  EXPECT_EQ(Logged("[DAWNLINE] ShowBanner is called but banner ad is not created or has been destroyed"), 2u);
  RunSeconds(4);
  ASSERT_NE(AdsManager::CurrentBanner(), nullptr);
  EXPECT_EQ(mediation->Count("CreateBanner bn 7"), 1u);
  // Two early requests lead to one show, because they set a wish and are not queued.
  EXPECT_EQ(mediation->Count("ShowBanner bn"), 1u);

  // Once the banner exists, requests go straight to the SDK. The hide count is 1 because the
  // earlier hide never got there, and the show count rises from 1 to 2.
  AdsManager::HideBanner();
  AdsManager::ShowBanner();
  EXPECT_EQ(mediation->Count("HideBanner bn"), 1u);
  EXPECT_EQ(mediation->Count("ShowBanner bn"), 2u);
  // Hiding keeps the banner alive, so showing it again needs no new creation.
  EXPECT_EQ(mediation->Count("DestroyBanner bn"), 0u);
}

// ---- audio advert pacing ------------------------------------------------------------------------

struct PacingCase {
  const char* name;
  std::vector<bool> availableAtClose;  // the audio advert's availability at each closed interstitial
  std::vector<int> shownAfter;         // the closes (1-based) after which it played
};

// An attempt is due at the second close after the last play. In the second case the attempt at
// close 2 finds no advert and stays due, so close 3 plays; counting restarts there and the next
// play is at close 5. Had the failure reset the count, the first play would have come at close 4.
const PacingCase kPacing[] = {
    {"every_attempt_plays", {true, true, true, true}, {2, 4}},
    {"failed_attempt_is_repeated_at_the_next_close", {true, false, true, true, true}, {3, 5}},
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }
class AudioPacingTest : public AdLayerTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(AudioPacingTest, AudioAdPlaysAfterEverySecondClosedInterstitial) {
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  Start(settings);
  // Without this every attempt would be refused as not initialised and no close would lead to a
  // play.
  audio->FinishInitialization();
  std::vector<int> shownAfter;
  for (size_t i = 0; i < GetParam().availableAtClose.size(); ++i) {
    audio->unit->available = GetParam().availableAtClose[i];
    const int before = audio->unit->shows;
    // The close is raised without any interstitial having been shown, so the pacing depends on
    // hidden events alone. No frame runs before the comparison, so the audio advert must start
    // within the event.
    mediation->Interstitial.OnAdHiddenEvent.Raise("is", {});
    if (audio->unit->shows > before) shownAfter.push_back(static_cast<int>(i) + 1);
  }
  EXPECT_EQ(shownAfter, GetParam().shownAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioPacingTest, ::testing::ValuesIn(kPacing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdLayerTest, AudioAdStartsWithItsLogoAndPassesConsentOnceInitialised) {
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  settings.audioAdAPIKey_Android = "audio-key";
  settings.audioAdLogoAnchor = platform::LogoAnchor::BottomRight;
  settings.audioAdLogoOffset = {12, 34};
  settings.audioAdLogoSize = 80;
  // Set before Start but checked only after the audio SDK reports ready, since that is when the
  // values are passed on.
  AdsManager::CONSENT_STATUS = true;
  AdsManager::PRIVACY_STRING = "1---";
  Start(settings);
  EXPECT_EQ(audio->apiKey, "audio-key");
  EXPECT_EQ(audio->unit->anchor, platform::LogoAnchor::BottomRight);
  EXPECT_EQ(std::vector<int>({audio->unit->x, audio->unit->y, audio->unit->size}), std::vector<int>({12, 34, 80}));

  // The audio unit already exists with its logo placed, yet showing is refused until the SDK has
  // finished initialising.
  EXPECT_FALSE(AdsManager::ShowAudioAd());
  EXPECT_EQ(Logged("[DAWNLINE] AudioAd is not initialized"), 1u);
  audio->FinishInitialization();
  EXPECT_TRUE(audio->consent);
  EXPECT_FALSE(audio->doNotSellApplies);
  EXPECT_EQ(audio->consentString, "1---");
  EXPECT_FALSE(audio->childDirected);
  EXPECT_TRUE(AdsManager::ShowAudioAd());

  // Pause and resume reach the SDK through the tracker on its dispatcher object.
  engine.SetPaused(true);
  engine.SetPaused(false);
  // Each change reaches the SDK once and in order, pause before resume.
  EXPECT_EQ(audio->pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(LinesStartingWith("[DAWNLINE] AudioAd OnApplicationPause"),
            (std::vector<std::string>{"[DAWNLINE] AudioAd OnApplicationPause: True",
                                      "[DAWNLINE] AudioAd OnApplicationPause: False"}));
}

// ---- callbacks that outlive their screen --------------------------------------------------------

struct RewardScreen : Component {
  int rewards = 0, loadedCalls = 0;
  void Reward() { ++rewards; }
  void RewardReady() { ++loadedCalls; }
};

TEST_F(AdLayerTest, CallbacksOfADestroyedScreenDoNothing) {
  Corvane::AdSettings settings = AllOn();
  settings.delay = 0;
  Start(settings);
  mediation->rewardedReady = true;

  GameObject* screenObject = engine.CreateObject("UI_Fail");
  RewardScreen* screen = screenObject->AddComponent<RewardScreen>();
  // The screen is tied to the manager in two ways, as a listener to the load event and as the
  // target of the weak reward callback; both must fall silent when it is destroyed.
  AdsManager::OnRewardedAdLoaded.Add(screen, &RewardScreen::RewardReady);
  ASSERT_TRUE(AdsManager::ShowRewarded(Corvane::WeakCallback(screen, &RewardScreen::Reward)));
  mediation->Rewarded.OnAdLoadedEvent.Raise("rv", {});
  // Shows that the listener works while the screen lives, so the silence later is due to its
  // destruction.
  EXPECT_EQ(screen->loadedCalls, 1);

  engine.Destroy(screenObject);
  // After this frame the screen pointer must not be dereferenced, so the checks below look at the
  // manager's state and not at the screen's counters.
  engine.Frame();
  mediation->Rewarded.OnAdLoadedEvent.Raise("rv", {});
  // Pays out the show requested above, whose weak callback now has no target.
  mediation->RewardEarned();
  // The reward was spent on nothing; the next request starts clean.
  Corvane::Rewarded* rewarded = AdsManager::CurrentRewarded();
  ASSERT_NE(rewarded, nullptr);
  // The pending reward must be cleared even though nobody received it, or it could be mixed up
  // with the next request's.
  EXPECT_FALSE(rewarded->HasPendingReward());
}

}  // namespace
}  // namespace adtest
