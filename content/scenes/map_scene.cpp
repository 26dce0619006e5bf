#include "content/scenes/map_scene.h"

#include <algorithm>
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

// ---- stop labels: the levels each stop stands for -------------------------------------------------

// What a stop's sign says: the home stop is the start, the ten after it hold ten levels each, and
// the last one is where the player goes on past the hundredth level.
std::string StopLabelText(int stop) {
  constexpr int kChapterLevels = 10, kChapters = 10;
  if (stop == 0) return "START";
  if (stop > kChapters) return std::to_string(kChapters * kChapterLevels) + "+";
  return std::to_string((stop - 1) * kChapterLevels + 1) + "-" + std::to_string(stop * kChapterLevels);
}

// Keeps each stop's label beside the stop's flag as the camera glides: of a few places around the
// flag's foot it takes the first where it covers none of the screen's own UI (the level caption,
// the play button), the player's car, the marker over the current stop, or a label placed before
// it; the current stop's label is placed first, then the others by how near they are. A label
// with no such place, or not whole on the screen, is hidden.
class StopLabels : public engine::Component {
 public:
  std::vector<Ref<GameObject>> labels;  // one per stop, anchored at the canvas's bottom-left corner
  std::vector<Vec3> spots;              // each stop's flag's foot
  std::vector<Ref<GameObject>> keepClear;  // UI the labels never cover
  Ref<Transform> car;
  Ref<Transform> marker;
  Ref<game::MapManager> map;

  // The current stop's label is gold, as its flag is. Starts after the map's manager has worked out
  // the current stop.
  void Start() override {
    const game::MapManager* manager = map.Get();
    if (!manager || manager->maxInt < 0 || manager->maxInt >= static_cast<int>(labels.size())) return;
    current_ = manager->maxInt;
    if (GameObject* label = labels[static_cast<size_t>(current_)].Get())
      for (Transform* child : label->GetTransform().Children())
        if (auto* text = child->GetGameObject().GetComponent<Text>()) text->color = kGold;
  }

  void LateUpdate() override {
    const engine::Camera* camera = engine::Camera::Main();
    if (!camera) return;
    const Transform& eye = camera->GetTransform();
    const float up = std::tan(glm::radians(camera->FieldOfViewAt(1080.0f / 1920.0f)) * 0.5f), across = up * 1080.0f / 1920.0f;
    auto onCanvas = [&](Vec3 p, Vec2& at) {
      const Vec3 d = p - eye.Position();
      const float depth = glm::dot(d, eye.Forward());
      if (depth < camera->nearClip) return false;
      at = {(1 + glm::dot(d, eye.Right()) / (depth * across)) * 540.0f, (1 + glm::dot(d, eye.Up()) / (depth * up)) * 960.0f};
      return true;
    };
    std::vector<RectTransform::Rect> taken;
    for (const Ref<GameObject>& ui : keepClear)
      if (const GameObject* go = ui.Get(); go && go->ActiveInHierarchy()) {
        // With room around it, so no label reads as part of a button.
        const RectTransform::Rect r = engine::UIFrame::Of(*go).CanvasRect();
        taken.push_back({r.x - 30, r.y - 30, r.width + 60, r.height + 60});
      }
    Vec2 at, top;
    if (car && onCanvas(car->Position(), at)) taken.push_back({at.x - 80, at.y - 80, 160, 160});
    // The marker: its point at the stop, its head about four units above, bobbing.
    if (marker && onCanvas(marker->Position() - Vec3(0, 0.6f, 0), at) && onCanvas(marker->Position() + Vec3(0, 4.9f, 0), top))
      taken.push_back({std::min(at.x, top.x) - 60, std::min(at.y, top.y), std::abs(top.x - at.x) + 120, std::abs(top.y - at.y)});

    std::vector<size_t> order(std::min(labels.size(), spots.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return std::abs(static_cast<int>(a) - current_) < std::abs(static_cast<int>(b) - current_);
    });
    for (size_t i : order) {
      GameObject* label = labels[i].Get();
      if (!label) continue;
      auto* rect = RectTransform::Of(*label);
      const Vec2 size = rect->sizeDelta;
      bool show = false;
      if (Vec2 foot; onCanvas(spots[i], foot)) {
        // Below the foot, to either side of it, then above the flag.
        const Vec2 offsets[] = {{0, -size.y * 0.5f - 20},
                                {size.x * 0.5f + 40, 0},
                                {-size.x * 0.5f - 40, 0},
                                {0, size.y * 0.5f + 150}};
        for (const Vec2& offset : offsets) {
          const Vec2 centre = foot + offset;
          const RectTransform::Rect mine{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y};
          if (mine.x < 0 || mine.x + mine.width > 1080 || mine.y < 0 || mine.y + mine.height > 1920) continue;  // whole, or not at all
          if (std::any_of(taken.begin(), taken.end(), [&](const RectTransform::Rect& r) { return Overlap(mine, r); })) continue;
          rect->anchoredPosition = centre;
          taken.push_back(mine);
          show = true;
          break;
        }
      }
      if (label->ActiveSelf() != show) label->SetActive(show);
    }
  }

 private:
  static bool Overlap(const RectTransform::Rect& a, const RectTransform::Rect& b) {
    constexpr float kGap = 12;
    return a.x < b.x + b.width + kGap && b.x < a.x + a.width + kGap && a.y < b.y + b.height + kGap && b.y < a.y + a.height + kGap;
  }
  int current_ = 0;
};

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
  std::vector<Vec3> sites, labelSpots;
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
    labelSpots.push_back(Vec3(at.x, kGrassTop, at.z) + flagAt);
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

  // Each stop's level range, under the caption and the play button in the drawing order.
  GameObject* stopLabels = FullScreen(*canvas, "StopLabels");
  std::vector<Ref<GameObject>> labels;
  for (int i = 0; i < kStopCount; ++i) {
    GameObject* label = UIObject(*stopLabels, "StopLabel" + std::to_string(i), {0, 0}, {0, 0}, {-1000, -1000}, {270, 104});
    AddImage(*label, "RoundedPanel", {0.10f, 0.16f, 0.32f, 0.78f}, false);
    AddText(*label, "StopLabelText" + std::to_string(i), StopLabelText(i), 64, {0, 0}, {260, 100});
    labels.emplace_back(label);
  }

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
  auto* labelKeeper = scene.CreateObject("StopLabelKeeper")->AddComponent<StopLabels>();
  labelKeeper->labels = labels;
  labelKeeper->spots = labelSpots;
  labelKeeper->keepClear = {Ref<GameObject>(title), Ref<GameObject>(playButton), Ref<GameObject>(nextUIPosition)};
  labelKeeper->car = Ref<Transform>(&carPos->GetTransform());
  labelKeeper->map = Ref<game::MapManager>(map);
  labelKeeper->marker = Ref<Transform>(&icon->GetTransform());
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
