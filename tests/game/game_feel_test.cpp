// How the game feels to a new player, through the real game headless: the first tap starts
// level 1, level 1 says when to go and when to stop, a coin car's coins fade, a crash spins and
// smokes, the barrier never closes on a car, the title and the coins keep apart, and each
// chapter of ten levels is a place of its own.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/builders/chapter_scenery.h"
#include "content/loaders/level_piece.h"
#include "content/builders/road_feel.h"
#include "content/builders/tutorial_hint.h"
#include "content/scenes/game_scene.h"
#include "game/flow/GameManager.h"
#include "game/traffic/Car.h"
#include "game/traffic/CarEnemy.h"
#include "game/traffic/CarSpawnManager.h"
#include "game/traffic/Coin.h"
#include "game/traffic/PlayerControllerManager.h"
#include "game/traffic/TraficLambAI.h"
#include "platform/store_review.h"
#include "tests/game/road_bends.h"
#include "tests/engine/store_test_support.h"
#include "tests/game/game_fixture.h"
#include "tools/autoplay.h"

using namespace engine;

namespace {

game::LevelData& Datas() { return *game::GameManager::Instance()->datas.Get(); }

template <class T>
std::vector<T*> InPlay() {
  std::vector<T*> found;
  for (Transform* child : game::GameManager::Instance()->Garbage.Get()->Children())
    if (child->GetGameObject().ActiveInHierarchy() && !child->GetGameObject().IsDoomed())
      if (T* t = child->GetGameObject().GetComponent<T>()) found.push_back(t);
  return found;
}

std::string TextOf(Engine& engine, const std::string& name) {
  GameObject* go = engine.Find(name);
  return go ? go->GetComponent<Text>()->text : "";
}

// ---- a new player's first tap ----------------------------------------------------------------

// Counts who asks for the review prompt; it never shows one.
struct CountingReview : platform::IStoreReviewService {
  int managers = 0;
  std::unique_ptr<platform::IReviewManager> CreateReviewManager() override {
    ++managers;
    return nullptr;
  }
};

class NewPlayer : public GameFixture {
 protected:
  // From the launch scene, as the program starts.
  void SetUp() override {
    platform::StoreReviewSlot::Set(review);
    Debug::SetEcho(false);
    Trace::SetListener([this](const nlohmann::json& line) { trace_.push_back(line); });
    content::RegisterScenes(engine_);
    engine_.Boot(0);
  }
  void TearDown() override { platform::StoreReviewSlot::Set(nullptr); }
  std::shared_ptr<CountingReview> review = std::make_shared<CountingReview>();
};

// The first screen names the game, not only its studio.
TEST_F(NewPlayer, TheSplashShowsTheGamesName) {
  engine_.Frame();
  GameObject* title = engine_.Find("GameTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->ActiveInHierarchy());
  EXPECT_EQ(title->GetComponent<Text>()->text, "JUNCTION");
}

TEST_F(NewPlayer, TheFirstTapStartsLevelOneAndTheRatingPromptWaitsForTheMap) {
  for (int i = 0; i < 600 && engine_.ActiveScene().Name() != "Game"; ++i) engine_.Frame();
  ASSERT_EQ(engine_.ActiveScene().Name(), "Game");
  RunSeconds(1.5);
  EXPECT_EQ(review->managers, 0) << "nothing asks for a rating before the first level";
  EXPECT_EQ(TextOf(engine_, "GoalText"), "Get 3 cars across!");

  Tap("UI_TapToPlay");
  EXPECT_EQ(Count("OnTapToPlay"), 1u);
  EXPECT_EQ(Datas().LevelNumber, 0);
  EXPECT_TRUE(engine_.Find("timingHint")) << "level 1 is being played, with its guide";

  engine_.LoadSceneAsync(2);
  for (int i = 0; i < 10 && engine_.ActiveScene().Name() != "Map"; ++i) engine_.Frame();
  ASSERT_EQ(engine_.ActiveScene().Name(), "Map");
  RunSeconds(1.2);
  EXPECT_EQ(review->managers, 0) << "a first visit of the map, before any win, asks for no rating";
}

// ---- level 1 says when to tap ------------------------------------------------------------------

using FirstLevel = GameFixture;

// A player who does what the guide says wins level 1, and hears both "go" and "stop" on the way.
TEST_F(FirstLevel, FollowingTheGuideWinsAndItSaysBothGoAndStop) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  std::set<std::string> heard;
  for (int frame = 0; frame < 60 * 40 && Count("LevelCompleted") == 0 && Count("LevelFailed") == 0; ++frame) {
    const std::string words = TextOf(engine_, "timingText");
    heard.insert(words);
    const bool green = Datas().IsTraficLightGreen;
    if ((words == "Tap to go!" && !green) || (words == "Tap to stop!" && green)) {
      Tap("PlayArea");
    } else {
      engine_.Frame();
    }
  }
  EXPECT_EQ(Count("LevelFailed"), 0u);
  EXPECT_EQ(Count("LevelCompleted"), 1u);
  EXPECT_TRUE(heard.count("Tap to go!"));
  EXPECT_TRUE(heard.count("Tap to stop!")) << "a cross car came while the light was green";
}

bool HandShown() {
  const GameObject* hand = game::PlayerControllerManager::Instance()->handTutorial.Get();
  return hand && hand->ActiveInHierarchy();
}

// The tutorial hand points at the light on the tap-to-play screen and through the play, and goes
// as soon as the level ends: it is not there over the new-car panel or the complete screen, and the
// next level's prompt shows it again.
TEST_F(FirstLevel, TheHandGoesWhenTheLevelEndsAndComesBackWithTheNextOne) {
  auto RunUntilShown = [this](const std::string& name, double seconds) {
    auto shown = [&] {
      const GameObject* go = engine_.Find(name);
      return go && go->ActiveInHierarchy();
    };
    for (int i = 0; i < seconds * 60 && !shown(); ++i) engine_.Frame();
    return shown();
  };
  RunSeconds(0.5);
  EXPECT_TRUE(HandShown()) << "on the tap-to-play screen";
  Tap("UI_TapToPlay");
  EXPECT_TRUE(HandShown()) << "while the level is played";
  for (int frame = 0; frame < 60 * 40 && Count("LevelCompleted") == 0 && Count("LevelFailed") == 0; ++frame) {
    const std::string words = TextOf(engine_, "timingText");
    const bool green = Datas().IsTraficLightGreen;
    if ((words == "Tap to go!" && !green) || (words == "Tap to stop!" && green)) Tap("PlayArea");
    else engine_.Frame();
  }
  ASSERT_EQ(Count("LevelCompleted"), 1u);
  EXPECT_FALSE(HandShown()) << "the frame the level is won";
  ASSERT_TRUE(RunUntilShown("UI_SliderNextCar", 10));
  EXPECT_FALSE(HandShown()) << "over the new-car panel";
  auto declineUsable = [this] {
    const GameObject* decline = engine_.Find("NoThanksButton");
    return decline && decline->GetComponent<Button>()->IsInteractable();
  };
  // Declined, if it asks; the complete screen follows.
  for (int i = 0; i < 60 * 20 && !engine_.Find("UI_Completed"); ++i) {
    if (declineUsable()) Tap("NoThanksButton");
    else engine_.Frame();
  }
  ASSERT_TRUE(RunUntilShown("UI_Completed", 1));
  EXPECT_FALSE(HandShown()) << "over the complete screen";
  RunSeconds(1.5);
  Tap("NextButton");
  RunSeconds(1);
  EXPECT_TRUE(HandShown()) << "level 2's prompt points at the light again";
}

TEST(TimingWords, SayWhatToDoAtThatMoment) {
  struct Case {
    bool green, crossCarComing;
    const char* words;
  } cases[] = {{false, false, "Tap to go!"}, {true, true, "Tap to stop!"}, {false, true, "Wait for it..."}, {true, false, "Keep going!"}};
  for (const Case& c : cases) EXPECT_EQ(content::TutorialHint::TimingWords(c.green, c.crossCarComing), c.words);
  EXPECT_EQ(content::TutorialHint::GoalWords(1), "Get 1 car across!");
}

// After a few wins the guide, the tap hint and the hand are gone for good.
class LaterLevel : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 4); }
};

