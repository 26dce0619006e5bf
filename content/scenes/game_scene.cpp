#include "content/scenes/game_scene.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "content/builders/car_picture.h"
#include "content/builders/main_menu.h"
#include "content/builders/tutorial_hint.h"
#include "content/builders/ui_kit.h"
#include "game/camera_sound/AudioManager.h"
#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelData.h"
#include "game/flow/LevelSpawner.h"
#include "game/screens/NewCarUI.h"
#include "game/screens/UICompleted.h"
#include "game/screens/UIFail.h"
#include "game/screens/UIMainMenu.h"
#include "game/screens/UIManager.h"
#include "game/screens/UIPlayMenu.h"
#include "game/services/AnalyticsGA.h"
#include "game/services/GAnalitickManager.h"
#include "game/services/InitializeAdvertySDK.h"
#include "game/traffic/PlayerControllerManager.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace content {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Ref;
using engine::RectTransform;
using engine::Text;
using engine::Vec2;

namespace {

// Turns the new-car panel's glow slowly while it shows.
class TurningGlow : public engine::Component {
 public:
  float degreesPerSecond = 30;
  void Update() override {
    engine::Transform& t = GetTransform();
    t.SetLocalRotation(t.LocalRotation() * engine::math::AngleAxis(-degreesPerSecond * engine::Time::DeltaTime(), {0, 0, 1}));
  }
};

// Paper confetti raining over the screen in front of the panel it belongs to, once each time the
// panel shows. Its pieces follow a fixed pattern of their own, so the level's random numbers are
// left alone.
class ConfettiRain : public engine::Component {
 public:
  std::vector<Ref<engine::RectTransform>> pieces;
  static constexpr float kFor = 3.2f;  // seconds of rain

  void OnEnable() override {
    since_ = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (auto* p = pieces[i].Get()) {
        p->GetGameObject().SetActive(true);
        Place(*p, i, 0);
      }
  }
  void Update() override {
    since_ += engine::Time::DeltaTime();
    for (size_t i = 0; i < pieces.size(); ++i)
      if (auto* p = pieces[i].Get()) {
        if (since_ > kFor + Spread(i, 3) * 0.8f) {
          if (p->GetGameObject().ActiveSelf()) p->GetGameObject().SetActive(false);
          continue;
        }
        Place(*p, i, since_);
      }
  }

 private:
  // A number in [0, 1) that belongs to piece i.
  static float Spread(size_t i, int salt) {
    const float v = std::sin(static_cast<float>(i * 12.9898 + salt * 78.233)) * 43758.547f;
    return v - std::floor(v);
  }
  static void Place(engine::RectTransform& p, size_t i, float t) {
    const float x = (Spread(i, 1) - 0.5f) * 1100.0f + std::sin(t * (1.5f + Spread(i, 4) * 2) + Spread(i, 5) * 6.28f) * 60.0f;
    const float y = 1050.0f + Spread(i, 2) * 500.0f - t * (380.0f + Spread(i, 6) * 260.0f);
    p.anchoredPosition = {x, y};
    p.GetTransform().SetLocalRotation(
        engine::math::AngleAxis((Spread(i, 7) * 360.0f) + t * (160.0f + Spread(i, 8) * 300.0f), {0, 0, 1}));
  }
  float since_ = 0;
};

}  // namespace

const GameContent& LoadGameContent(const std::filesystem::path& contentDir) {
  // An asynchronous scene load prepares the content on a worker thread.
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  static std::map<std::filesystem::path, GameContent> cache;
  auto it = cache.find(contentDir);
  if (it != cache.end()) return it->second;
  GameContent content;
  content.pieces = LoadLevelPieces(contentDir / "levels");
  content.assets = MakeGameAssets(LoadCarCatalogue(contentDir / "cars.json"));
  content.formerCarOrders = LoadFormerCarOrders(contentDir / "car_orders.json");
  for (size_t i = 0; i < content.pieces.size(); ++i)
    content.chunks.push_back(MakeLevelPieceTemplate(content.pieces[i], static_cast<int>(i), content.assets));
  return cache.emplace(contentDir, std::move(content)).first->second;
}

