// The game's sounds and the sound setting, through the real game scene and its play screen.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/app/engine_kit.h"
#include "game/camera_sound/AudioManager.h"
#include "game/flow/EventManager.h"
#include "game/screens/UIPlayMenu.h"
#include "game_fixture.h"

namespace {

using engine::AudioSource;
using game::AudioManager;
using game::EventManager;

// The real game, read through its sounds, the sound button and the stored setting.
class SoundTest : public GameFixture {
 protected:
  // ExpectMuted goes through this list, so a source missing from it would not be checked. The
  // manager must exist before this is called.
  std::vector<AudioSource*> Sources() const {
    AudioManager* a = AudioManager::Instance();
    return {a->mainMusic.Get(), a->transitionLight.Get(), a->lightDetected.Get(), a->crash.Get(), a->fail.Get(),
            a->win.Get()};
  }
  AudioSource& Music() const { return *AudioManager::Instance()->mainMusic.Get(); }
  // Clip names of the sounds started since the trace was last cleared.
  std::vector<std::string> Played() const {
    // Only Play calls to the audio SDK count, and the first argument of each is the clip's name.
    // The order is the order of starting.
    std::vector<std::string> out;
    for (auto& l : trace_)
      if (l["kind"] == "sdk" && l["sdk"] == "audio" && l["call"] == "Play") out.push_back(l["args"][0]);
    return out;
  }
  std::string SoundIcon() {
    return engine_.Find("SoundButton")->GetComponent<engine::Image>()->sprite->name;
  }
  // The sound button sits in the settings panel, so the panel is opened first. Once it is open, a
  // test taps the button directly.
  void TapSoundButton() {
    Tap("SettingsButton");
    RunSeconds(0.6);  // the panel scales open
    Tap("SoundButton");
  }
  // The default of -1 tells a setting that was never stored apart from 0, which means sound on.
  int StoredSound() { return engine_.Store().GetInt("Sound", -1); }
  // The stored setting, the button's icon, the manager's flag and every source agree.
  void ExpectMuted(bool muted) {
    // The stored value runs against its key's name: 1 is muted and 0 is sound on.
    EXPECT_EQ(StoredSound(), muted ? 1 : 0);
    EXPECT_EQ(SoundIcon(), muted ? "SoundOff" : "SoundOn");
    EXPECT_EQ(AudioManager::Instance()->Mute, muted);
    for (AudioSource* s : Sources()) EXPECT_EQ(s->mute, muted) << s->GetGameObject().Name();
  }
};

TEST_F(SoundTest, FirstStartStoresSoundOnAndPlaysTheLoopingMusic) {
  RunSeconds(0.5);
  const std::vector<std::string> writes = StoreWrites();
  // The write itself is looked for, which shows that the game stores the default on its first
  // start and does not merely assume it.
  EXPECT_NE(std::find(writes.begin(), writes.end(), "Sound=0"), writes.end());
  ExpectMuted(false);
  EXPECT_EQ(Played(), std::vector<std::string>{"Music"});
  EXPECT_TRUE(Music().isPlaying());
  EXPECT_TRUE(Music().loop);
  // Half a second has been run, and the lower bound leaves room for the music starting a few
  // frames late.
  EXPECT_GT(Music().time(), 0.3f);
}

TEST_F(SoundTest, SoundButtonMutesAtOnceAndUnmutesFromWhereTheMusicIs) {
  TapSoundButton();
  ExpectMuted(true);
  // The music keeps running, unheard.
  EXPECT_TRUE(Music().isPlaying());
  const float mutedAt = Music().time();

  trace_.clear();
  // With sound on, these two events would start Click, Crash and Fail, so an empty list shows that
  // muting holds each of them back.
  EventManager::Instance()->TrafficLightChanged(true);
  EventManager::Instance()->Level_Failed();
  EXPECT_TRUE(Played().empty());
  EXPECT_TRUE(Music().isPlaying()) << "a muted failure leaves the music alone";

  // The settings panel is still open from the first tap, so the button can be tapped straight
  // away.
  Tap("SoundButton");
  ExpectMuted(false);
  // The position has moved past where it was at muting, so the music was neither paused nor
  // restarted.
  EXPECT_GT(Music().time(), mutedAt);
  EXPECT_TRUE(Played().empty()) << "unmuting starts nothing by itself";
}

// A game whose player muted the sound in an earlier game.
class MutedSoundTest : public SoundTest {
  // The setting is stored ahead of the boot, as an earlier game would have left it, so the game
  // finds it when it starts.
  void BeforeBoot() override { engine::PlayerPrefs::SetInt("Sound", 1); }
};

TEST_F(MutedSoundTest, AMutedGameStartsMutedAndTheFirstTapTurnsSoundOn) {
  RunSeconds(0.2);
  ExpectMuted(true);
  EXPECT_TRUE(Played().empty()) << "not even the music of the first level";
  // Unlike muting during play, where the music runs on unheard, a muted start does not begin the
  // music.
  EXPECT_FALSE(Music().isPlaying());

  TapSoundButton();
  ExpectMuted(false);
}

// One case pairs a bus event with the clips it must start, in order. The event is raised through a
// plain function pointer, which a lambda without captures converts to.
struct EventSound {
  const char* name;
  void (*raise)(EventManager&);
  std::vector<std::string> played;
};

// The case prints as its name, so test listings read the same from build to build.
void PrintTo(const EventSound& c, std::ostream* os) { *os << c.name; }
class EventSoundTest : public SoundTest, public ::testing::WithParamInterface<EventSound> {};

TEST_P(EventSoundTest, PlaysItsSounds) {
  RunSeconds(0.2);
  // The start of the game has already played the music, so the trace is cleared to leave only what
  // the event starts.
  trace_.clear();
  GetParam().raise(*EventManager::Instance());
  EXPECT_EQ(Played(), GetParam().played);
}

// The last argument names each case after its event. Test names must be unique and may hold only
// letters, digits and underscores, so a new case needs such a name.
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
  // The tap that begins play is cleared away, so the light change and the click counted below come
  // from the second tap alone.
  trace_.clear();
  Tap("PlayArea");
  EXPECT_EQ(Count("OnLightChanged(true)"), 1u);
  EXPECT_EQ(Played(), std::vector<std::string>{"Click"});
}