TEST_F(LaterLevel, NoGuideNoHandAndTheTapHintFadedOut) {
  RunSeconds(0.5);
  EXPECT_EQ(engine_.Find("Hand"), nullptr);
  Tap("UI_TapToPlay");
  RunSeconds(0.5);
  EXPECT_EQ(engine_.Find("timingHint"), nullptr);
  GameObject* hint = engine_.Find("tutorialImage");
  ASSERT_NE(hint, nullptr) << "the play screen still shows it for its two seconds";
  EXPECT_EQ(hint->GetComponent<Image>()->color.a, 0.0f);
  EXPECT_EQ(hint->GetTransform().Find("TutorialText")->GetGameObject().GetComponent<Text>()->color.a, 0.0f);
}

// ---- coins, crashes and the barrier ------------------------------------------------------------------

using RoadFeel = GameFixture;

TEST_F(RoadFeel, ACoinCarsCoinFadesAndCanNoLongerBePickedUp) {
  const content::GameContent& content = content::LoadGameContent(engine_.ContentDir());
  GameObject* coinCar = Instantiate(*content.assets->enemies.at("coinCar").front());
  auto dropped = coinCar->GetComponent<game::CarEnemy>()->Coin;
  Destroy(coinCar);
  GameObject* coin = Instantiate(*dropped);
  Ref<GameObject> handle(coin);
  auto* pickup = coin->GetComponent<SphereCollider>();
  RunSeconds(3.5);
  EXPECT_TRUE(pickup->Enabled()) << "it lies on the road a while";
  RunSeconds(0.8);
  ASSERT_TRUE(handle);
  EXPECT_FALSE(pickup->Enabled()) << "a fading coin can no longer be picked up";
  EXPECT_LT(coin->GetTransform().Find("Disc")->GetGameObject().GetComponent<ShapeRenderer>()->color.a, 1.0f);
  RunSeconds(1.0);
  EXPECT_FALSE(handle) << "and then it is gone";

  GameObject* placed = Instantiate(*content.assets->coin);
  Ref<GameObject> kept(placed);
  RunSeconds(6);
  EXPECT_TRUE(kept) << "the coins a level lays out stay";
}

