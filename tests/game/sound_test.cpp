// The game's sounds and the sound setting, through the real game scene and its play screen.

#include <filesystem>
#include <string>
#include <vector>

#include "game/camera_sound/AudioManager.h"
#include "game/flow/EventManager.h"
#include "game/screens/UIPlayMenu.h"
#include "game_fixture.h"

namespace {

using engine::AudioSource;
using game::AudioManager;
using game::EventManager;

// The game with its store in a file, so that a later game finds what an earlier one saved.
class SoundGame : public GameFixture {
 public:
  explicit SoundGame(std::filesystem::path storeFile = {}) : storeFile_(std::move(storeFile)) {}
  void TestBody() override {}
  void Boot() { SetUp(); }
  using GameFixture::RunSeconds;
  using GameFixture::Tap;

 protected:
  void BeforeBoot() override {
    if (storeFile_.empty()) return;
    std::string problem;
    engine_.ReplaceStore(engine::SqliteStore::Open(storeFile_, &problem));
  }

 public:
  std::vector<AudioSource*> Sources() const {
    AudioManager* a = AudioManager::Instance();
    return {a->mainMusic.Get(), a->transitionLight.Get(), a->lightDetected.Get(), a->crash.Get(), a->fail.Get(),
            a->win.Get()};
  }
  AudioSource& Music() const { return *AudioManager::Instance()->mainMusic.Get(); }
  // Clip names of the sounds started since the trace was last cleared.
  std::vector<std::string> Played() const {
    std::vector<std::string> out;
    for (auto& l : trace_)
      if (l["kind"] == "sdk" && l["sdk"] == "audio" && l["call"] == "Play") out.push_back(l["args"][0]);
    return out;
  }
  std::string SoundIcon() {
    return engine_.Find("SoundButton")->GetComponent<engine::Image>()->sprite->name;
  }
  void TapSoundButton() {
    Tap("SettingsButton");
    RunSeconds(0.6);  // the panel scales open
    Tap("SoundButton");
  }
  int StoredSound() { return engine_.Store().GetInt("Sound", -1); }

