#include "content/scenes/map_scene.h"

#include <cmath>
#include <string>

#include "content/builders/map_island.h"
#include "content/builders/map_landmarks.h"
#include "content/builders/templates.h"
#include "content/builders/ui_kit.h"
#include "content/scenes/game_scene.h"
#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/EventManager.h"
#include "game/flow/MapManager.h"
#include "game/screens/CarSkinMap.h"
#include "game/services/appreview.h"
#include "platform/ui.h"

namespace content {

using engine::Button;
using engine::Image;
using engine::Ref;
using engine::RectTransform;
using engine::Text;
using engine::Transform;
using engine::Vec2;
using namespace map;

namespace {

// How far the camera stands off the stop it looks at, and the view's slant.
constexpr float kCameraDistance = 84, kCameraElevation = 55;

// ---- stop flags: how far the player has come ---------------------------------------------------------

// A pennant on a pole beside every stop: green where the player has been, gold at the current
// stop, pale further on. Starts after the map's manager has worked out the current stop.
class StopFlags : public engine::Component {
 public:
  std::vector<Ref<engine::ShapeRenderer>> pennants;
  Ref<game::MapManager> map;
  void Start() override {
    const game::MapManager* manager = map.Get();
    if (!manager) return;
    for (size_t i = 0; i < pennants.size(); ++i) {
      engine::ShapeRenderer* pennant = pennants[i].Get();
      if (!pennant) continue;
      const int stop = static_cast<int>(i);
      pennant->color = stop < manager->maxInt ? Color{0.30f, 0.80f, 0.40f, 1} : stop == manager->maxInt ? kGold : Color{0.92f, 0.92f, 0.95f, 1};
      pennant->emissive = stop == manager->maxInt;
    }
  }
};

Ref<engine::ShapeRenderer> AddStopFlag(GameObject& parent, Vec3 at) {
  GameObject* flag = Group(parent, "StopFlag", at, 0, 1.7f);
  Part(*flag, "Pole", Kind::Cylinder, {0, 1.6f, 0}, {0.16f, 3.2f, 0.16f}, Color::White());
  GameObject* pennant = Part(*flag, "Pennant", Kind::Box, {0.55f, 2.8f, 0}, {1.0f, 0.7f, 0.06f}, Color::White());
  return Ref<engine::ShapeRenderer>(pennant->GetComponent<engine::ShapeRenderer>());
}

// ---- the marker over the current stop ------------------------------------------------------------

// Bobs its object up and down, so the eye finds the current stop.
class MarkerBob : public engine::Component {
 public:
  float height = 0.6f, speed = 2.6f;
  void Update() override {
    phase_ += speed * engine::Time::DeltaTime();
    Transform& t = GetTransform();
    t.SetLocalPosition({0, height * std::sin(phase_), 0});
  }