// Going green just as a cross car comes: the cars crash, spin apart and smoke.
TEST_F(RoadFeel, ACrashSpinsBothCarsApartWithAPuffOfSmoke) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  bool tapped = false;
  for (int frame = 0; frame < 60 * 30 && !tapped; ++frame) {
    for (game::CarEnemy* enemy : InPlay<game::CarEnemy>()) {
      const Vec3 p = enemy->GetTransform().Position();
      const float ahead = -p.x * (enemy->GetTransform().Forward().x >= 0 ? 1.0f : -1.0f);
      if (enemy->follow && enemy->follow->follow && ahead > 16 && ahead < 19) tapped = true;
    }
    if (tapped) Tap("PlayArea");
    else engine_.Frame();
  }
  ASSERT_TRUE(tapped);
  ASSERT_TRUE(RunUntil("LevelFailed", 4));
  RunSeconds(1.0);
  int tumbling = 0;
  bool smoked = false;
  std::vector<Vec3> crashed;
  for (game::Car* car : InPlay<game::Car>())
    if (auto* t = car->GetComponent<content::CrashTumble>(); t && t->Tumbling()) {
      ++tumbling;
      crashed.push_back(car->GetTransform().Position());
      smoked = car->GetTransform().Find("crashPuff")->GetGameObject().GetComponent<ParticleSystem>()->PlayCount() > 0;
    }
  for (game::CarEnemy* enemy : InPlay<game::CarEnemy>())
    if (auto* t = enemy->GetComponent<content::CrashTumble>(); t && t->Tumbling()) {
      ++tumbling;
      crashed.push_back(enemy->GetTransform().Position());
    }
  ASSERT_EQ(tumbling, 2) << "the own car and the computer car";
  EXPECT_TRUE(smoked);
  EXPECT_GT(glm::length(crashed[0] - crashed[1]), 3.0f) << "the two cars part";
}

class BarrierLevel : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 2); }
};

// Red while a car is under the arm: the arm waits raised, and closes once the car is through.
TEST_F(BarrierLevel, TheArmHoldsOverACarAndClosesOnceTheSpaceIsClear) {
  RunSeconds(0.5);
  auto* space = engine_.Find("BarrierSpace")->GetComponent<content::BarrierArm>();
  GameObject* arm = engine_.Find("BarrierArm");
  auto lift = [arm] { return math::ToEuler(arm->GetTransform().LocalRotation()).z; };
  Tap("UI_TapToPlay");
  Tap("PlayArea");
  for (int i = 0; i < 600 && !space->Occupied(); ++i) engine_.Frame();
  ASSERT_TRUE(space->Occupied());
  Tap("PlayArea");  // red, with a car under the arm
  RunSeconds(0.2);
  ASSERT_TRUE(space->Occupied());
  EXPECT_NEAR(lift(), 80, 0.5f) << "held raised over the car";
  for (int i = 0; i < 600 && space->Occupied(); ++i) engine_.Frame();
  RunSeconds(1.0);
  EXPECT_NEAR(lift(), 0, 0.5f) << "closed once the space is clear";
}

class AmbulanceLevel : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 8); }
};

// The ambulance-like object's moment: once it is the next car to the junction, "Let it through!"
// shows, its siren sounds and its beacon flashes red and blue.
TEST_F(AmbulanceLevel, ItsTurnComesWithAHintASirenAndAFlashingBeacon) {
  content::Autoplay bot(1, nullptr);
  engine_.AddSubsystem(&bot);
  for (int i = 0; i < 60 * 30 && !engine_.Find("ambulanceHint"); ++i) engine_.Frame();
  ASSERT_NE(engine_.Find("ambulanceHint"), nullptr);
  game::Car* ambulance = nullptr;
  for (game::Car* car : InPlay<game::Car>())
    if (car->Ambulance) ambulance = car;
  ASSERT_NE(ambulance, nullptr);
  for (game::Car* car : InPlay<game::Car>()) {
    if (car != ambulance && car->GetTransform().Position().z < content::Junction::kStarsZ) {
      EXPECT_LT(car->GetTransform().Position().z, ambulance->GetTransform().Position().z) << "it is the next car in";
    }
  }
  EXPECT_TRUE(ambulance->GetTransform().Find("Siren")->GetGameObject().GetComponent<AudioSource>()->isPlaying());
  auto* beacon = ambulance->GetTransform().Find("model/carBody/Beacon");
  ASSERT_NE(beacon, nullptr);
  std::set<float> reds;
  for (int i = 0; i < 40; ++i, engine_.Frame()) reds.insert(beacon->GetGameObject().GetComponent<ShapeRenderer>()->color.r);
  EXPECT_EQ(reds.size(), 2u) << "red and blue by turns";
  engine_.RemoveSubsystem(&bot);
}

// ---- a second cross road ------------------------------------------------------------------------------

// Level 22 has a second cross road further along the own lane, under the same computer light.
class SecondRoadLevel : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 21); }
};

