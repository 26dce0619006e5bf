/*
 * Loads the game's content and builds the whole play scene from it in code. LoadGameContent reads
 * the level pieces and the cars once per folder and keeps the result; BuildGameScene takes that
 * result and creates the event bus, analytics, camera, screens, game state, sound, level spawner
 * and screen manager. The order of creation matters, because components look for each other or for
 * stored settings when they are enabled or started. The screens are made before the managers,
 * which are then given references to them, and the button listeners are added once the component
 * they call exists.
 */
#include "content/game_scene.h"

#include <map>
#include <mutex>

#include "content/next_car_picture.h"
#include "game/camera_sound/AudioManager.h"
#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelData.h"
#include "game/flow/LevelSpawner.h"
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

// The base of the helpers below: it creates a child of the parent and places it by anchors given
// as fractions of the parent, with {0, 0} and {1, 1} as opposite corners.
GameObject* UIObject(GameObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 position, Vec2 size) {
  GameObject* go = engine::CreateObject(name, &parent.GetTransform());
  auto* rect = go->AddComponent<RectTransform>();
  rect->anchorMin = anchorMin;
  rect->anchorMax = anchorMax;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return go;
}

GameObject* Centered(GameObject& parent, const std::string& name, Vec2 position, Vec2 size) {
  return UIObject(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

GameObject* FullScreen(GameObject& parent, const std::string& name) {
  // With the anchors at opposite corners the object stretches with its parent, so position and
  // size are zero: they are offsets from that span.
  return UIObject(parent, name, {0, 0}, {1, 1}, {0, 0}, {0, 0});
}

Image* AddImage(GameObject& go, const std::string& sprite, Color color, bool raycast = true) {
  auto* image = go.AddComponent<Image>();
  image->sprite = std::make_shared<engine::Sprite>(engine::Sprite{sprite, {128, 128}});
  image->color = color;
  image->raycastTarget = raycast;
  return image;
}

Text* AddText(GameObject& parent, const std::string& name, const std::string& text, float size, Vec2 position, Vec2 box,
              Color color = Color::White()) {
  GameObject* go = Centered(parent, name, position, box);
  auto* t = go->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  return t;
}

Button* AddButton(GameObject& parent, const std::string& name, const std::string& sprite, const std::string& label,
                  Vec2 position, Vec2 size, Color color, float labelShift = 0) {
  GameObject* go = Centered(parent, name, position, size);
  Image* image = AddImage(*go, sprite, color);
  auto* button = go->AddComponent<Button>();
  button->targetGraphic = Ref<engine::Graphic>(image);
  // The font size follows the button's height, so the 180 high RETRY button gets 75.6. labelShift
  // moves the text sideways only; the settings and sound buttons pass no label and get no text
  // child.
  if (!label.empty()) AddText(*go, name + "Label", label, size.y * 0.42f, {labelShift, 0}, size);
  return button;
}

}  // namespace

const GameContent& LoadGameContent(const std::filesystem::path& contentDir) {
  // An asynchronous scene load prepares the content on a worker thread.
  static std::mutex mutex;
  // Held during the whole load, so a second caller waits and then finds the finished entry instead
  // of reading the files again.
  const std::lock_guard<std::mutex> lock(mutex);
  static std::map<std::filesystem::path, GameContent> cache;
  auto it = cache.find(contentDir);
  if (it != cache.end()) return it->second;
  // Filled in a local first. If a level or the car list is refused, the exception leaves the cache
  // without an entry and the next call tries again.
  GameContent content;
  content.pieces = LoadLevelPieces(contentDir / "levels");
  content.assets = MakeGameAssets(LoadCarCatalogue(contentDir / "cars.json"));
  // chunks[i] is made from pieces[i] and is told its index i, so both lists keep the same order.
  // The assets must be ready before this loop because each template is built with them.
  for (size_t i = 0; i < content.pieces.size(); ++i)
    content.chunks.push_back(MakeLevelPieceTemplate(content.pieces[i], static_cast<int>(i), content.assets));
  // The reference handed out stays valid as other folders are added, because a std::map does not
  // move its elements. Entries are not removed again.
  return cache.emplace(contentDir, std::move(content)).first->second;
}

void BuildGameScene(engine::Scene& scene) {
  // Comes before anything is created, so bad content throws while the scene is still untouched.
  const GameContent& content = LoadGameContent(engine::Engine::Current().ContentDir());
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
  auto* cameraController = cameraObject->AddComponent<game::PlayerCameraController>();
  cameraObject->GetTransform().SetPosition({0, 15, -28});
  // A child of the camera, so the burst stays 12 units ahead of it and 2 above wherever it moves.
  // It stays inactive here, and the camera controller gets the reference to it.
  GameObject* confetti = engine::CreateObject("Confetti", &cameraObject->GetTransform());
  confetti->GetTransform().SetLocalPosition({0, 2, 12});
  auto* confettiFx = confetti->AddComponent<engine::ParticleSystem>();
  confettiFx->kind = engine::ParticleSystem::Kind::Confetti;
  confettiFx->duration = 3;
  confetti->SetActive(false);
  cameraController->confetti = Ref<GameObject>(confetti);

  // One holder object shared by the game manager and the level spawner, both of which get its
  // transform below.
  GameObject* garbage = scene.CreateObject("Garbage");

  // ---- screens -------------------------------------------------------------------------------
  GameObject* canvas = scene.CreateObject("GameCanvas");
  canvas->AddComponent<engine::Canvas>();

  // The play area takes every tap that no button above it takes, and switches the light.
  GameObject* playArea = FullScreen(*canvas, "PlayArea");
  // The image is fully clear and there only to receive taps, so it must remain a raycast target.
  AddImage(*playArea, "", Color{1, 1, 1, 0});
  // The light controller is looked up at each tap rather than stored, so a tap while there is none
  // does nothing and a new level's controller needs no new listener.
  playArea->AddComponent<Button>()->onClick.AddListener([] {
    if (auto* light = game::PlayerControllerManager::Instance()) light->TraffickLightChanged();
  });

  GameObject* hud = FullScreen(*canvas, "Hud");
  // The coin display rests at CoinGoPos while a level is on and waits off screen at CoinStartPos.
  GameObject* coinGoPos = UIObject(*hud, "CoinGoPos", {1, 1}, {1, 1}, {-190, -110}, {300, 110});
  // Same height and size as CoinGoPos with x changed from -190 to 190, so the way between the two
  // is purely sideways, 380 units long. Both are bare markers without an image.
  GameObject* coinStartPos = UIObject(*hud, "CoinStartPos", {1, 1}, {1, 1}, {190, -110}, {300, 110});
  // Begins with the same anchors, position and size as CoinStartPos, so the display is off screen
  // at first. A change to one must be made to the other.
  GameObject* coinPanel = UIObject(*hud, "CoinPanel", {1, 1}, {1, 1}, {190, -110}, {300, 110});
  // Not a raycast target, so that the panel does not take taps meant for the play area beneath.
  AddImage(*coinPanel, "RoundedPanel", {0, 0, 0, 0.35f}, false);
  AddImage(*Centered(*coinPanel, "CoinIcon", {-95, 0}, {80, 80}), "Coin", Color::White(), false);
  Text* coinText = AddText(*coinPanel, "CoinText", "0", 64, {40, 0}, {180, 100});
  // AddText can only place from the centre of its parent, so the Title object carries the anchor
  // to the top edge and the text sits in its middle.
  Text* levelText = AddText(*UIObject(*hud, "Title", {0.5f, 1}, {0.5f, 1}, {0, -120}, {800, 120}), "LevelText", "LEVEL 1", 84,
                            {0, 0}, {800, 120});
  GameObject* scoreBar = UIObject(*hud, "ScoreBar", {0.5f, 1}, {0.5f, 1}, {0, -250}, {300, 100});
  AddImage(*scoreBar, "RoundedPanel", {0.1f, 0.6f, 0.95f, 0.9f}, false);
  AddText(*scoreBar, "ScoreText", "0/0", 64, {0, 0}, {300, 100});
  // Hidden by scale while the object itself stays active, so showing it means setting the scale,
  // not calling SetActive.
  scoreBar->GetTransform().SetLocalScale(engine::Vec3(0.0f));

  // A slim track under the score bar; it shows the values the scene gives it.
  GameObject* progress = UIObject(*hud, "LevelProgressSlider", {0.5f, 1}, {0.5f, 1}, {0, -322}, {420, 22});
  AddImage(*progress, "RoundedPanel", {1, 1, 1, 0.45f}, false);
  GameObject* progressFill = FullScreen(*progress, "LevelProgressFill");
  AddImage(*progressFill, "RoundedPanel", {1.0f, 0.8f, 0.2f, 1}, false);
  auto* progressSlider = progress->AddComponent<engine::Slider>();
  // The slider only displays; the player cannot drag it.
  progressSlider->interactable = false;
  progressSlider->fillRect = Ref<RectTransform>(progressFill->GetComponent<RectTransform>());


  // Lies above the play area, so while this screen is up the tap goes to its button and does not
  // switch the light. The button's listener is added at the end, when the UIManager exists.
  GameObject* tapToPlay = FullScreen(*canvas, "UI_TapToPlay");
  AddImage(*tapToPlay, "", Color{1, 1, 1, 0});  // clear: the whole screen takes the tap, the level stays in view
  auto* tapButton = tapToPlay->AddComponent<Button>();
  AddText(*tapToPlay, "TapLabel", "TAP TO PLAY", 110, {0, -420}, {1000, 160});

  GameObject* tutorial = Centered(*canvas, "tutorialImage", {0, -560}, {760, 150});
  AddImage(*tutorial, "RoundedPanel", {0, 0, 0, 0.45f}, false);
  AddText(*tutorial, "TutorialText", "Tap to switch your light!", 56, {0, 0}, {740, 140});
  // Starts inactive; the UIManager gets the reference below.
  tutorial->SetActive(false);

  GameObject* fail = FullScreen(*canvas, "UI_Fail");
  AddImage(*fail, "", Color{0.05f, 0.05f, 0.1f, 0.55f});
  AddText(*fail, "FailTitle", "CRASH!", 130, {0, 360}, {900, 200}, {1, 0.35f, 0.3f, 1});
  Button* retry = AddButton(*fail, "RetryButton", "Retry", "RETRY", {0, -250}, {520, 180}, {1.0f, 0.55f, 0.15f, 1}, 45);
  fail->SetActive(false);

  GameObject* nextCar = Centered(*canvas, "UI_SliderNextCar", {0, 0}, {900, 500});
  AddImage(*nextCar, "RoundedPanel", {0.15f, 0.2f, 0.35f, 0.9f}, false);
  AddText(*nextCar, "NextCarTitle", "NEW CAR", 90, {0, 140}, {800, 140});
  // Under the title, the car the player wins next, drawn from its model.
  const Vec2 pictureSize{700, 320};
  // The picture box and MakeCarPicture below use the same pictureSize, so a drawn picture has the
  // proportions of the box it appears in.
  auto* carImage = Centered(*nextCar, "NextCarImage", {0, -75}, pictureSize)->AddComponent<Image>();
  carImage->preserveAspect = true;
  carImage->raycastTarget = false;
  auto* nextCarPicture = nextCar->AddComponent<NextCarPicture>();
  nextCarPicture->cars = content.assets->cars;
  // One entry per car, in catalogue order, so a car's index also finds its picture. Cars that are
  // not unlocked by progress get a null entry, which keeps the indexes in step; skipping them
  // would shift the later pictures.
  for (const CarEntry& car : content.assets->cars)
    nextCarPicture->pictures.push_back(car.unlock == "progress" ? MakeCarPicture(car, pictureSize) : nullptr);
  nextCarPicture->picture = Ref<Image>(carImage);
  // Hidden twice, by zero scale and by being inactive, so whatever shows the panel has to undo
  // both.
  nextCar->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  nextCar->SetActive(false);

  GameObject* completed = FullScreen(*canvas, "UI_Completed");
  AddImage(*completed, "", Color{0.05f, 0.1f, 0.05f, 0.45f});
  AddText(*completed, "CompletedTitle", "COMPLETED!", 120, {0, 420}, {1000, 200}, {0.45f, 1, 0.45f, 1});
  Text* winText = AddText(*completed, "LevelWinText", "LEVEL 1", 80, {0, 250}, {800, 120});
  Button* next = AddButton(*completed, "NextButton", "Next", "NEXT", {0, -250}, {520, 180}, {0.25f, 0.8f, 0.35f, 1}, -45);
  // Like the new car panel it starts inactive and at zero scale, whereas the fail screen is only
  // inactive and keeps its full scale.
  completed->GetTransform().SetLocalScale(engine::Vec3(0.0f));
  completed->SetActive(false);

  // The settings stay within reach over every screen, the tap-to-play prompt included.
  GameObject* playMenuButtons = FullScreen(*canvas, "PlayMenuButtons");
  Button* settingsButton = AddButton(*playMenuButtons, "SettingsButton", "Settings", "", {0, 0}, {150, 150}, Color::White());
  auto* settingsRect = settingsButton->GetGameObject().GetComponent<RectTransform>();
  // AddButton places from the centre, so the button is moved to the top left corner afterwards:
  // 110 units in from the left and 110 down.
  settingsRect->anchorMin = settingsRect->anchorMax = {0, 1};
  settingsRect->anchoredPosition = {110, -110};
  // Opened and closed by scale only.
  GameObject* settingPanel = UIObject(*playMenuButtons, "SettingPanel", {0, 1}, {0, 1}, {110, -290}, {170, 190});
  AddImage(*settingPanel, "RoundedPanel", {0, 0, 0, 0.4f}, false);
  Button* soundButton = AddButton(*settingPanel, "SoundButton", "SoundOn", "", {0, 0}, {150, 150}, Color::White());
  settingPanel->GetTransform().SetLocalScale(engine::Vec3(0.0f));

  // ---- game state and level flow ---------------------------------------------------------------
  GameObject* state = scene.CreateObject("GameManager");
  auto* data = state->AddComponent<game::LevelData>();
  // The number of levels follows the level files that were loaded, so a further file is counted
  // without a change here.
  data->LevelSize = static_cast<int>(content.chunks.size());
  // The wait between computer waves before the first tap to play hands over a piece's own.
  data->EnemySpawnIntervalDown = 2.5f;
  data->EnemySpawnIntervalUp = 4.5f;
  data->LevelText = Ref<Text>(levelText);
  data->LevelWinText = Ref<Text>(winText);
  data->CoinText = Ref<Text>(coinText);
  auto* gm = state->AddComponent<game::GameManager>();
  gm->datas = Ref<game::LevelData>(data);
  // The same holder that the spawner gets, so both work with one object.
  gm->Garbage = Ref<engine::Transform>(&garbage->GetTransform());

  // Sound after the game state and before the level builder: the stored setting is applied
  // when it starts, before the builder's first level preparation asks for the music.
  GameObject* audioObject = scene.CreateObject("AudioManager");
  auto* audio = audioObject->AddComponent<game::AudioManager>();
  const engine::GameClips& clips = engine::GameClips::Get();
  // Makes one child object with its own AudioSource for each sound, so that clip, loop and volume
  // are set separately. Of the six sources below only the music loops.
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

  // The play screen starts after the sound, so it shows the stored setting.
  auto* playMenu = scene.CreateObject("UIPlayMenu")->AddComponent<game::UIPlayMenu>();
  playMenu->CoinGoTransform = Ref<engine::Transform>(&coinGoPos->GetTransform());
  playMenu->CoinStartPos = Ref<engine::Transform>(&coinStartPos->GetTransform());
  playMenu->CoinObject = Ref<GameObject>(coinPanel);
  playMenu->settingPanel = Ref<GameObject>(settingPanel);
  playMenu->sliderLevelProgress = Ref<engine::Slider>(progressSlider);
  // The on picture must come first and the off picture second, as the name of the list says. The
  // button itself was created with the "SoundOn" sprite.
  playMenu->soundOnOff = {std::make_shared<engine::Sprite>(engine::Sprite{"SoundOn", {128, 128}}),
                          std::make_shared<engine::Sprite>(engine::Sprite{"SoundOff", {128, 128}})};
  playMenu->soundImage = Ref<Image>(soundButton->GetGameObject().GetComponent<Image>());
  // The listeners keep a Ref and ask it again at each click, so a click does nothing once the menu
  // is gone.
  Ref<game::UIPlayMenu> playMenuRef(playMenu);
  settingsButton->onClick.AddListener([playMenuRef] {
    if (auto* m = playMenuRef.Get()) m->SettingButton();
  });
  soundButton->onClick.AddListener([playMenuRef] {
    if (auto* m = playMenuRef.Get()) m->Sound();
  });

  auto* spawner = scene.CreateObject("LevelSpawner")->AddComponent<game::LevelSpawner>();
  spawner->Garbage = Ref<engine::Transform>(&garbage->GetTransform());
  // The spawner gets the templates in the order of the sorted level files, the same list whose
  // length was given to LevelData above.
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
  // Added only now because it needs the UIManager, which is created after the panel. The panel is
  // still inactive at this point.
  nextCar->AddComponent<game::NextCarPanelHandOver>()->uiManager = Ref<game::UIManager>(ui);

  // The three main buttons are joined to the UIManager here and not where they are made, since it
  // did not exist then. They too go through a Ref and ignore a click when it is empty.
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

}  // namespace content