 private:
  float phase_ = 0;
};

GameObject* BuildLocationIcon(engine::Scene& scene) {
  GameObject* icon = scene.CreateObject("LocationIcon");
  GameObject* pin = Group(*icon, "Pin", Vec3(0.0f));
  pin->AddComponent<MarkerBob>();
  const Color red{0.95f, 0.22f, 0.28f, 1};
  Part(*pin, "Point", Kind::Cone, {0, 1.3f, 0}, {1.6f, 2.6f, 1.6f}, red, {180, 0, 0});
  Part(*pin, "Head", Kind::Sphere, {0, 3.0f, 0}, {2.6f, 2.6f, 2.6f}, red);
  // A white dot on the side the camera sees.
  Part(*pin, "Dot", Kind::Sphere, {0, 3.25f, -1.1f}, {1.1f, 1.1f, 0.6f}, Color::White(), Vec3(0.0f), true);
  return icon;
}

}  // namespace

void BuildMapScene(engine::Scene& scene) {
  const GameContent& content = LoadGameContent(engine::Engine::Current().ContentDir());
  engine::RenderSettings::Fog() = true;
  engine::RenderSettings::FogColor() = {0.80f, 0.90f, 0.98f, 1};
  engine::RenderSettings::FogStart() = 120;
  engine::RenderSettings::FogEnd() = 280;
  engine::RenderSettings::AmbientLight() = {0.62f, 0.62f, 0.66f, 1};
  auto sky = std::make_shared<engine::Material>("MapSky");
  sky->SetColor("_SkyTint", {0.40f, 0.66f, 0.96f, 1});
  sky->SetColor("_GroundColor", {0.80f, 0.90f, 0.98f, 1});
  engine::RenderSettings::Skybox() = sky;

  // The bus first: the camera and the car's skins listen on it.
  scene.CreateObject("EventManager")->AddComponent<game::EventManager>();

  // ---- the island, its road and landmarks ------------------------------------------------------------
  GameObject* world = scene.CreateObject("World");
  const std::vector<Vec3> road = RoadSamples();
  BuildIsland(*world);
  BuildRoad(*world, road);

  GameObject* stops = Group(*world, "Stops", Vec3(0.0f));
  std::vector<Ref<Transform>> markers, parkings, views;
  std::vector<Ref<engine::ShapeRenderer>> pennants;
  std::vector<Vec3> sites;
  for (int i = 0; i < kStopCount; ++i) {
    const Vec3 at = kStops[i].at;
    const Vec3 heading = HeadingAt(i), right = RightOf(heading);
    GameObject* stop = Group(*stops, "Stop" + std::to_string(i), Vec3(at.x, kGrassTop, at.z));
    // The landmark stands beside the road (or on it), its local -x towards the road.
    const float side = kStops[i].side;
    const Vec3 siteAt = side == 0 ? at : at + right * (side * 5.0f);
    sites.push_back(siteAt + right * (side * 4.0f));
    const float siteYaw = side == 0 ? Yaw(heading) : Yaw(heading) + (side > 0 ? 0.0f : 180.0f);
    GameObject* site = Group(*world, kLandmarkNames[i], Vec3(siteAt.x, kGrassTop, siteAt.z), siteYaw);
    kLandmarks[i](*site);

    // The car parks in the right-hand lane, heading on towards the next stop.
    GameObject* parking = Group(*stop, "LevelAttachmentCarTr", right * 1.0f + Vec3(0, kRoadTop - kGrassTop, 0));
    parking->GetTransform().SetRotation(engine::math::LookRotation(heading));
    GameObject* marker = Group(*stop, "LevelAttachmentTr", Vec3(0, 6.5f, 0));
    // The camera looks a little past the stop, so the road ahead shows above the car.
    GameObject* view = Group(*stop, "cameraTarget", heading * 6.0f);
    // The stop's flag on the far side of the road from its landmark (before the bridge and the arch).
    const Vec3 flagAt = side == 0 ? right * -3.6f - heading * 6.0f : right * (side * -3.6f);
    pennants.push_back(AddStopFlag(*stop, flagAt));
    parkings.emplace_back(&parking->GetTransform());
    markers.emplace_back(&marker->GetTransform());
    views.emplace_back(&view->GetTransform());
  }
  BuildScenery(*world, road, sites);

  // ---- camera ------------------------------------------------------------------------------------------
  GameObject* cameraObject = scene.CreateObject("Main Camera");
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->fieldOfView = 46;
  camera->farClip = 500;
  camera->backgroundColor = kSea;
  auto* follow = cameraObject->AddComponent<game::PlayerCameraController>();
  follow->CameraMode = game::PlayerCameraController::CameraModes::Isometric;
  follow->FollowDistance = kCameraDistance;
  follow->ElevationAngle = kCameraElevation;
  follow->isfollowing = true;  // no level is prepared here, so the map starts the following itself
  follow->CameraTarget = views.front();
  // It glides down from over the middle of the island to the current stop.
  cameraObject->GetTransform().SetPosition({0, 130, -90});
  cameraObject->GetTransform().LookAt({0, 0, 0});

  // ---- the player's car: one model per catalogue car, the first one shown by default --------------------
  GameObject* carPos = scene.CreateObject("carPos");
  carPos->GetTransform().SetPosition(parkings.front()->Position());
  carPos->GetTransform().SetRotation(parkings.front()->Rotation());
  carPos->GetTransform().SetLocalScale(Vec3(0.9f));
  auto* skins = carPos->AddComponent<game::CarSkinMap>();
  for (size_t i = 0; i < content.assets->cars.size(); ++i) {
    GameObject* model = AddCarOnly(*carPos, "Skin_" + std::to_string(i), content.assets->cars[i]);
    model->SetActive(i == 0);
    skins->Skins.emplace_back(model);
  }
  skins->MyCars = skins->Skins.front();

  GameObject* icon = BuildLocationIcon(scene);

  // ---- screen --------------------------------------------------------------------------------------------
  GameObject* canvas = scene.CreateObject("MapCanvas");
  canvas->AddComponent<engine::Canvas>();

  GameObject* title = UIObject(*canvas, "LevelPanel", {0.5f, 1}, {0.5f, 1}, {0, -160}, {640, 170});
  AddImage(*title, "RoundedPanel", {0.10f, 0.16f, 0.32f, 0.55f}, false);
  Text* levelTxt = AddText(*title, "LevelTxt", "Level 0", 100, {0, 0}, {620, 160});

  // The play button rests at NextUIPosition once the car has arrived; it waits below the screen.
  const Vec2 buttonSize{600, 200};
  GameObject* nextUIPosition = UIObject(*canvas, "NextUIPosition", {0.5f, 0}, {0.5f, 0}, {0, 300}, buttonSize);
  GameObject* nextUIPreviusPosition = UIObject(*canvas, "NextUIPreviusPosition", {0.5f, 0}, {0.5f, 0}, {0, -260}, buttonSize);
  GameObject* playButton = UIObject(*canvas, "playButton", {0.5f, 0}, {0.5f, 0}, {0, -260}, buttonSize);
  auto* playImage = AddImage(*playButton, "Play", {0.25f, 0.80f, 0.35f, 1}, true);
  auto* play = playButton->AddComponent<Button>();
  play->targetGraphic = Ref<engine::Graphic>(playImage);
  AddText(*playButton, "playButtonLabel", "PLAY", 96, {-55, 0}, buttonSize);

  GameObject* black = FullScreen(*canvas, "blackSceneAnim");
  AddImage(*black, "", {0, 0, 0, 0}, false);
  auto* fade = black->AddComponent<engine::Animator>();

  GameObject* loading = UIObject(*canvas, "loading", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 160});
  AddImage(*loading, "RoundedPanel", {0.10f, 0.16f, 0.32f, 0.85f}, false);
  AddText(*loading, "loadingLabel", "Loading...", 72, {0, 0}, {540, 150});
  loading->SetActive(false);