  std::filesystem::path storeFile_;
};

class SoundTest : public SoundGame {};

TEST_F(SoundTest, FirstStartStoresSoundOnAndPlaysTheLoopingMusic) {
  RunSeconds(0.5);
  EXPECT_EQ(StoredSound(), 0);
  EXPECT_NE(std::find(StoreWrites().begin(), StoreWrites().end(), "Sound=0"), StoreWrites().end());
  EXPECT_EQ(Played(), std::vector<std::string>{"Music"});
  EXPECT_TRUE(Music().isPlaying());
  EXPECT_TRUE(Music().loop);
  EXPECT_GT(Music().time(), 0.3f);
  EXPECT_EQ(SoundIcon(), "SoundOn");
  for (AudioSource* s : Sources()) EXPECT_FALSE(s->mute);
}

TEST_F(SoundTest, SoundButtonMutesAtOnceAndUnmutesFromWhereTheMusicIs) {
  TapSoundButton();
  EXPECT_EQ(StoredSound(), 1);
  EXPECT_EQ(SoundIcon(), "SoundOff");
  EXPECT_TRUE(AudioManager::Instance()->Mute);
  for (AudioSource* s : Sources()) EXPECT_TRUE(s->mute);
  // The music keeps running, unheard.
  EXPECT_TRUE(Music().isPlaying());
  const float mutedAt = Music().time();

  trace_.clear();
  EventManager::Instance()->TrafficLightChanged(true);
  EventManager::Instance()->Level_Failed();
  EXPECT_TRUE(Played().empty());
  EXPECT_TRUE(Music().isPlaying()) << "a muted failure leaves the music alone";

  Tap("SoundButton");
  EXPECT_EQ(StoredSound(), 0);
  EXPECT_EQ(SoundIcon(), "SoundOn");
  for (AudioSource* s : Sources()) EXPECT_FALSE(s->mute);
  EXPECT_GT(Music().time(), mutedAt);
  EXPECT_TRUE(Played().empty()) << "unmuting starts nothing by itself";
}

TEST(SoundSetting, MutedGameStaysMutedInTheNextGame) {
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "sound_setting_store.db";
  std::filesystem::remove(file);
  {
    SoundGame first(file);
    first.Boot();
    first.TapSoundButton();
    ASSERT_EQ(first.StoredSound(), 1);
  }
  SoundGame second(file);
  second.Boot();
  second.RunSeconds(0.2);
  EXPECT_TRUE(AudioManager::Instance()->Mute);
  EXPECT_EQ(second.StoredSound(), 1);
  EXPECT_EQ(second.SoundIcon(), "SoundOff");
  for (AudioSource* s : second.Sources()) EXPECT_TRUE(s->mute);
  EXPECT_TRUE(second.Played().empty()) << "not even the music of the first level";
  EXPECT_FALSE(second.Music().isPlaying());

  // The first tap of a muted game turns sound on.
  second.Tap("SettingsButton");
  second.RunSeconds(0.6);
  second.Tap("SoundButton");
  EXPECT_EQ(second.StoredSound(), 0);
  EXPECT_EQ(second.SoundIcon(), "SoundOn");
  std::filesystem::remove(file);
}

struct EventSound {
  const char* name;
  void (*raise)(EventManager&);
  std::vector<std::string> played;
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const EventSound& c, std::ostream* os) { *os << c.name; }
class EventSoundTest : public SoundGame, public ::testing::WithParamInterface<EventSound> {};

TEST_P(EventSoundTest, PlaysItsSounds) {
  RunSeconds(0.2);
  trace_.clear();
  GetParam().raise(*EventManager::Instance());
  EXPECT_EQ(Played(), GetParam().played);
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventSoundTest,
    ::testing::Values(EventSound{"light_green", [](EventManager& b) { b.TrafficLightChanged(true); }, {"Click"}},
                      EventSound{"light_red", [](EventManager& b) { b.TrafficLightChanged(false); }, {"Click"}},
                      EventSound{"car_across", [](EventManager& b) { b.TrafficLightDetected(); }, {"Ding"}},
                      EventSound{"failed", [](EventManager& b) { b.Level_Failed(); }, {"Crash", "Fail"}},
                      EventSound{"completed", [](EventManager& b) { b.Level_Complete(); }, {"Win"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundTest, TappingThePlayAreaClicks) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  trace_.clear();
  Tap("PlayArea");
  EXPECT_EQ(Count("OnLightChanged(true)"), 1u);
  EXPECT_EQ(Played(), std::vector<std::string>{"Click"});
}

TEST_F(SoundTest, FailurePausesTheMusicUntilTheNextLevel) {
  RunSeconds(1);
  EventManager::Instance()->Level_Failed();
  EXPECT_FALSE(Music().isPlaying());
  EXPECT_TRUE(Music().isPaused());
  const float pausedAt = Music().time();
  RunSeconds(0.5);
  EXPECT_FLOAT_EQ(Music().time(), pausedAt);

  EventManager::Instance()->PrepareLevel();
  EXPECT_TRUE(Music().isPlaying());
}

TEST_F(SoundTest, CoinDisplaySlidesInOnPrepareAndOutOnFailure) {
  auto screenX = [this](const char* name) { return engine::UIFrame::Of(*engine_.Find(name)).origin.x; };
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinStartPos"), 1.0f);
  RunSeconds(1.1);
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinGoPos"), 1.0f);
  EventManager::Instance()->Level_Complete();
  RunSeconds(1.1);
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinGoPos"), 1.0f);
  EventManager::Instance()->Level_Failed();
  RunSeconds(1.1);
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinStartPos"), 1.0f);
}

TEST(AudioSourceTest, OneShotStopsAtItsEndAndALoopWraps) {
  engine::Engine engine;
  engine::AudioSystem audio;
  engine.AddSubsystem(&audio);
  auto clip = engine::AudioClip::FromInt16("Beep", std::vector<int16_t>(engine::kAudioSampleRate / 4, 1000));
  auto* once = engine.CreateObject("Once")->AddComponent<AudioSource>();
  auto* looped = engine.CreateObject("Looped")->AddComponent<AudioSource>();
  for (AudioSource* s : {once, looped}) s->clip = clip;
  looped->loop = true;
  looped->mute = true;
  once->Play();
  looped->Play();
  engine.RunFrames(35);  // the clip twice and a third of it again
  EXPECT_FALSE(once->isPlaying());
  EXPECT_FLOAT_EQ(once->time(), 0);
  EXPECT_TRUE(looped->isPlaying()) << "muted sources still play";
  EXPECT_NEAR(looped->time(), 35.0f / 60 - 2 * clip->Length(), 1e-3f);
}

}  // namespace