// Going green late in the computer light's red phase: the own car gets over the first road, and
// the computer cars let go on the second road meet it there.
TEST_F(SecondRoadLevel, ACarThatClearsTheFirstRoadCanStillCrashOnTheSecond) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  const game::TraficLambAI* crossLight = game::CarSpawnManager::Instance()->AITraficLamb.Get();
  auto waitingAtTheLine = [] {
    for (game::Car* car : InPlay<game::Car>())
      if (car->CarStoped && car->GetTransform().Position().z > content::Junction::kStopLineZ - 6) return true;
    return false;
  };
  for (int frame = 0; frame < 60 * 20 && !waitingAtTheLine(); ++frame) engine_.Frame();
  ASSERT_TRUE(waitingAtTheLine());
  for (int frame = 0; frame < 60 * 20 && !crossLight->IsEnemyTraficLightGreen; ++frame) engine_.Frame();
  for (int frame = 0; frame < 60 * 20 && crossLight->IsEnemyTraficLightGreen; ++frame) engine_.Frame();
  ASSERT_FALSE(crossLight->IsEnemyTraficLightGreen);
  RunSeconds(3.2);  // of a red phase of 5 to 5.5 s
  ASSERT_FALSE(crossLight->IsEnemyTraficLightGreen);
  Tap("PlayArea");
  // One car goes: red again once it is over the line.
  auto leadZ = [] {
    float z = -100;
    for (game::Car* car : InPlay<game::Car>()) z = std::max(z, car->GetTransform().Position().z);
    return z;
  };
  for (int frame = 0; frame < 60 * 2 && leadZ() < content::Junction::kStopLineZ + 2; ++frame) engine_.Frame();
  Tap("PlayArea");
  ASSERT_TRUE(RunUntil("LevelFailed", 5));
  float crashedAt = -100;
  for (game::Car* car : InPlay<game::Car>())
    if (auto* t = car->GetComponent<content::CrashTumble>(); t && t->Tumbling()) crashedAt = car->GetTransform().Position().z;
  EXPECT_GT(crashedAt, 12.0f) << "past the first road";
}

// Timed taps win it: the bot gets the level's cars across both roads.
TEST_F(SecondRoadLevel, CarsAcrossBothRoadsWinTheLevel) {
  content::Autoplay bot(4, nullptr);
  engine_.AddSubsystem(&bot);
  const bool won = RunUntil("LevelCompleted", 240);
  engine_.RemoveSubsystem(&bot);
  ASSERT_TRUE(won);
  EXPECT_EQ(Datas().LevelNumber, 22);
  EXPECT_LE(Count("LevelFailed"), 1u);
}

// ---- framing ---------------------------------------------------------------------------------------

// Whether every corner of every solid under `root` is in the camera's view on a screen of this
// aspect (width / height).
bool FullyOnScreen(const Camera& camera, GameObject& root, float aspect, std::string* outside) {
  const float up = std::tan(glm::radians(camera.FieldOfViewAt(aspect)) * 0.5f), across = up * aspect;
  const glm::mat4 view = glm::inverse(camera.GetGameObject().GetTransform().LocalToWorld());  // the camera looks along +z
  bool inside = true;
  std::function<void(GameObject&)> visit = [&](GameObject& go) {
    if (!go.ActiveSelf()) return;
    if (auto* shape = go.GetComponent<ShapeRenderer>())
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 local = 0.5f * shape->size * Vec3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
        const glm::vec4 seen = view * go.GetTransform().LocalToWorld() * glm::vec4(local, 1);
        if (seen.z <= 0 || std::abs(seen.x) > seen.z * across || std::abs(seen.y) > seen.z * up) {
          inside = false;
          if (outside) *outside = go.Name();
        }
      }
    for (Transform* child : go.GetTransform().Children()) visit(child->GetGameObject());
  };
  visit(root);
  return inside;
}

class FramedLevel : public GameFixture, public ::testing::WithParamInterface<int> {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam()); }
};

// Both lights, the one the player taps and the cross traffic's, stand whole on a phone's screen
// once the camera has settled, whatever the shape of the piece and of the phone: the 9:16 window
// and a taller 9:20 phone.
TEST_P(FramedLevel, BothLightsStandFullyOnScreen) {
  RunSeconds(3);
  const Camera* camera = Camera::Main();
  ASSERT_NE(camera, nullptr);
  for (const float aspect : {540.0f / 960.0f, 412.0f / 915.0f})
    for (const char* light : {"PlayerLight", "EnemyLight"}) {
      std::string outside;
      EXPECT_TRUE(FullyOnScreen(*camera, *engine_.Find(light), aspect, &outside))
          << light << ": " << outside << " is cut off at aspect " << aspect;
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, FramedLevel, ::testing::Values(0, 5, 7, 18, 24, 29));

// Where the solids under `root` show on the 1080 x 1920 canvas (origin bottom-left, y up): the
// rect around every corner of every one of them, as the camera sees them on a phone's screen.
RectTransform::Rect OnCanvas(const Camera& camera, GameObject& root) {
  const float up = std::tan(glm::radians(camera.fieldOfView) * 0.5f), across = up * 1080.0f / 1920.0f;
  const Transform& eye = camera.GetGameObject().GetTransform();
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
  std::function<void(GameObject&)> visit = [&](GameObject& go) {
    if (!go.ActiveSelf() || go.Name() == "Hand") return;  // the tutorial's pointing hand floats beside the light
    if (auto* shape = go.GetComponent<ShapeRenderer>())
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 local = 0.5f * shape->size * Vec3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
        const Vec3 d = Vec3(go.GetTransform().LocalToWorld() * glm::vec4(local, 1)) - eye.Position();
        const float depth = glm::dot(d, eye.Forward());
        if (depth < camera.nearClip) continue;  // behind the camera: a queued car out of sight
        const float x = (1 + glm::dot(d, eye.Right()) / (depth * across)) * 540.0f;
        const float y = (1 + glm::dot(d, eye.Up()) / (depth * up)) * 960.0f;
        left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
      }
    for (Transform* child : go.GetTransform().Children()) visit(child->GetGameObject());
  };
  visit(root);
  // Only the part on the screen counts.
  left = std::max(left, 0.0f), right = std::min(right, 1080.0f), bottom = std::max(bottom, 0.0f), top = std::min(top, 1920.0f);
  if (right <= left || top <= bottom) return {};
  return {left, bottom, right - left, top - bottom};
}