  // ---- the map's manager -----------------------------------------------------------------------------------
  auto* map = scene.CreateObject("MapManager")->AddComponent<game::MapManager>();
  map->LevelAttachmentTr = markers;
  map->LevelAttachmentCarTr = parkings;
  map->cameraTargerList = views;
  map->LocationIcon = Ref<GameObject>(icon);
  map->playButton = Ref<GameObject>(playButton);
  map->NextUIPosition = Ref<GameObject>(nextUIPosition);
  map->NextUIPreviusPosition = Ref<GameObject>(nextUIPreviusPosition);
  map->loading = Ref<GameObject>(loading);
  map->carPos = Ref<GameObject>(carPos);
  map->LevelTxt = Ref<Text>(levelTxt);
  map->blackSceneAnim = Ref<engine::Animator>(fade);
  auto* flags = scene.CreateObject("StopFlags")->AddComponent<StopFlags>();
  flags->pennants = pennants;
  flags->map = Ref<game::MapManager>(map);
  // The review prompt asks a second after the map opens: by then the player has played a chapter.
  scene.CreateObject("StoreServices")->AddComponent<game::appreview>();
  Ref<game::MapManager> mapRef(map);
  play->onClick.AddListener([mapRef] {
    if (auto* m = mapRef.Get()) m->PlayButton();
  });
}

}  // namespace content