// The music is paused, not stopped: its position stands still for half a second, and preparing a
// level sets it playing again.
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
  // Positions are compared with the two marker objects, not with fixed numbers, so the test holds
  // wherever the layout puts them.
  auto screenX = [this](const char* name) { return engine::UIFrame::Of(*engine_.Find(name)).origin.x; };
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinStartPos"), 1.0f);
  RunSeconds(1.1);
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinGoPos"), 1.0f);
  // Winning leaves the coin panel where it is; only the failure after it sends the panel back.
  EventManager::Instance()->Level_Complete();
  RunSeconds(1.1);
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinGoPos"), 1.0f);
  EventManager::Instance()->Level_Failed();
  RunSeconds(1.1);
  EXPECT_NEAR(screenX("CoinPanel"), screenX("CoinStartPos"), 1.0f);
}

// The clip lasts a quarter of a second, or 15 frames. After 35 frames the single play is over and
// back at 0, while the loop has wrapped twice and stands 5 frames in, at about 0.083 seconds.
TEST(AudioSourceTest, OneShotStopsAtItsEndAndALoopWraps) {
  engine::EngineKit kit({}, engine::kOnlyAudio);
  engine::Engine& engine = kit.GetEngine();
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

TEST(AudioSourceTest, WithoutASoundDeviceAClipIsPlayedThroughWithoutMakingItsSamples) {
  engine::EngineKit kit({}, engine::kOnlyAudio);
  engine::Engine& engine = kit.GetEngine();
  int made = 0;
  // The clip is told its length up front and is given a function that makes the samples on demand.
  // The counter shows when that function really runs.
  auto clip = std::make_shared<engine::AudioClip>("Tune", engine::kAudioSampleRate / 2, [&made] {
    ++made;
    return std::vector<float>(engine::kAudioSampleRate / 2, 0.5f);
  });
  auto* heard = engine.CreateObject("Heard")->AddComponent<AudioSource>();
  auto* muted = engine.CreateObject("Muted")->AddComponent<AudioSource>();
  for (AudioSource* s : {heard, muted}) s->clip = clip;
  muted->mute = true;
  heard->Play();
  muted->Play();
  engine.RunFrames(15);
  EXPECT_NEAR(heard->time(), 0.25f, 1e-3f);
  EXPECT_NEAR(muted->time(), 0.25f, 1e-3f);
  // This makes 35 frames in all, about 0.58 seconds, which is past the clip's half second.
  engine.RunFrames(20);
  EXPECT_FALSE(heard->isPlaying()) << "it ends where its length says";
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(clip->Made());
  // Asking for the samples is what makes them, and the size must agree with the length stated
  // beforehand.
  EXPECT_EQ(clip->Samples().size(), clip->SampleCount());
  EXPECT_EQ(made, 1);
  clip->Samples();
  EXPECT_EQ(made, 1) << "made once";
}

TEST(GameClipsTest, EachSoundIsAsLongAsItSaysOnceMade) {
  const engine::GameClips& clips = engine::GameClips::Get();
  for (const auto* clip : {&clips.music, &clips.click, &clips.ding, &clips.crash, &clips.failSting, &clips.winJingle}) {
    // The stated length is read before the samples are asked for, so it is the promise that is
    // compared with the result.
    const size_t said = (*clip)->SampleCount();
    EXPECT_GT(said, 0u) << (*clip)->Name();
    const std::vector<float>& samples = (*clip)->Samples();
    EXPECT_EQ(samples.size(), said) << (*clip)->Name();
    float peak = 0;
    // The peak is taken over absolute values, so a loud negative swing counts as much as a
    // positive one.
    for (float v : samples) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.5f) << (*clip)->Name() << " is heard";
  }
}

}  // namespace