bool Apart(const RectTransform::Rect& a, const RectTransform::Rect& b) {
  if (a.width <= 0 || b.width <= 0) return true;
  return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

std::string Describe(const RectTransform::Rect& r) {
  std::ostringstream out;
  out << "[" << r.x << ".." << r.x + r.width << " x " << r.y << ".." << r.y + r.height << "]";
  return out.str();
}

class MenuOverLevel : public GameFixture, public ::testing::WithParamInterface<int> {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam()); }
};

// On the tap-to-play screen of every shipped piece, the menu's buttons and the prompt keep clear
// of both lights (lamps, box and pole) and of the own cars queueing at the line.
TEST_P(MenuOverLevel, TheMenuKeepsClearOfTheLightsAndTheQueue) {
  RunSeconds(3);
  const Camera* camera = Camera::Main();
  ASSERT_NE(camera, nullptr);
  std::vector<std::pair<std::string, RectTransform::Rect>> level;
  for (const char* light : {"PlayerLight", "EnemyLight"}) level.emplace_back(light, OnCanvas(*camera, *engine_.Find(light)));
  for (game::Car* car : InPlay<game::Car>()) level.emplace_back("own car", OnCanvas(*camera, car->GetGameObject()));
  ASSERT_GE(level.size(), 3u) << "a car waits at the line";
  for (const char* control : {"storeObject", "storeObjectCaption", "mapObject", "mapObjectCaption", "settingObject",
                              "settingObjectCaption", "mainCarImage", "TapLabel", "GoalText"}) {
    GameObject* go = engine_.Find(control, true);
    ASSERT_NE(go, nullptr) << control;
    const auto rect = UIFrame::Of(*go).CanvasRect();
    for (const auto& [name, seen] : level)
      EXPECT_TRUE(Apart(rect, seen)) << control << " " << Describe(rect) << " over " << name << " " << Describe(seen);
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, MenuOverLevel, ::testing::Range(0, 30));

// Where computer traffic comes in, its stop line runs across the whole cross road, never a short
// bar over one lane that reads as a stray slash.
TEST_P(FramedLevel, EachComputerStopLineSpansItsCrossRoad) {
  RunSeconds(0.1);
  float road = 0;
  std::vector<const ShapeRenderer*> marks;
  for (const auto& go : engine_.ActiveScene().Objects()) {
    if (go->Name() == "CrossRoad") road = go->GetComponent<ShapeRenderer>()->size.z;
    if (go->Name() == "EnemyStopMark") marks.push_back(go->GetComponent<ShapeRenderer>());
  }
  ASSERT_GT(road, 0);
  ASSERT_FALSE(marks.empty());
  for (const ShapeRenderer* mark : marks) EXPECT_GE(mark->size.z, road - 1) << "of a cross road " << road << " wide";
}

class ChapterLevel : public GameFixture, public ::testing::WithParamInterface<int> {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam()); }
};

// The kerbs show against the ground beside them in every chapter's daytime look, snow among them.
TEST_P(ChapterLevel, TheKerbsStandOutFromTheGround) {
  RunSeconds(0.5);
  const Color earth = content::PaletteOf(content::ChapterTheme(GetParam()), false).ground;
  const Color kerb = engine_.Find("CrossKerb")->GetComponent<ShapeRenderer>()->color;
  const float apart = glm::length(Vec3(earth.r - kerb.r, earth.g - kerb.g, earth.b - kerb.b));
  EXPECT_GT(apart, 0.3f) << content::ChapterTheme(GetParam()) << ": the kerb's colour is only " << apart << " from the ground's";
}

// The menu's round buttons are edged in a colour that stands out from the ground round them, so
// the white buttons do not melt into the snow.
TEST_P(ChapterLevel, TheMenuButtonsStandOutFromTheGround) {
  RunSeconds(0.5);
  const Color earth = content::PaletteOf(content::ChapterTheme(GetParam()), false).ground;
  for (const char* button : {"storeObject", "mapObject", "settingObject"}) {
    const Color edge = engine_.Find(button)->GetComponent<Image>()->color;
    const float apart = glm::length(Vec3(earth.r - edge.r, earth.g - edge.g, earth.b - edge.b)) * edge.a;
    EXPECT_GT(apart, 0.3f) << content::ChapterTheme(GetParam()) << ": " << button << "'s edge is only " << apart << " from the ground";
  }
}

// Town, countryside, coast, desert and the two snow chapters.
INSTANTIATE_TEST_SUITE_P(Chapters, ChapterLevel, ::testing::Values(0, 10, 20, 30, 40, 70));

class BendingRoadLevel : public GameFixture, public ::testing::WithParamInterface<int> {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam()); }
};

