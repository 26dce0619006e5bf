#include "content/builders/level_builder.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "content/builders/chapter_scenery.h"
#include "content/builders/road_feel.h"
#include "engine/physics/physics.h"
#include "game/camera_sound/PlayerCameraController.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelData.h"
#include "game/flow/LevelStartCountDownManager.h"
#include "game/screens/UISettings.h"
#include "game/traffic/CarSpawnManager.h"
#include "game/traffic/LambCollider.h"
#include "game/traffic/PlayerControllerManager.h"
#include "game/traffic/TraficLambAI.h"
#include "platform/placement_ads.h"
#include "platform/spline.h"
#include "platform/ui.h"

namespace content {

using engine::BoxCollider;
using engine::Component;
using engine::LayerMask;
using engine::Ref;
using engine::ShapeRenderer;
using engine::Vec2;
using Kind = ShapeRenderer::Kind;

namespace {
const Color kAsphalt{0.27f, 0.28f, 0.31f, 1};
const Color kKerb{0.78f, 0.78f, 0.76f, 1};
float Luminance(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
const Color kMarking{0.96f, 0.96f, 0.94f, 1};
const Color kPole{0.1f, 0.1f, 0.11f, 1};
const float kRoadWidth = 8.0f;
const Vec2 kBillboardAt{14, 34};
constexpr size_t kNightTheme = 5;
constexpr float kTapAmber = 0.35f;  // the player's light shows amber this long on each change
constexpr float kAmberWarning = 1.8f, kAmberWarningTwoRoads = 3.2f;  // the night navy look of the theme table

// Marks night pieces in the game state before any car asks for its headlights, and once the
// spawner has picked the level's colours, gives the piece its chapter's sky, ground and fog. A
// day piece that drew the night colours is played as a night level too: dimmer, headlights on.
class LevelMood : public Component {
 public:
  bool night = false;
  std::shared_ptr<engine::Material> spawnerNightSky, ground;
  std::shared_ptr<engine::Material> daySky, nightSky;
  ChapterPalette day, dark;
  void Awake() override { SetNight(night); }
  void Start() override {
    const bool drewNight = !night && spawnerNightSky && engine::RenderSettings::Skybox() == spawnerNightSky;
    if (drewNight) SetNight(true);
    const bool isNight = night || drewNight;
    const ChapterPalette& look = isNight ? dark : day;
    if (auto sky = isNight ? nightSky : daySky) engine::RenderSettings::Skybox() = sky;
    if (ground) ground->SetColor("_HeightFogColor", look.ground);
    engine::RenderSettings::FogColor() = look.fog;
  }

 private:
  static void SetNight(bool on) {
    if (auto* gm = game::GameManager::Instance())
      if (auto* data = gm->datas.Get()) data->IsNight = on;
    engine::RenderSettings::AmbientLight() = on ? Color{0.2f, 0.23f, 0.36f, 1} : Color{0.6f, 0.6f, 0.65f, 1};
  }
};

std::shared_ptr<engine::Material> SkyOf(const ChapterPalette& palette, const std::string& name) {
  auto sky = std::make_shared<engine::Material>(name);
  sky->SetColor("_SkyTint", palette.skyTop);
  sky->SetColor("_GroundColor", palette.skyHorizon);
  return sky;
}

// A roadside billboard the in-game placement adverts may use while the piece is in play.
class PlacementBillboard : public Component {
 public:
  float width = 8, height = 4;
  void OnEnable() override {
    if (auto* ads = platform::PlacementAds()) ads->AddSurface({GetGameObject().Name(), engine::Ref<GameObject>(&GetGameObject()), width, height});
  }
  void OnDisable() override {
    if (auto* ads = platform::PlacementAds()) ads->RemoveSurface(&GetGameObject());
  }
};

GameObject* Empty(GameObject& parent, const std::string& name, Vec3 position) {
  GameObject* go = engine::CreateObject(name, &parent.GetTransform());
  go->GetTransform().SetLocalPosition(position);
  return go;
}

GameObject* Zone(GameObject& parent, const std::string& name, const char* layer, Vec3 position, Vec3 size) {
  GameObject* go = Empty(parent, name, position);
  go->SetLayer(LayerMask::NameToLayer(layer));
  auto* box = go->AddComponent<BoxCollider>();
  box->size = size;
  box->isTrigger = true;
  return go;
}

engine::SplineComputer* Lane(GameObject& parent, const std::string& name, std::vector<Vec3> points) {
  GameObject* go = Empty(parent, name, Vec3(0.0f));
  auto* spline = go->AddComponent<engine::SplineComputer>();
  spline->SetPoints(std::move(points));
  return spline;
}

// A strip of road along a path: a box per stretch, each stretch running on past its ends by the
// mitre of the bend there, so neighbouring stretches meet edge to edge in a sharp corner with no
// notch in the kerb on the outside of the bend and nothing sticking out over it. A bend too sharp
// for a mitre gets a round joint instead.
void RoadAlong(GameObject& parent, const std::vector<Vec3>& path, float width, const Color& color, float y, float height) {
  constexpr float kMitreLimit = 0.7f;  // tan of half the sharpest bend a mitre closes (about 70 degrees)
  const size_t n = path.size();
  // How far each point's two stretches run on past it; 0 at the ends and at round joints.
  std::vector<float> mitre(n, 0.0f);
  std::vector<bool> round(n, false);
  for (size_t i = 1; i + 1 < n; ++i) {
    const Vec3 in = path[i] - path[i - 1], out = path[i + 1] - path[i];
    if (glm::length(in) <= 0 || glm::length(out) <= 0) continue;
    const float cosine = std::clamp(glm::dot(glm::normalize(in), glm::normalize(out)), -1.0f, 1.0f);
    const float halfTan = std::sqrt((1 - cosine) / (1 + cosine + 1e-6f));  // tan of half the bend
    if (halfTan <= kMitreLimit) mitre[i] = width * 0.5f * halfTan;
    else round[i] = true;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const Vec3 a = path[i], b = path[i + 1];
    const float len = glm::length(b - a);
    if (len <= 0) continue;
    // The two end stretches run on a little past the path's ends (off the screen), square.
    const float before = i == 0 ? width * 0.3f : mitre[i], after = i + 2 == n ? width * 0.3f : mitre[i + 1];
    const Vec3 along = glm::normalize(b - a);
    const Vec3 centre = (a + b) * 0.5f + along * ((after - before) * 0.5f);
    GameObject* seg = AddShape(parent, "Road", Kind::Box, {centre.x, y, centre.z}, {width, height, len + before + after}, color);
    seg->GetTransform().SetLocalRotation(engine::math::LookRotation(b - a));
  }
  for (size_t i = 1; i + 1 < n; ++i)
    if (round[i]) AddShape(parent, "RoadJoint", Kind::Cylinder, {path[i].x, y, path[i].z}, {width, height, width}, color);
}

// A traffic light: black pole and box with three round lamps; only the lit lamp glows.
struct LightParts {
  GameObject* root;
  GameObject* green;
  GameObject* red;
  GameObject* amber;
  engine::Animator* animator;
};
// Shows the lamps' symbols while the colour-blind-safe setting is on; it may change at any time
// from the settings panel.
class LampSymbols : public engine::Component {
 public:
  std::vector<Ref<GameObject>> symbols;
  void Start() override { Apply(game::UISettings::ColorBlind()); }
  void Update() override {
    const bool on = game::UISettings::ColorBlind();
    if (on != shown_) Apply(on);
  }

 private:
  void Apply(bool on) {
    shown_ = on;
    for (const Ref<GameObject>& s : symbols)
      if (GameObject* go = s.Get()) go->SetActive(on);
  }
  bool shown_ = false;
};

LightParts BuildLight(GameObject& parent, const std::string& name, Vec3 position, float yaw, float scale) {
  GameObject* root = Empty(parent, name, position);
  root->GetTransform().SetLocalRotation(engine::math::Euler({0, yaw, 0}));
  root->GetTransform().SetLocalScale(Vec3(scale));
  AddShape(*root, "Pole", Kind::Cylinder, {0, 2.5f, 0}, {0.35f, 5.0f, 0.35f}, kPole);
  GameObject* head = Empty(*root, "Head", {0, 6.0f, 0});
  auto* animator = head->AddComponent<engine::Animator>();
  AddShape(*head, "Box", Kind::Box, Vec3(0.0f), {1.3f, 3.6f, 0.9f}, kPole);
  const Color dim{0.22f, 0.22f, 0.24f, 1};
  AddShape(*head, "RedDim", Kind::Sphere, {0, 1.1f, -0.45f}, Vec3(0.8f), dim);
  AddShape(*head, "AmberDim", Kind::Sphere, {0, 0, -0.45f}, Vec3(0.8f), dim);
  AddShape(*head, "GreenDim", Kind::Sphere, {0, -1.1f, -0.45f}, Vec3(0.8f), dim);
  GameObject* red = AddShape(*head, "RedLamp", Kind::Sphere, {0, 1.1f, -0.5f}, Vec3(1.0f), {1.0f, 0.18f, 0.15f, 1}, true);
  GameObject* green = AddShape(*head, "GreenLamp", Kind::Sphere, {0, -1.1f, -0.5f}, Vec3(1.0f), {0.2f, 1.0f, 0.35f, 1}, true);
  GameObject* amber = AddShape(*head, "AmberLamp", Kind::Sphere, {0, 0, -0.5f}, Vec3(1.0f), {1.0f, 0.68f, 0.08f, 1}, true);
  amber->SetActive(false);
  // For colour-blind players the lit lamp also shows its meaning: a bar on red, an arrow on green.
  const Color mark{1, 1, 1, 1};
  GameObject* bar = Empty(*red, "RedSymbol", {0, 0, -0.52f});
  AddShape(*bar, "Bar", Kind::Box, Vec3(0.0f), {0.62f, 0.16f, 0.04f}, mark, true);
  GameObject* arrow = Empty(*green, "GreenSymbol", {0, 0, -0.52f});
  AddShape(*arrow, "Shaft", Kind::Box, {0, -0.06f, 0}, {0.14f, 0.5f, 0.04f}, mark, true);
  for (float side : {-1.0f, 1.0f}) {
    GameObject* barb = AddShape(*arrow, "Head", Kind::Box, {side * 0.1f, 0.12f, 0}, {0.14f, 0.32f, 0.04f}, mark, true);
    barb->GetTransform().SetLocalEulerAngles({0, 0, side * 40});
  }
  auto* symbols = head->AddComponent<LampSymbols>();
  symbols->symbols = {Ref<GameObject>(bar), Ref<GameObject>(arrow)};
  return {root, green, red, amber, animator};
}

// A barrier just past the own stop line: a post on the left kerb and a red and white arm across
// the lane. The light's clips turn the gate ("Open" lifts it, "Close" drops it); the arm follows
// the gate but holds raised while a car is under it. Only seen: the cars obey the stop line.
engine::Animator* BuildBarrier(GameObject& root) {
  const float postX = -kRoadWidth * 0.5f - 0.5f, z = Junction::kStopLineZ + 1.2f;
  AddShape(root, "BarrierPost", Kind::Box, {postX, 0.6f, z}, {0.5f, 1.2f, 0.5f}, {0.95f, 0.75f, 0.1f, 1});
  GameObject* pivot = Empty(root, "BarrierArm", {postX, 1.05f, z});
  for (int i = 0; i < 4; ++i)
    AddShape(*pivot, "ArmStripe", Kind::Box, {0.4f + 2.0f * static_cast<float>(i) + 1.0f, 0, 0}, {2.0f, 0.36f, 0.24f},
             i % 2 ? Color::White() : Color{0.9f, 0.15f, 0.12f, 1});
  GameObject* gate = Empty(root, "BarrierGate", {postX, 1.05f, z});
  GameObject* space = Zone(root, "BarrierSpace", "Default", {0, 1, z}, {kRoadWidth, 2, 1.2f});
  space->SetLayer(8);  // the cars' forward probes look past it
  auto* arm = space->AddComponent<BarrierArm>();
  arm->gate = Ref<engine::Transform>(&gate->GetTransform());
  arm->arm = Ref<engine::Transform>(&pivot->GetTransform());
  return gate->AddComponent<engine::Animator>();
}

// The tutorial hand beside the player's light: a white glove pointing its finger at the lamps.
// Its origin is the fingertip, so the press on each tap (a scale pulse) draws it towards the light.
GameObject* BuildTutorialHand(GameObject& light, Vec3 fingertip) {
  GameObject* hand = Empty(light, "Hand", fingertip);
  const Color glove{1, 1, 1, 1}, cuff{0.55f, 0.8f, 1.0f, 1};
  auto part = [&](const char* name, Kind kind, Vec3 at, Vec3 size, float rollDegrees, Color color) {
    GameObject* p = AddShape(*hand, name, kind, at, size, color);
    p->GetTransform().SetLocalEulerAngles({0, 0, rollDegrees});
  };
  part("Finger", Kind::Capsule, {-0.42f, 0, 0}, {0.3f, 0.95f, 0.3f}, 90, glove);
  part("Palm", Kind::Sphere, {-1.15f, -0.2f, 0}, {0.95f, 0.9f, 0.62f}, 0, glove);
  part("Knuckles", Kind::Capsule, {-0.92f, -0.5f, 0.05f}, {0.34f, 0.7f, 0.34f}, 90, glove);
  part("Thumb", Kind::Capsule, {-0.95f, 0.22f, -0.12f}, {0.26f, 0.62f, 0.26f}, 50, glove);
  part("Cuff", Kind::Cylinder, {-1.72f, -0.25f, 0}, {0.72f, 0.3f, 0.72f}, 90, cuff);
  return hand;
}

}  // namespace

// A car that goes just before the amber lights still clears the crossing before a computer car
// let go at the switch can reach it; past a second road it has farther to go.
float AmberWarningOf(const LevelPiece& piece) { return piece.secondRoad ? kAmberWarningTwoRoads : kAmberWarning; }

Framing FramingOf(const LevelPiece& piece) {
  // A little right of the own lane, so the player's light beside it stands fully on screen at
  // 540 x 960; pulled back and up where a second road lies further along, so both roads, both
  // lights and the cars waiting on the own lane all show.
  if (piece.secondRoad) return {{0.8f, 0, *piece.secondRoad - 22}, 36, 34};
  return {{0.8f, 0, -2}, 30, 30};
}

std::shared_ptr<GameAssets> MakeGameAssets(std::vector<CarEntry> cars) {
  auto assets = std::make_shared<GameAssets>();
  assets->look = MakeLook();
  assets->cars = std::move(cars);
  assets->ownCar = MakeOwnCar(assets->cars);
  assets->ambulance = MakeAmbulance();
  assets->coin = MakeCoin();
  const auto dropped = MakeCoin(true);
  for (const char* kind : {"car", "van", "bus", "stickman", "coinCar"})
    for (int v = 0; v < 3; ++v) assets->enemies[kind].push_back(MakeEnemy(kind, v, dropped));
  return assets;
}

std::shared_ptr<const Template> MakeLevelPieceTemplate(const LevelPiece& piece, int index,
                                                       std::shared_ptr<const GameAssets> assets, bool fileThemeAlways) {
  const std::string name = "LevelPiece " + std::to_string(index + 1);
  // The piece's look as last built: a retried level is built again while the old one is cleared,
  // and takes over its roads and scenery when they would come out the same.
  struct LastLook {
    Ref<GameObject> look;
    std::string theme;
    bool night = false;
    int level = 0;
  };
  auto last = std::make_shared<LastLook>();
  return std::make_shared<Template>(name, [piece, index, assets, fileThemeAlways, last](GameObject& root) {
    using J = Junction;
    // Played as its own level the piece shows its file's theme; drawn again for a level past the
    // end of the list, it takes the look of the player's chapter.
    const game::LevelData* data = game::GameManager::HasInstance() ? game::GameManager::Instance()->datas.Get() : nullptr;
    const int level = data ? data->LevelNumber : index;
    const std::string& theme = fileThemeAlways || level == index ? piece.theme : ChapterTheme(level);
    const bool night = piece.night || NightChapter(theme);
    const ChapterPalette day = PaletteOf(theme, false), dark = PaletteOf(theme, true);
    auto* mood = root.AddComponent<LevelMood>();
    mood->night = night;
    mood->daySky = SkyOf(day, theme + " sky");
    mood->nightSky = SkyOf(dark, theme + " night sky");
    if (assets->look.skies.size() > kNightTheme) mood->spawnerNightSky = assets->look.skies[kNightTheme];
    mood->ground = assets->look.ground;
    mood->day = day;
    mood->dark = dark;
    // At night the road and its marks are dimmer, so the headlights tell.
    const Color asphalt = night ? Color{0.16f, 0.17f, 0.19f, 1} : kAsphalt;
    // Kerbs stand out from the ground beside them: on snow (bright by day, pale blue by night) they
    // are a darker stone, elsewhere the light grey reads against grass and sand.
    const Color groundColor = (night ? dark : day).ground;
    const bool paleGround = Luminance(groundColor) > (night ? 0.45f : 0.75f);
    const Color kerb = night ? (paleGround ? Color{0.26f, 0.28f, 0.33f, 1} : Color{0.42f, 0.43f, 0.44f, 1})
                             : (paleGround ? Color{0.5f, 0.53f, 0.58f, 1} : kKerb);
    const Color marking = night ? Color{0.62f, 0.62f, 0.6f, 1} : kMarking;
    // Everything only drawn (roads, marks, houses, trees) sits under one child, apart from what plays.
    GameObject* kept = last->look.Get();
    const bool keep = kept && last->theme == theme && last->night == night && last->level == level &&
                      engine::Engine::Current().Reclaim(*kept, &root.GetTransform());
    GameObject& look = keep ? *kept : *Empty(root, "Look", Vec3(0.0f));
    *last = {Ref<GameObject>(&look), theme, night, level};

    // Ground (tinted by theme through the shared material) with a floor for ragdolls.
    if (!keep) {
      GameObject* ground = AddShape(look, "Ground", Kind::Box, {0, -0.5f, 0}, {260, 1, 260}, Color::White());
      ground->GetComponent<ShapeRenderer>()->material = assets->look.ground;
    }

    // Own lane and its road.
    std::vector<Vec3> ownPoints;
    for (const Vec2& p : piece.ownLanePoints) ownPoints.push_back({p.x, 0, p.y});
    engine::SplineComputer* ownLane = Lane(root, "OwnLane", ownPoints);
    std::vector<Vec3> roadPath;
    for (int i = 0; i <= 24; ++i) roadPath.push_back(ownLane->Path().PositionAt(i / 24.0));
    // The cross roads, each a street of asphalt between kerbs.
    std::vector<float> crossRoads = {0};
    if (piece.secondRoad) crossRoads.push_back(*piece.secondRoad);
    auto onCrossRoad = [&crossRoads](float z) {
      for (float road : crossRoads)
        if (std::abs(z - road) < J::kCrossHalfWidth + 3) return true;
      return false;
    };
    const float crossWidth = 2 * J::kCrossHalfWidth + 2;
    if (!keep) {  // the road, its marks and the cross streets
      RoadAlong(look, roadPath, kRoadWidth + 1.2f, kerb, 0.02f, 0.1f);
      RoadAlong(look, roadPath, kRoadWidth, asphalt, 0.05f, 0.1f);
      for (int i = 0; i < 24; i += 2) {
        const Vec3 a = ownLane->Path().PositionAt(i / 24.0), b = ownLane->Path().PositionAt((i + 0.9) / 24.0);
        if (onCrossRoad(a.z) || onCrossRoad(b.z)) continue;
        GameObject* dash = AddShape(look, "Dash", Kind::Box, (a + b) * 0.5f + Vec3(0, 0.11f, 0), {0.25f, 0.02f, glm::length(b - a) * 0.5f}, marking);
        dash->GetTransform().SetLocalRotation(engine::math::LookRotation(b - a));
      }
      // The cross street and its lanes.
      for (float road : crossRoads) {
        AddShape(look, "CrossKerb", Kind::Box, {0, 0.02f, road}, {2 * J::kLaneHalfLength, 0.1f, crossWidth + 1.2f}, kerb);
        AddShape(look, "CrossRoad", Kind::Box, {0, 0.05f, road}, {2 * J::kLaneHalfLength, 0.1f, crossWidth}, asphalt);
      }
      for (int i = 0; i < 7; ++i)  // zebra crossing before the junction
        AddShape(look, "Zebra", Kind::Box, {-3.0f + i, 0.11f, J::kStopLineZ + 1.8f}, {0.5f, 0.02f, 2.6f}, marking);
      AddShape(look, "StopMark", Kind::Box, {0, 0.11f, J::kStopLineZ + 0.2f}, {kRoadWidth, 0.02f, 0.35f}, marking);
    }

    std::vector<Ref<engine::SplineComputer>> enemyLanes;
    // Where computer traffic comes in, a stop line runs across its whole cross road: a bar over one
    // lane alone reads as a stray slash from the camera's angle.
    auto NearestRoad = [&crossRoads](float z) {
      float best = crossRoads.front();
      for (float road : crossRoads)
        if (std::abs(z - road) < std::abs(z - best)) best = road;
      return best;
    };
    std::set<std::pair<float, float>> stopSides;  // (the side traffic comes from, its road)
    for (size_t i = 0; i < piece.enemyLanes.size(); ++i) {
      const EnemyLaneData& e = piece.enemyLanes[i];
      const float d = static_cast<float>(e.direction);
      engine::SplineComputer* lane = Lane(root, "EnemyLane" + std::to_string(i),
                                          {{-d * J::kLaneHalfLength, 0, e.z}, {0, 0, e.z}, {d * J::kLaneHalfLength, 0, e.z}});
      enemyLanes.push_back(Ref<engine::SplineComputer>(lane));
      GameObject* stop = Zone(root, "EnemyStopLine" + std::to_string(i), "Light", {-d * J::kEnemyStopX, 1, e.z}, {0.6f, 2, 3.0f});
      stop->AddComponent<game::LambCollider>();
      stopSides.insert({d, NearestRoad(e.z)});
      Zone(root, "EnemyClear" + std::to_string(i), "Clear", {d * (J::kLaneHalfLength - 3), 1, e.z}, {1, 2, 3.0f});
    }

    for (const auto& [d, road] : stopSides)
      if (!keep) AddShape(look, "EnemyStopMark", Kind::Box, {-d * (J::kEnemyStopX - 0.4f), 0.11f, road}, {0.35f, 0.02f, crossWidth - 0.4f},
               marking);

    // Own lane's zones, in driving order.
    GameObject* ownStop = Zone(root, "StopLine", "Light", {0, 1, J::kStopLineZ}, {6, 2, 0.6f});
    ownStop->AddComponent<game::LambCollider>();
    Zone(root, "Stars", "Stars", {0, 1, piece.StarsZ()}, {6, 2, 0.6f});
    GameObject* counter = Zone(root, "CrossingCounter", "Default", {0, 1, piece.CounterZ()}, {6, 2, 1.0f});
    auto* countdown = counter->AddComponent<game::LevelStartCountDownManager>();
    if (GameObject* bar = engine::FindObject("ScoreBar")) {
      countdown->ProgressBar = Ref<GameObject>(bar);
      if (engine::Transform* t = bar->GetTransform().Find("ScoreText"))
        countdown->LevelCount = Ref<engine::Text>(t->GetGameObject().GetComponent<engine::Text>());
    }
    // The lane's end may bend off to a side: the clear volume sits on the lane, 3 units before its end.
    const Vec2 last = piece.ownLanePoints.back(), before = piece.ownLanePoints[piece.ownLanePoints.size() - 2];
    const float endX = last.x + (before.x - last.x) * 3.0f / std::max(last.y - before.y, 3.0f);
    GameObject* ownClear = Zone(root, "OwnClear", "Clear", {endX, 1, last.y - 3}, {6, 2, 1});
    ownClear->GetTransform().SetLocalRotation(engine::math::LookRotation({last.x - before.x, 0, last.y - before.y}));
    if (piece.ambulance) Zone(root, "AmbulanceTurn", "Ambulance", {0, 1, piece.CounterZ() + 5}, {6, 2, 1});
    GameObject* ambulancePos = Empty(root, "AmbulancePos", {15, 0, piece.CounterZ() + 12});
    if (piece.ambulance) AddShape(*ambulancePos, "Pad", Kind::Box, {0, 0.06f, 0}, {6, 0.1f, 8}, {0.85f, 0.3f, 0.3f, 1});
    for (size_t i = 0; i < piece.speedUps.size(); ++i) {
      Zone(root, "SpeedUp" + std::to_string(i), "SpeedUp", {0, 1, piece.speedUps[i]}, {6, 2, 1});
      if (!keep) AddShape(look, "SpeedArrow", Kind::Box, {0, 0.12f, piece.speedUps[i]}, {2.5f, 0.02f, 1.2f}, {0.2f, 0.9f, 1.0f, 1}, true);
    }

    // The player's light: big and beside the stop line, the obvious thing to tap.
    LightParts own = BuildLight(root, "PlayerLight", {kRoadWidth * 0.5f + 0.9f, 0, J::kStopLineZ - 1.0f}, 0, 1.25f);
    GameObject* hand = BuildTutorialHand(*own.root, {-0.75f, 6.0f, -0.8f});
    auto* lightTrigger = own.root->AddComponent<BoxCollider>();
    lightTrigger->size = {1.5f, 4, 1.5f};
    lightTrigger->center = {0, 2, 0};
    lightTrigger->isTrigger = true;
    auto* player = own.root->AddComponent<game::PlayerControllerManager>();
    player->LevelWinCount = piece.winCount;
    player->AmbulancePos = Ref<engine::Transform>(&ambulancePos->GetTransform());
    player->handTutorial = Ref<GameObject>(hand);
    player->greenLightEffect = Ref<GameObject>(own.green);
    player->redLightEffect = Ref<GameObject>(own.red);
    player->amberLightEffect = Ref<GameObject>(own.amber);
    player->amberFlash = kTapAmber;
    player->lightAnim = Ref<engine::Animator>(own.animator);
    if (piece.barrier) player->doorAnim = Ref<engine::Animator>(BuildBarrier(root));

    // The computer light: smaller, on the cross street.
    // It stands on the far left corner, turned between the camera and the left-hand traffic, so the
    // player sees both lights at once.
    // Its lamps are the cue for when to go, so it is large enough to read at a glance.
    LightParts ai = BuildLight(root, "EnemyLight", {-kRoadWidth * 0.5f - 2.6f, 0, J::kCrossHalfWidth + 2.5f}, 35, 1.45f);
    auto* enemyLight = ai.root->AddComponent<game::TraficLambAI>();
    enemyLight->greenLightEffect = Ref<GameObject>(ai.green);
    enemyLight->redLightEffect = Ref<GameObject>(ai.red);
    enemyLight->amberLightEffect = Ref<GameObject>(ai.amber);
    enemyLight->amberWarning = AmberWarningOf(piece);
    enemyLight->randomTimeDown = piece.enemyLightDown;
    enemyLight->randomTimeUp = piece.enemyLightUp;

    // Gadget pieces wait hidden on the own lane before the stop line.
    std::vector<Ref<GameObject>> gadgets;
    for (int i = 0; i < piece.gadgets; ++i)
      gadgets.push_back(Ref<GameObject>(BuildGadgetPiece(root, {0, 0, J::kStopLineZ - 14.0f - 7.0f * i})));
    for (const Vec2& c : piece.coins) {
      GameObject* coin = engine::Instantiate(*assets->coin, &root.GetTransform());
      coin->GetTransform().SetLocalPosition({c.x, 0, c.y});
    }
    for (size_t i = 0; i < piece.pedestrians.size(); ++i) {
      const PedestrianData& p = piece.pedestrians[i];
      if (!keep) AddShape(look, "Crossing", Kind::Box, {0, 0.11f, p.z}, {kRoadWidth, 0.02f, 2.4f}, {0.9f, 0.9f, 0.4f, 1});
      BuildPedestrian(root, {p.x, 0, p.z}, std::abs(p.x), p.speed, index + static_cast<int>(i));
      // A patch of solid ground for the walker to fall on, just below the road surface.
      GameObject* floor = Empty(root, "WalkerFloor", {0, -0.65f, p.z + 6});
      floor->SetLayer(8);
      floor->AddComponent<BoxCollider>()->size = {40, 1, 30};
    }

    // The spawner, with the camera anchor it announces.
    const Framing framing = FramingOf(piece);
    GameObject* anchor = Empty(root, "CameraAnchor", framing.anchor);
    if (auto* camera = game::PlayerCameraController::HasInstance() ? game::PlayerCameraController::Instance() : nullptr) {
      camera->FollowDistance = framing.distance;
      camera->ElevationAngle = framing.elevation;
    }
    GameObject* idleCanvas = Empty(root, "IdleCanvas", Vec3(0.0f));
    idleCanvas->AddComponent<engine::Canvas>();
    GameObject* idle = Empty(*idleCanvas, "Idle", Vec3(0.0f));
    idle->AddComponent<engine::RectTransform>()->sizeDelta = {1080, 1920};
    GameObject* hint = Empty(*idle, "IdleHint", Vec3(0.0f));
    hint->AddComponent<engine::RectTransform>()->sizeDelta = {900, 120};
    GameObject* spawnerObject = Empty(root, "CarSpawner", Vec3(0.0f));
    auto* spawner = spawnerObject->AddComponent<game::CarSpawnManager>();
    spawner->CarIsLeft = piece.carIsLeft;
    spawner->AITraficLamb = Ref<game::TraficLambAI>(enemyLight);
    for (const std::string& kind : piece.enemyKinds) {
      const auto& variants = assets->enemies.at(kind);
      spawner->EnemyCarPrefab.push_back(variants[spawner->EnemyCarPrefab.size() % variants.size()]);
    }
    spawner->CarPrefab = {assets->ownCar};
    spawner->AmbulanceAndLikeObject = assets->ambulance;
    spawner->spawnEnemyTime = piece.firstWave;
    spawner->myCars = Ref<engine::SplineComputer>(ownLane);
    spawner->enemyCars = enemyLanes;
    spawner->SpawnIntervalDown = piece.waveDown;
    spawner->SpawnIntervalUp = piece.waveUp;
    spawner->cameraTarget = Ref<GameObject>(anchor);
    spawner->carGadgetCollect = gadgets;
    spawner->gadgetFoot = !gadgets.empty();
    spawner->PercentageStartPos = piece.startPercent;
    spawner->canvasIdle = Ref<engine::Canvas>(idleCanvas->GetComponent<engine::Canvas>());
    spawner->SpawnAmbulanceAndLikeObject = piece.ambulance;

    if (!keep) BuildChapterScenery(look, theme, night, level, roadPath, crossRoads, {{kBillboardAt, 6.0f}});
    // A billboard beyond the junction, facing the camera, for in-game placement adverts; on the
    // right, where the cross-traffic light does not stand in front of it.
    GameObject* sign = Empty(root, "Billboard", {kBillboardAt.x, 0, kBillboardAt.y});
    AddShape(*sign, "PostL", Kind::Cylinder, {-3, 3, 0.3f}, {0.4f, 6, 0.4f}, kPole);
    AddShape(*sign, "PostR", Kind::Cylinder, {3, 3, 0.3f}, {0.4f, 6, 0.4f}, kPole);
    GameObject* board = Empty(*sign, "BillboardBoard", {0, 6.5f, 0});
    AddShape(*board, "Frame", Kind::Box, Vec3(0.0f), {8.6f, 4.6f, 0.3f}, {0.95f, 0.95f, 0.95f, 1});
    board->AddComponent<PlacementBillboard>();
  });
}

}  // namespace content