namespace {

// What the scene's later steps wire up: the camera and the bin for spent level pieces, and the
// screens' parts the game state, the sound and the level flow hold.
struct GameWorld {
  engine::Camera* camera = nullptr;
  GameObject* garbage = nullptr;
};

struct GameScreens {
  GameObject* canvas = nullptr;
  GameObject* coinGoPos = nullptr;
  GameObject* coinStartPos = nullptr;
  GameObject* coinPanel = nullptr;
  Text* coinText = nullptr;
  Text* levelText = nullptr;
  GameObject* tapToPlay = nullptr;
  Button* tapButton = nullptr;
  GameObject* tutorial = nullptr;
  GameObject* fail = nullptr;
  Button* retry = nullptr;
  GameObject* nextCar = nullptr;
  game::NewCarUI* newCar = nullptr;
  GameObject* completed = nullptr;
  Text* winText = nullptr;
  Button* next = nullptr;
  Button* settingsButton = nullptr;
  GameObject* settingPanel = nullptr;
  Button* soundButton = nullptr;
};

// The bus, analytics, the camera with its confetti, and the bin for spent level pieces.
GameWorld BuildWorld(engine::Scene& scene) {
  // Coins dropped in a pile by a waiting coin car have nothing to say to each other.
  const int coinLayer = engine::LayerMask::NameToLayer("Coin");
  engine::Physics::IgnoreLayerCollision(coinLayer, coinLayer);

  // The bus first, so that every component finds it when it is enabled.
  scene.CreateObject("EventManager")->AddComponent<game::EventManager>();

  // Analytics before the game state: on LevelCompleted it reports the level before LevelData
  // advances it, so a level's complete event carries the number of its start event.
  GameObject* analytics = scene.CreateObject("Analytics");
  analytics->AddComponent<game::AnalyticsGA>();
  analytics->AddComponent<game::GAnalitickManager>();

  GameObject* cameraObject = scene.CreateObject("Main Camera");
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->fieldOfView = 62;  // portrait: wide enough to show both lights
  camera->keepWidthDownToAspect = 1080.0f / 1920.0f;  // a taller phone sees both lights whole too
  auto* cameraController = cameraObject->AddComponent<game::PlayerCameraController>();
  cameraObject->GetTransform().SetPosition({0, 15, -28});
  GameObject* confetti = engine::CreateObject("Confetti", &cameraObject->GetTransform());
  confetti->GetTransform().SetLocalPosition({0, 2, 12});
  auto* confettiFx = confetti->AddComponent<engine::ParticleSystem>();
  confettiFx->kind = engine::ParticleSystem::Kind::Confetti;
  confettiFx->duration = 3;
  confetti->SetActive(false);
  cameraController->confetti = Ref<GameObject>(confetti);

  GameObject* garbage = scene.CreateObject("Garbage");
  return {camera, garbage};
}

// ---- screens -------------------------------------------------------------------------------

void BuildHud(GameObject* canvas, GameScreens& screens) {
  // The play area takes every tap that no button above it takes, and switches the light.
  GameObject* playArea = FullScreen(*canvas, "PlayArea");
  AddImage(*playArea, "", Color{1, 1, 1, 0});
  playArea->AddComponent<Button>()->onClick.AddListener([] {
    if (auto* light = game::PlayerControllerManager::Instance()) light->TraffickLightChanged();
  });

  GameObject* hud = FullScreen(*canvas, "Hud");
  // The coin display rests at CoinGoPos while a level is on and waits off screen at CoinStartPos.
  GameObject* coinGoPos = UIObject(*hud, "CoinGoPos", {1, 1}, {1, 1}, {-190, -110}, {300, 110});
  GameObject* coinStartPos = UIObject(*hud, "CoinStartPos", {1, 1}, {1, 1}, {190, -110}, {300, 110});
  GameObject* coinPanel = UIObject(*hud, "CoinPanel", {1, 1}, {1, 1}, {190, -110}, {300, 110});
  AddImage(*coinPanel, "RoundedPanel", {0, 0, 0, 0.35f}, false);
  AddImage(*Centered(*coinPanel, "CoinIcon", {-95, 0}, {80, 80}), "Coin", Color::White(), false);
  Text* coinText = AddText(*coinPanel, "CoinText", "0", 64, {40, 0}, {180, 100});
  // The level title has a row of its own under the settings button and the coin panel, so a
  // title of any length never runs into the coins.
  Text* levelText = AddText(*UIObject(*hud, "Title", {0.5f, 1}, {0.5f, 1}, {0, -245}, {640, 110}), "LevelText", "LEVEL 1", 80,
                            {0, 0}, {640, 110});
  GameObject* scoreBar = UIObject(*hud, "ScoreBar", {0.5f, 1}, {0.5f, 1}, {0, -365}, {300, 100});
  AddImage(*scoreBar, "RoundedPanel", {0.1f, 0.6f, 0.95f, 0.9f}, false);
  AddText(*scoreBar, "ScoreText", "0/0", 64, {0, 0}, {300, 100});
  scoreBar->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  screens.coinGoPos = coinGoPos;
  screens.coinStartPos = coinStartPos;
  screens.coinPanel = coinPanel;
  screens.coinText = coinText;
  screens.levelText = levelText;
}

void BuildTapToPlay(engine::Scene& scene, GameObject* canvas, GameScreens& screens) {
  GameObject* tapToPlay = FullScreen(*canvas, "UI_TapToPlay");
  AddImage(*tapToPlay, "", Color{1, 1, 1, 0});  // clear: the whole screen takes the tap, the level stays in view
  auto* tapButton = tapToPlay->AddComponent<Button>();
  // The prompt stands high on the right, under the title: right of the computer light, above the
  // player's light and far from the own cars queueing at the bottom.
  AddText(*tapToPlay, "TapLabel", "TAP TO PLAY", 100, {160, 575}, {660, 130});
  // The score bar stays hidden until the first crossing, so the prompt says the level's goal.
  Text* goalText = AddText(*tapToPlay, "GoalText", "", 64, {160, 435}, {660, 100}, {1.0f, 0.9f, 0.35f, 1});

  GameObject* tutorial = Centered(*canvas, "tutorialImage", {0, -560}, {760, 150});
  AddImage(*tutorial, "RoundedPanel", {0, 0, 0, 0.45f}, false);
  AddText(*tutorial, "TutorialText", "Tap to switch your light!", 56, {0, 0}, {740, 140});
  tutorial->SetActive(false);
  // On the first levels a guide at the top, clear of the junction, says when to tap.
  GameObject* timingHint = UIObject(*canvas, "timingHint", {0.5f, 1}, {0.5f, 1}, {0, -250}, {640, 130});
  AddImage(*timingHint, "RoundedPanel", {0.1f, 0.45f, 0.2f, 0.85f}, false);
  Text* timingText = AddText(*timingHint, "timingText", "", 72, {0, 0}, {620, 120});
  timingHint->SetActive(false);
  auto* hint = scene.CreateObject("TutorialHint")->AddComponent<TutorialHint>();
  hint->goalText = Ref<Text>(goalText);
  hint->timingHint = Ref<GameObject>(timingHint);
  hint->timingText = Ref<Text>(timingText);
  hint->tutorialImage = Ref<GameObject>(tutorial);
  GameObject* ambulanceHint = UIObject(*canvas, "ambulanceHint", {0.5f, 1}, {0.5f, 1}, {0, -250}, {640, 130});
  AddImage(*ambulanceHint, "RoundedPanel", {0.85f, 0.15f, 0.15f, 0.9f}, false);
  AddText(*ambulanceHint, "ambulanceText", "Let it through!", 72, {0, 0}, {620, 120});
  ambulanceHint->SetActive(false);
  hint->ambulanceHint = Ref<GameObject>(ambulanceHint);
  screens.tapToPlay = tapToPlay;
  screens.tapButton = tapButton;
  screens.tutorial = tutorial;
}

void BuildFailScreen(GameObject* canvas, GameScreens& screens) {
  // The fail screen is about a second chance: a big sad face, the advert offer to skip the level
  // inside its emptying countdown ring, and RETRY growing in under it after a second.
  GameObject* fail = FullScreen(*canvas, "UI_Fail");
  AddImage(*fail, "", Color{0.05f, 0.05f, 0.1f, 0.6f});
  fail->AddComponent<engine::ModalPanel>();  // the level under the screen takes no taps
  GameObject* emoji = Centered(*fail, "emoji", {0, 560}, {300, 300});
  AddImage(*emoji, "SadFace", Color::White(), false);
  AddText(*fail, "FailTitle", "CRASH!", 130, {0, 300}, {900, 200}, {1, 0.35f, 0.3f, 1});
  // The offer takes the tap over the whole ring; its round face tints when pressed.
  GameObject* offer = Centered(*fail, "rewardButton", {0, -40}, {360, 360});
  AddImage(*offer, "", Color{1, 1, 1, 0});
  auto* reward = offer->AddComponent<Button>();
  // The ring behind the offer empties clockwise from the top as the offer runs out.
  Image* countdown = AddImage(*Centered(*offer, "countdownImage", {0, 0}, {360, 360}), "Disc", {1.0f, 0.82f, 0.2f, 1}, false);
  countdown->type = Image::Type::Filled;
  countdown->fillMethod = Image::FillMethod::Radial360;
  countdown->fillOrigin = 2;
  reward->targetGraphic = Ref<engine::Graphic>(AddImage(*Centered(*offer, "rewardFace", {0, 0}, {296, 296}), "AdOffer", Color::White(), false));
  AddText(reward->GetGameObject(), "rewardButtonLabel", "SKIP LEVEL", 60, {0, -240}, {600, 100}, {1.0f, 0.85f, 0.3f, 1});
  Button* retry = AddButton(*fail, "retryButton", "Retry", "RETRY", {0, -520}, {520, 180}, {1.0f, 0.55f, 0.15f, 1}, 45);
  auto* failScreen = fail->AddComponent<game::UIFail>();
  failScreen->retryButton = Ref<GameObject>(&retry->GetGameObject());
  failScreen->rewardButton = Ref<GameObject>(&reward->GetGameObject());
  failScreen->emoji = Ref<GameObject>(emoji);
  failScreen->countdownImage = Ref<Image>(countdown);
  Ref<game::UIFail> failRef(failScreen);
  reward->onClick.AddListener([failRef] {
    if (auto* f = failRef.Get()) f->WahtcAddAndLevelPassed();
  });
  fail->SetActive(false);
  screens.fail = fail;
  screens.retry = retry;
}

void BuildNewCarPanel(const GameContent& content, GameObject* canvas, GameScreens& screens) {
  // The new-car panel: the next car to win as a dark silhouette that fills with its colours from
  // the bottom up, a turning glow once it is full, CLAIM through an advert and a quiet "No thanks".
  GameObject* nextCar = Centered(*canvas, "UI_SliderNextCar", {0, 40}, {960, 980});
  // Opaque, as every panel that opens: the traffic goes on round it and is not drawn under it.
  AddImage(*nextCar, "RoundedPanel", {0.15f, 0.2f, 0.35f, 1}, false)->coversWorld = true;
  nextCar->AddComponent<engine::ModalPanel>();  // its choice is the only one: taps beside it are dropped
  AddText(*nextCar, "NextCarTitle", "NEW CAR", 96, {0, 380}, {800, 140});
  GameObject* glow = Centered(*nextCar, "Shine", {0, 90}, {820, 820});
  AddImage(*glow, "Shine", {1.0f, 0.9f, 0.45f, 0.9f}, false);
  glow->AddComponent<TurningGlow>();
  glow->SetActive(false);
  const Vec2 pictureSize{760, 380};
  Image* carClosed = Centered(*nextCar, "CarsCloseUI", {0, 90}, pictureSize)->AddComponent<Image>();
  carClosed->preserveAspect = true;
  carClosed->raycastTarget = false;
  carClosed->color = {0.1f, 0.11f, 0.16f, 1};  // the car's own picture, darkened to a silhouette
  Image* carOpen = Centered(*nextCar, "CarsOpenUI", {0, 90}, pictureSize)->AddComponent<Image>();
  carOpen->preserveAspect = true;
  carOpen->raycastTarget = false;
  carOpen->type = Image::Type::Filled;
  carOpen->fillMethod = Image::FillMethod::Vertical;
  carOpen->fillOrigin = 0;  // from the bottom up
  carOpen->fillAmount = 0;
  // The progress in plain words under the picture: four quarters of a bar and the percentage.
  GameObject* progressBar = Centered(*nextCar, "ProgressBarBack", {-80, -125}, {560, 54});
  AddImage(*progressBar, "RoundedPanel", {0.05f, 0.07f, 0.12f, 0.9f}, false);
  Image* progressFill = AddImage(*Centered(*progressBar, "ProgressBar", {0, 0}, {544, 40}), "RoundedPanel",
                                 {1.0f, 0.8f, 0.2f, 1}, false);
  progressFill->type = Image::Type::Filled;
  progressFill->fillMethod = Image::FillMethod::Horizontal;
  progressFill->fillOrigin = 0;
  progressFill->fillAmount = 0;
  for (int quarter = 1; quarter < 4; ++quarter)
    AddImage(*Centered(*progressBar, "ProgressQuarter" + std::to_string(quarter), {-272.0f + 136.0f * quarter, 0}, {6, 54}),
             "", {0.05f, 0.07f, 0.12f, 1}, false);
  Text* progressText = AddText(*nextCar, "ProgressText", "0 %", 64, {300, -125}, {220, 90}, {1.0f, 0.85f, 0.3f, 1});
  Button* claim = AddButton(*nextCar, "ClaimButton", "RoundedPanel", "", {0, -250}, {560, 170}, {0.62f, 0.3f, 0.95f, 1});
  AddImage(*Centered(claim->GetGameObject(), "ClaimAdMark", {-170, 0}, {110, 110}), "AdMark", Color::White(), false);
  AddText(claim->GetGameObject(), "ClaimLabel", "CLAIM", 76, {50, 0}, {360, 150});
  claim->GetGameObject().GetTransform().SetLocalScale(engine::Vec3(0.0f));
  claim->GetGameObject().SetActive(false);
  GameObject* declineObject = Centered(*nextCar, "NoThanksButton", {0, -410}, {420, 110});
  AddImage(*declineObject, "", Color{1, 1, 1, 0});
  auto* decline = declineObject->AddComponent<Button>();
  decline->interactable = false;
  Text* declineText = AddText(*declineObject, "NoThanksText", "No thanks", 54, {0, 0}, {420, 110}, {1, 1, 1, 0});
  declineText->bold = false;
  auto* newCar = nextCar->AddComponent<game::NewCarUI>();
  newCar->CarsOpenUI = Ref<Image>(carOpen);
  newCar->CarsCloseUI = Ref<Image>(carClosed);
  // Step k offers car k + 1; each car's picture is drawn once and serves both states. The progress
  // offers the cars up to the last progress car: the coin cars after it are for the shop.
  const auto progressCars = static_cast<size_t>(ProgressCars(content.assets->cars));
  for (size_t car = 1; car <= progressCars; ++car) {
    auto picture = MakeCarPicture(content.assets->cars[car], pictureSize);
    newCar->CarOpenSprite.push_back(picture);
    newCar->CarClosesSprite.push_back(picture);
  }
  newCar->Shine = Ref<GameObject>(glow);
  newCar->ClaimButton = Ref<GameObject>(&claim->GetGameObject());
  newCar->NoThanksButton = Ref<Button>(decline);
  newCar->NoThanksText = Ref<Text>(declineText);
  newCar->ProgressBar = Ref<Image>(progressFill);
  newCar->ProgressText = Ref<Text>(progressText);
  // The win's confetti rains in front of the panel (the 3D confetti stays behind it).
  GameObject* rain = Centered(*nextCar, "PanelConfetti", {0, 0}, {10, 10});
  auto* confettiRain = rain->AddComponent<ConfettiRain>();
  const Color paper[] = {{1, 0.3f, 0.35f, 1}, {0.3f, 0.75f, 1, 1}, {1, 0.85f, 0.2f, 1}, {0.45f, 0.95f, 0.45f, 1}, {0.85f, 0.45f, 1, 1}};
  for (int i = 0; i < 48; ++i) {
    GameObject* piece = Centered(*rain, "ConfettiPiece" + std::to_string(i), {0, 2000}, {26, 44});
    AddImage(*piece, "", paper[i % 5], false);
    confettiRain->pieces.push_back(Ref<engine::RectTransform>(piece->GetComponent<engine::RectTransform>()));
  }
  Ref<game::NewCarUI> newCarRef(newCar);
  claim->onClick.AddListener([newCarRef] {
    if (auto* n = newCarRef.Get()) n->ClaimCar();
  });
  decline->onClick.AddListener([newCarRef] {
    if (auto* n = newCarRef.Get()) n->NoThanks();
  });
  nextCar->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  nextCar->SetActive(false);
  screens.nextCar = nextCar;
  screens.newCar = newCar;
}

void BuildCompletedScreen(GameObject* canvas, GameScreens& screens) {
  GameObject* completed = FullScreen(*canvas, "UI_Completed");
  AddImage(*completed, "", Color{0.05f, 0.1f, 0.05f, 0.45f});
  completed->AddComponent<engine::ModalPanel>();
  GameObject* shine = Centered(*completed, "shineEffect", {0, 340}, {860, 860});
  AddImage(*shine, "Shine", {1.0f, 0.95f, 0.6f, 0.4f}, false);
  AddText(*completed, "CompletedTitle", "COMPLETED!", 120, {0, 420}, {1000, 200}, {0.45f, 1, 0.45f, 1});
  Text* winText = AddText(*completed, "LevelWinText", "LEVEL 1", 80, {0, 250}, {800, 120});
  // NEXT stands below where CLAIM and "No thanks" of the new-car panel were, so the tap that
  // closed that panel never lands on it.
  Button* next = AddButton(*completed, "NextButton", "Next", "NEXT", {0, -640}, {520, 180}, {0.25f, 0.8f, 0.35f, 1}, -45);
  // The reward: what the level earned, and the counter it flies into, counting up to the total.
  GameObject* levelCoins = Centered(*completed, "LevelCoins", {0, 90}, {420, 120});
  GameObject* levelCoinIcon = Centered(*levelCoins, "LevelCoinIcon", {-110, 0}, {110, 110});
  AddImage(*levelCoinIcon, "Coin", Color::White(), false);
  Text* levelCoinText = AddText(*levelCoins, "LevelCoinText", "+0", 96, {60, 0}, {260, 120}, {1.0f, 0.86f, 0.25f, 1});
  GameObject* coinCounter = Centered(*completed, "CoinCounter", {0, -130}, {440, 140});
  AddImage(*coinCounter, "RoundedPanel", {0, 0, 0, 0.45f}, false);
  GameObject* counterIcon = Centered(*coinCounter, "CoinCounterIcon", {-140, 0}, {100, 100});
  AddImage(*counterIcon, "Coin", Color::White(), false);
  Text* coinTotal = AddText(*coinCounter, "CompletedCoinTotal", "0", 80, {50, 0}, {300, 120});
  auto* completedScreen = completed->AddComponent<game::UICompleted>();
  completedScreen->shineEffect = Ref<GameObject>(shine);
  completedScreen->LevelCoinText = Ref<Text>(levelCoinText);
  completedScreen->CoinTotalText = Ref<Text>(coinTotal);
  completedScreen->CoinFrom = Ref<engine::Transform>(&levelCoinIcon->GetTransform());
  completedScreen->CoinTo = Ref<engine::Transform>(&counterIcon->GetTransform());
  for (int i = 0; i < 6; ++i) {
    GameObject* flying = Centered(*completed, "FlyingCoin" + std::to_string(i), {0, 0}, {100, 100});
    AddImage(*flying, "Coin", Color::White(), false);
    flying->SetActive(false);
    completedScreen->flyingCoins.push_back(Ref<GameObject>(flying));
  }
  completed->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  completed->SetActive(false);
  screens.completed = completed;
  screens.winText = winText;
  screens.next = next;
}

void BuildSoundMenu(GameObject* canvas, GameScreens& screens) {
  // The sound drop-down stays within reach over every screen, the tap-to-play prompt included. It
  // wears a speaker, so it never reads as a second settings button beside the menu's gear.
  GameObject* playMenuButtons = FullScreen(*canvas, "PlayMenuButtons");
  Button* settingsButton = AddButton(*playMenuButtons, "SettingsButton", "SoundOn", "", {0, 0}, {150, 150}, Color::White());
  auto* settingsRect = settingsButton->GetGameObject().GetComponent<RectTransform>();
  settingsRect->anchorMin = settingsRect->anchorMax = {0, 1};
  settingsRect->anchoredPosition = {110, -110};
  // Opened and closed by scale only.
  GameObject* settingPanel = UIObject(*playMenuButtons, "settingPanel", {0, 1}, {0, 1}, {110, -290}, {170, 190});
  AddImage(*settingPanel, "RoundedPanel", {0, 0, 0, 0.4f}, false);
  Button* soundButton = AddButton(*settingPanel, "SoundButton", "SoundOn", "", {0, 0}, {150, 150}, Color::White());
  settingPanel->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  screens.settingsButton = settingsButton;
  screens.settingPanel = settingPanel;
  screens.soundButton = soundButton;
}

GameScreens BuildScreens(engine::Scene& scene, const GameContent& content) {
  GameScreens screens;
  GameObject* canvas = scene.CreateObject("GameCanvas");
  canvas->AddComponent<engine::Canvas>();
  screens.canvas = canvas;
  BuildHud(canvas, screens);
  BuildTapToPlay(scene, canvas, screens);
  BuildFailScreen(canvas, screens);
  BuildNewCarPanel(content, canvas, screens);
  BuildCompletedScreen(canvas, screens);
  BuildSoundMenu(canvas, screens);
  return screens;
}

// ---- game state and level flow ---------------------------------------------------------------

game::GameManager* BuildGameState(engine::Scene& scene, const GameContent& content, const GameWorld& world,
                                  const GameScreens& screens) {
  GameObject* garbage = world.garbage;
  game::NewCarUI* newCar = screens.newCar;
  Text* levelText = screens.levelText;
  Text* winText = screens.winText;
  Text* coinText = screens.coinText;
  GameObject* state = scene.CreateObject("GameManager");
  auto* data = state->AddComponent<game::LevelData>();
  data->LevelSize = static_cast<int>(content.chunks.size());
  for (const CarEntry& car : content.assets->cars) data->carKeys.push_back(car.key);
  data->newCarSteps = static_cast<int>(newCar->CarOpenSprite.size());
  // The wait between computer waves before the first tap to play hands over a piece's own.
  data->EnemySpawnIntervalDown = 2.5f;
  data->EnemySpawnIntervalUp = 4.5f;
  data->LevelText = Ref<Text>(levelText);
  data->LevelWinText = Ref<Text>(winText);
  data->CoinText = Ref<Text>(coinText);
  auto* gm = state->AddComponent<game::GameManager>();
  gm->datas = Ref<game::LevelData>(data);
  gm->Garbage = Ref<engine::Transform>(&garbage->GetTransform());
  return gm;
}

void BuildSound(engine::Scene& scene) {
  // Sound after the game state and before the level builder: the stored setting is applied
  // when it starts, before the builder's first level preparation asks for the music.
  GameObject* audioObject = scene.CreateObject("AudioManager");
  auto* audio = audioObject->AddComponent<game::AudioManager>();
  const engine::GameClips& clips = engine::GameClips::Get();
  auto source = [audioObject](const std::string& name, std::shared_ptr<engine::AudioClip> clip, bool loop, float volume) {
    auto* s = engine::CreateObject(name, &audioObject->GetTransform())->AddComponent<engine::AudioSource>();
    s->clip = std::move(clip);
    s->loop = loop;
    s->volume = volume;
    return Ref<engine::AudioSource>(s);
  };
  audio->mainMusic = source("MainMusic", clips.music, true, 0.45f);
  audio->transitionLight = source("TransitionLight", clips.click, false, 0.8f);
  audio->lightDetected = source("LightDetected", clips.ding, false, 0.7f);
  audio->crash = source("Crash", clips.crash, false, 1.0f);
  audio->fail = source("Fail", clips.failSting, false, 0.8f);
  audio->win = source("Win", clips.winJingle, false, 0.8f);
}

game::UIPlayMenu* BuildPlayMenu(engine::Scene& scene, const GameScreens& screens) {
  GameObject* coinGoPos = screens.coinGoPos;
  GameObject* coinStartPos = screens.coinStartPos;
  GameObject* coinPanel = screens.coinPanel;
  GameObject* settingPanel = screens.settingPanel;
  Button* settingsButton = screens.settingsButton;
  Button* soundButton = screens.soundButton;
  // The play screen starts after the sound, so it shows the stored setting.
  auto* playMenu = scene.CreateObject("UIPlayMenu")->AddComponent<game::UIPlayMenu>();
  playMenu->CoinGoTransform = Ref<engine::Transform>(&coinGoPos->GetTransform());
  playMenu->CoinStartPos = Ref<engine::Transform>(&coinStartPos->GetTransform());
  playMenu->CoinObject = Ref<GameObject>(coinPanel);
  playMenu->settingPanel = Ref<GameObject>(settingPanel);
  playMenu->soundOnOff = {std::make_shared<engine::Sprite>(engine::Sprite{"SoundOn", {128, 128}}),
                          std::make_shared<engine::Sprite>(engine::Sprite{"SoundOff", {128, 128}})};
  playMenu->soundImage = Ref<Image>(soundButton->GetGameObject().GetComponent<Image>());
  Ref<game::UIPlayMenu> playMenuRef(playMenu);
  settingsButton->onClick.AddListener([playMenuRef] {
    if (auto* m = playMenuRef.Get()) m->SettingButton();
  });
  soundButton->onClick.AddListener([playMenuRef] {
    if (auto* m = playMenuRef.Get()) m->Sound();
  });
  return playMenu;
}

// The level builder, the screens' manager and the taps that go to it, and the ad placements.
void BuildLevelFlow(engine::Scene& scene, const GameContent& content, const GameWorld& world,
                    const GameScreens& screens) {
  GameObject* garbage = world.garbage;
  engine::Camera* camera = world.camera;
  GameObject* fail = screens.fail;
  GameObject* completed = screens.completed;
  GameObject* tapToPlay = screens.tapToPlay;
  GameObject* tutorial = screens.tutorial;
  GameObject* nextCar = screens.nextCar;
  game::NewCarUI* newCar = screens.newCar;
  Button* tapButton = screens.tapButton;
  Button* retry = screens.retry;
  Button* next = screens.next;
  auto* spawner = scene.CreateObject("LevelSpawner")->AddComponent<game::LevelSpawner>();
  spawner->Garbage = Ref<engine::Transform>(&garbage->GetTransform());
  spawner->LevelChunks = content.chunks;
  spawner->matGround = content.assets->look.ground;
  spawner->Skybox = content.assets->look.skies;
  spawner->groundColor = content.assets->look.groundColors;

  auto* ui = scene.CreateObject("UIManager")->AddComponent<game::UIManager>();
  ui->UI_Fail = Ref<GameObject>(fail);
  ui->UI_Completed = Ref<GameObject>(completed);
  ui->UI_TapToPlay = Ref<GameObject>(tapToPlay);
  ui->tutorialImage = Ref<GameObject>(tutorial);
  ui->UI_SliderNextCar = Ref<GameObject>(nextCar);
  newCar->UImanager = Ref<game::UIManager>(ui);

  Ref<game::UIManager> uiRef(ui);
  tapButton->onClick.AddListener([uiRef] {
    if (auto* m = uiRef.Get()) m->Tap_To_Play();
  });
  retry->onClick.AddListener([uiRef] {
    if (auto* m = uiRef.Get()) m->RETRY_LEVEL();
  });
  next->onClick.AddListener([uiRef] {
    if (auto* m = uiRef.Get()) m->NEXT_LEVEL();
  });

  // The in-game ad placements are seen through the game camera.
  scene.CreateObject("AdPlacements")->AddComponent<game::InitializeAdvertySDK>()->GameCamera = Ref<engine::Camera>(camera);
}

}  // namespace

void BuildGameScene(engine::Scene& scene) {
  const GameContent& content = LoadGameContent(engine::Engine::Current().ContentDir());
  const GameWorld world = BuildWorld(scene);
  const GameScreens screens = BuildScreens(scene, content);
  game::GameManager* gm = BuildGameState(scene, content, world, screens);
  BuildSound(scene);
  game::UIPlayMenu* playMenu = BuildPlayMenu(scene, screens);

  // The menu, the shop and the car catalogue they share with the new-car panel, over every screen.
  BuildMainMenu(scene, *screens.canvas, *content.assets, *gm, *playMenu);

  BuildLevelFlow(scene, content, world, screens);
}

}  // namespace content