// Where the own road bends, its kerb turns the corner whole: the ground just inside the kerb's
// outer edge, all round the outside of every bend, is covered by the kerb, with no notch in it.
TEST_P(BendingRoadLevel, TheKerbHasNoNotchOnTheOutsideOfABend) {
  RunSeconds(0.1);
  // The kerb's strip is the widest road drawn: its stretches in the order they run, and any round joints.
  float width = 0;
  for (const auto& go : engine_.ActiveScene().Objects())
    if (go->Name() == "Road") width = std::max(width, go->GetComponent<ShapeRenderer>()->size.x);
  std::vector<GameObject*> stretches, joints;
  for (const auto& go : engine_.ActiveScene().Objects()) {
    const bool kerb = (go->Name() == "Road" || go->Name() == "RoadJoint") && go->GetComponent<ShapeRenderer>()->size.x == width;
    if (kerb) (go->Name() == "Road" ? stretches : joints).push_back(go.get());
  }
  ASSERT_GT(stretches.size(), 2u);
  auto covered = [&](Vec3 p) {
    for (GameObject* s : stretches)
      if (road_test::OnStretch(*s, p)) return true;
    for (GameObject* j : joints) {  // drawn as a sixteen-sided prism: sure only within its flats
      const Vec3 d = p - j->GetTransform().Position();
      if (std::hypot(d.x, d.z) <= 0.5f * width * std::cos(3.14159265f / 16)) return true;
    }
    return false;
  };
  const int bends = road_test::ForEachPointOutsideABend(stretches, width, [&](Vec3 p, Vec3 bend) {
    EXPECT_TRUE(covered(p)) << "the kerb has a notch at (" << p.x << ", " << p.z << "), on the outside of the bend at ("
                            << bend.x << ", " << bend.z << ")";
  });
  EXPECT_GT(bends, 0) << "the piece's road runs straight";
}

// Level 6 and level 22 (with its second road) bend their own road on the way to the junction.
INSTANTIATE_TEST_SUITE_P(Pieces, BendingRoadLevel, ::testing::Values(5, 21));

// ---- the HUD -------------------------------------------------------------------------------------

// Where a point shows on the screen, as a share of its height from the top.
float ShareFromTop(const Camera& camera, Vec3 point) {
  const Transform& view = camera.GetGameObject().GetTransform();
  const Vec3 d = point - view.Position();
  const float up = glm::dot(d, view.Up()) / (glm::dot(d, view.Forward()) * std::tan(glm::radians(camera.fieldOfView) * 0.5f));
  return (1 - up) * 0.5f;
}

// The "+1" over each car that gets across rises, but never into the HUD: it stays under the score
// bar, which sits highest of what shows during play in the middle of the screen.
// Level 1 has coins on the own lane past the crossing: the first car across takes them as it
// touches them, and none rides along on its roof.
TEST_F(FirstLevel, APickedCoinIsGoneBeforeTheCarDrivesOnUnderIt) {
  RunSeconds(0.1);  // the level is laid out
  std::vector<GameObject*> coins;
  for (const auto& go : engine_.ActiveScene().Objects())
    if (go->GetComponent<game::Coin>()) coins.push_back(go.get());
  ASSERT_FALSE(coins.empty());
  content::Autoplay bot(1, nullptr);  // gets the cars across
  engine_.AddSubsystem(&bot);
  std::vector<double> touched(coins.size(), -1);  // when the coin began to go
  for (int frame = 0; frame < 60 * 30 && Count("LevelCompleted") == 0; ++frame) {
    engine_.Frame();
    for (size_t i = 0; i < coins.size(); ++i) {
      if (touched[i] < 0 && coins[i]->GetTransform().LocalScale().x < 0.99f) touched[i] = engine_.RealTime();
      if (touched[i] >= 0 && coins[i]->ActiveSelf()) {
        EXPECT_LT(engine_.RealTime() - touched[i], 0.25) << "a picked coin still shows over the car";
      }
    }
  }
  engine_.RemoveSubsystem(&bot);
  EXPECT_TRUE(std::all_of(touched.begin(), touched.end(), [](double t) { return t >= 0; }))
      << "the cars across take every coin";
}

TEST_F(FirstLevel, ThePlusOneOverACrossingCarStaysUnderTheHud) {
  // The bar hangs from the top edge, its pivot in its middle.
  const RectTransform* bar = RectTransform::Of(*engine_.Find("ScoreBar"));
  ASSERT_EQ(bar->anchorMin.y, 1.0f);
  const float barBottom = (-bar->anchoredPosition.y + bar->sizeDelta.y * 0.5f) / 1920.0f;
  content::Autoplay bot(1, nullptr);
  engine_.AddSubsystem(&bot);
  float highest = 1;
  int shown = 0;
  for (int frame = 0; frame < 60 * 30 && Count("LevelCompleted") == 0; ++frame) {
    engine_.Frame();
    for (game::Car* car : InPlay<game::Car>())
      if (GameObject* label = car->textPlusEffect.Get(); label && label->GetTransform().LossyScale().x > 0.2f) {
        ++shown;
        highest = std::min(highest, ShareFromTop(*Camera::Main(), label->GetTransform().Position()));
      }
  }
  engine_.RemoveSubsystem(&bot);
  ASSERT_EQ(Count("LevelCompleted"), 1u);
  ASSERT_GT(shown, 0);
  EXPECT_GT(highest, barBottom) << "the score bar ends " << barBottom << " down the screen";
}

// Cars that get across close behind each other each show their "+1", and the labels on the screen
// at the same time never cover each other, up under the score bar or on their way there.
TEST_F(FirstLevel, PlusOnesShownTogetherNeverOverlap) {
  content::Autoplay bot(1, nullptr);
  engine_.AddSubsystem(&bot);
  int together = 0, overlaps = 0;
  for (int frame = 0; frame < 60 * 30 && Count("LevelCompleted") == 0; ++frame) {
    engine_.Frame();
    const Camera& camera = *Camera::Main();
    const Transform& eye = camera.GetGameObject().GetTransform();
    const float up = std::tan(glm::radians(camera.fieldOfView) * 0.5f), across = up * 1080.0f / 1920.0f;
    struct Box {
      float x, y, w, h;
    };
    std::vector<Box> shown;
    for (game::Car* car : InPlay<game::Car>())
      if (GameObject* label = car->textPlusEffect.Get(); label && label->GetTransform().LossyScale().x > 0.2f) {
        const Vec3 d = label->GetTransform().Position() - eye.Position();
        const float ahead = glm::dot(d, eye.Forward()), size = label->GetComponent<WorldLabel>()->height * label->GetTransform().LossyScale().x;
        shown.push_back({glm::dot(d, eye.Right()) / (ahead * across), glm::dot(d, eye.Up()) / (ahead * up), size / (ahead * across),
                         size / (ahead * up)});
      }
    if (shown.size() > 1) ++together;
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const Box &a = shown[i], &b = shown[j];
        // A sliver of a frame's movement aside, their boxes stay apart.
        overlaps += std::abs(a.x - b.x) < (a.w + b.w) * 0.45f && std::abs(a.y - b.y) < (a.h + b.h) * 0.45f;
      }
  }
  engine_.RemoveSubsystem(&bot);
  ASSERT_EQ(Count("LevelCompleted"), 1u);
  ASSERT_GT(together, 0) << "two labels show at once";
  EXPECT_EQ(overlaps, 0) << "frames with two labels over each other";
}

class HundredthLevel : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 122); }
};

TEST_F(HundredthLevel, TheTitleAndTheCoinPanelKeepApart) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  RunSeconds(2);  // the coin panel has moved in
  EXPECT_EQ(engine_.Find("LevelText", true)->GetComponent<Text>()->text, "LEVEL 123");
  const auto title = UIFrame::Of(*engine_.Find("Title", true)).CanvasRect();
  const auto coins = UIFrame::Of(*engine_.Find("CoinPanel")).CanvasRect();
  const auto settings = UIFrame::Of(*engine_.Find("SettingsButton")).CanvasRect();
  auto apart = [](const RectTransform::Rect& a, const RectTransform::Rect& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
  };
  EXPECT_TRUE(apart(title, coins));
  EXPECT_TRUE(apart(title, settings));
  EXPECT_GE(title.width, 10 * 0.7f * engine_.Find("LevelText", true)->GetComponent<Text>()->fontSize)
      << "room for \"LEVEL 1000\" and more";
}

// ---- chapters -----------------------------------------------------------------------------------

struct ChapterCase {
  int level;             // 0-based
  const char* theme;     // the chapter's look
  const char* landmark;  // a piece of scenery only this chapter has
};

const ChapterCase kChapters[] = {{0, "town", "HouseLot"},   {10, "countryside", "Farm"}, {20, "coast", "Sea"},
                                 {30, "desert", "MesaLot"}, {40, "snow", "ChaletLot"},  {50, "city", "CityLot"}};

class Chapter : public GameFixture, public ::testing::WithParamInterface<ChapterCase> {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam().level); }
};

// A chapter's level looks like its chapter (a piece drawn again past the last file too),
// not like the piece's own chapter.
TEST_P(Chapter, HasItsOwnScenerySkyAndGround) {
  RunSeconds(0.5);
  EXPECT_NE(engine_.Find(GetParam().landmark), nullptr);
  for (const ChapterCase& other : kChapters)
    if (other.level != GetParam().level) {
      EXPECT_EQ(engine_.Find(other.landmark), nullptr) << other.landmark;
    }
  // The chapter's sky and ground, over whatever colours the spawner drew for the level.
  const content::ChapterPalette look = content::PaletteOf(GetParam().theme, Datas().IsNight);
  const Color sky = RenderSettings::Skybox()->GetColor("_SkyTint");
  EXPECT_EQ(glm::vec3(sky.r, sky.g, sky.b), glm::vec3(look.skyTop.r, look.skyTop.g, look.skyTop.b));
  const Color ground = content::LoadGameContent(engine_.ContentDir()).assets->look.ground->GetColor("_HeightFogColor");
  EXPECT_EQ(glm::vec3(ground.r, ground.g, ground.b), glm::vec3(look.ground.r, look.ground.g, look.ground.b));
  if (std::string(GetParam().theme) == "city") {
    EXPECT_TRUE(Datas().IsNight) << "the city is seen at night, headlights on";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTenLevels, Chapter, ::testing::ValuesIn(kChapters),
                         [](const auto& info) { return std::string(info.param.theme); });

TEST(ChapterLooks, LaterChaptersFollowTheMap) {
  // Level 71 onwards sits at the map's mountain stop, level 91 at its city; past the map's last
  // stop the chapters come round again from the town.
  EXPECT_EQ(content::ChapterTheme(70), "snow");
  EXPECT_EQ(content::ChapterTheme(90), "city");
  EXPECT_EQ(content::ChapterTheme(100), "town");
  EXPECT_EQ(content::ChapterTheme(-1), "town");
}

// Night pieces keep their grass green, not the navy of the sky.
class NightLevel : public GameFixture {
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", 6); }
};

TEST_F(NightLevel, GrassStaysDarkGreen) {
  RunSeconds(0.5);
  ASSERT_TRUE(Datas().IsNight);
  const Color grass = content::LoadGameContent(engine_.ContentDir()).assets->look.ground->GetColor("_HeightFogColor");
  EXPECT_GT(grass.g, grass.b);
  EXPECT_GT(grass.g, grass.r);
}

// ---- pacing ---------------------------------------------------------------------------------------

// The bot plays thirty levels twice on one seed, in two processes at once: the same table both
// times, and at least 25 of the 30 plays won.
TEST(PacedLevels, TheBotWinsMostOfTheFirstThirtyTheSameWayEveryTime) {
  namespace fs = std::filesystem;
  const store_test::TempDir scratch;  // removed however the test ends, a failed check included
  const fs::path& dir = scratch.Path();
  const std::string binary = JUNCTION_BINARY_DIR "/app/junction";
  auto run = [&](const std::string& name) {
    return "'" + binary + "' --headless --autoplay --levels 30 --seed 1 --data-dir '" + (dir / name).string() + "' >'" +
           (dir / (name + ".txt")).string() + "' 2>/dev/null";
  };
  ASSERT_EQ(std::system(("(" + run("a") + ") & (" + run("b") + ") & wait").c_str()), 0);
  auto table = [&](const std::string& name) {
    std::ifstream in(dir / (name + ".txt"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) rows.push_back(line);
    return rows;
  };
  const std::vector<std::string> a = table("a"), b = table("b");
  ASSERT_EQ(a.size(), 30u);
  EXPECT_EQ(a, b);
  int won = 0;
  for (const std::string& row : a) won += row.find("completed") != std::string::npos;
  EXPECT_GE(won, 25);
}

}  // namespace

// ---- the computer light's warning, and the walkers' streets ----------------------------------------

namespace fair {

// A level played from its start, on a given seed.
struct SeededLevel {
  int level;  // 1-based title number
  uint64_t seed;
};

class SeededLevelFixture : public GameFixture, public ::testing::WithParamInterface<SeededLevel> {
 public:
  SeededLevelFixture() : GameFixture(GetParam().seed) {}
  void BeforeBoot() override { PlayerPrefs::SetInt("Level", GetParam().level - 1); }

  // One play by the bot in `style`: whether it won.
  bool PlayOnce(content::Autoplay::Style style) {
    content::Autoplay bot(1, nullptr, style);
    engine_.AddSubsystem(&bot);
    for (int frame = 0; frame < 60 * 200 && !bot.Done(); ++frame) engine_.Frame();
    engine_.RemoveSubsystem(&bot);
    EXPECT_TRUE(bot.Done()) << "the play ended";
    return !bot.Attempts().empty() && bot.Attempts().front().completed;
  }
};

// Sent whenever the bold style judges the junction clear, a car is caught out; the careful
// style, going on the computer light's red and stopping at its amber, gets every car across.
using CarefulStyle = SeededLevelFixture;
TEST_P(CarefulStyle, WinsALevelTheBoldStyleFails) {
  EXPECT_TRUE(PlayOnce(content::Autoplay::Style::Careful));
}
using BoldStyle = SeededLevelFixture;
TEST_P(BoldStyle, FailsTheSameLevel) {
  EXPECT_FALSE(PlayOnce(content::Autoplay::Style::Bold));
}
const SeededLevel kBoldFails[] = {{94, 19}, {96, 23}};
INSTANTIATE_TEST_SUITE_P(Levels, CarefulStyle, ::testing::ValuesIn(kBoldFails));
INSTANTIATE_TEST_SUITE_P(Levels, BoldStyle, ::testing::ValuesIn(kBoldFails));

// On every shipped level with walkers, the streets of walkers and the own lane's crossings alike
// (and on level 14), no computer car ever stands inside the crossing, on any of three seeds: every
// one that stands waits at or before its stop line, for its light or behind another. One held
// behind a walker under its own red light would stand in the own cars' way.
std::vector<SeededLevel> LevelsWithWalkers() {
  const auto pieces = content::LoadLevelPieces(std::filesystem::path(JUNCTION_CONTENT_DIR) / "levels");
  std::vector<SeededLevel> plays;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const auto& kinds = pieces[i].enemyKinds;
    const int level = static_cast<int>(i) + 1;
    if (std::find(kinds.begin(), kinds.end(), "stickman") != kinds.end() || !pieces[i].pedestrians.empty() || level == 14)
      for (uint64_t seed : {1, 2, 3}) plays.push_back({level, seed});
  }
  return plays;
}
using WalkerLevel = SeededLevelFixture;
TEST_P(WalkerLevel, NoComputerCarStandsInsideTheCrossing) {
  RunSeconds(0.5);
  Tap("UI_TapToPlay");
  int standing = 0;
  for (int frame = 0; frame < 60 * 45; ++frame) {
    engine_.Frame();
    for (game::CarEnemy* enemy : InPlay<game::CarEnemy>()) {
      const SplineFollower* follower = enemy->follow.Get();
      if (!follower || follower->follow) continue;
      ++standing;
      const float x = enemy->GetTransform().Position().x;
      ASSERT_GT(std::abs(x), content::Junction::kEnemyStopX - 1.5f)
          << "a computer car stands inside the crossing at x " << x << ", " << frame / 60.0 << " s into play";
    }
  }
  EXPECT_GT(standing, 0) << "some waited at their lines";
}
INSTANTIATE_TEST_SUITE_P(ShippedLevels, WalkerLevel, ::testing::ValuesIn(LevelsWithWalkers()),
                         [](const ::testing::TestParamInfo<SeededLevel>& info) {
                           return "level_" + std::to_string(info.param.level) + "_seed_" + std::to_string(info.param.seed);
                         });

}  // namespace fair
