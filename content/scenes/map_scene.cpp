#include "content/scenes/map_scene.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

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
using Kind = engine::ShapeRenderer::Kind;

namespace {

// ---- palette ---------------------------------------------------------------------------------

const Color kSea{0.22f, 0.58f, 0.86f, 1};
const Color kShallows{0.42f, 0.78f, 0.90f, 1};
const Color kSand{0.96f, 0.87f, 0.62f, 1};
const Color kGrass{0.50f, 0.80f, 0.38f, 1};
const Color kRoad{0.33f, 0.34f, 0.38f, 1};
const Color kVerge{0.88f, 0.86f, 0.80f, 1};
const Color kDash{1, 1, 1, 1};
const Color kWall{0.97f, 0.93f, 0.84f, 1};
const Color kRoofRed{0.88f, 0.32f, 0.26f, 1};
const Color kRoofBlue{0.30f, 0.48f, 0.85f, 1};
const Color kWood{0.58f, 0.38f, 0.22f, 1};
const Color kStone{0.72f, 0.72f, 0.75f, 1};
const Color kDark{0.22f, 0.22f, 0.27f, 1};
const Color kLeaf{0.22f, 0.62f, 0.30f, 1};
const Color kLeafDark{0.16f, 0.50f, 0.26f, 1};
const Color kTrunk{0.48f, 0.32f, 0.18f, 1};
const Color kGold{1.0f, 0.80f, 0.18f, 1};
const Color kWindow{0.72f, 0.88f, 1.0f, 1};

// Ground heights: the sea, the sand, the grass on it, the verge and the road on top.
constexpr float kSeaTop = -0.4f, kSandTop = 0.05f, kGrassTop = 0.15f, kVergeTop = 0.25f, kRoadTop = 0.35f;
constexpr float kRoadWidth = 4.0f, kVergeWidth = 5.4f;
// How far the camera stands off the stop it looks at, and the view's slant.
constexpr float kCameraDistance = 84, kCameraElevation = 55;

// ---- the layout --------------------------------------------------------------------------------

// The stops, the side of the road each landmark stands on (+1 right, -1 left, 0 on the road),
// and the blobs of land the island is made of.
struct StopSite {
  Vec3 at;
  float side;
};
const StopSite kStops[] = {
    {{0, 0, -72}, 1},   {{-16, 0, -60}, -1}, {{-24, 0, -44}, -1}, {{-8, 0, -30}, 0},
    {{14, 0, -20}, 1},  {{24, 0, -6}, 1},    {{10, 0, 8}, -1},    {{-14, 0, 16}, -1},
    {{-24, 0, 30}, -1}, {{-6, 0, 44}, 1},    {{16, 0, 56}, 1},    {{4, 0, 72}, 0},
};
constexpr int kStopCount = static_cast<int>(std::size(kStops));
// The river the bridge stop crosses runs across the island at this depth.
constexpr float kRiverZ = -30;

struct Blob {
  float x, z, radius;
};
const Blob kLand[] = {{0, -68, 28}, {-14, -46, 30}, {6, -24, 32}, {16, -2, 32}, {-8, 16, 32},
                      {-14, 36, 30}, {8, 56, 30},   {4, 76, 24},  {30, -12, 20}};

// A point of the road's curve through p1 and p2 (Catmull-Rom), t from 0 to 1.
Vec3 CurvePoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

// The road's control points: a lead-in before the first stop, the stops, a run-out after the last.
std::vector<Vec3> RoadKnots() {
  std::vector<Vec3> knots;
  knots.push_back(kStops[0].at + (kStops[0].at - kStops[1].at) * 0.5f);
  for (const StopSite& stop : kStops) knots.push_back(stop.at);
  knots.push_back(kStops[kStopCount - 1].at + Vec3(0, 0, 7));
  return knots;
}

// The road as points about two units apart, from the lead-in to the run-out.
std::vector<Vec3> RoadSamples() {
  const std::vector<Vec3> k = RoadKnots();
  std::vector<Vec3> points;
  const size_t n = k.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const Vec3 p0 = k[i == 0 ? 0 : i - 1], p1 = k[i], p2 = k[i + 1], p3 = k[std::min(i + 2, n - 1)];
    const int steps = std::max(2, static_cast<int>(std::ceil(glm::length(p2 - p1) / 2.0f)));
    for (int s = 0; s < steps; ++s) points.push_back(CurvePoint(p0, p1, p2, p3, static_cast<float>(s) / steps));
  }
  points.push_back(k.back());
  return points;
}

// The road's heading at a stop, flat.
Vec3 HeadingAt(int stop) {
  const std::vector<Vec3> k = RoadKnots();
  const size_t i = static_cast<size_t>(stop) + 1;  // knot 0 is the lead-in
  Vec3 d = k[i + 1] - k[i - 1];
  d.y = 0;
  return glm::normalize(d);
}

Vec3 RightOf(Vec3 heading) { return {heading.z, 0, -heading.x}; }

float Yaw(Vec3 heading) { return glm::degrees(std::atan2(heading.x, heading.z)); }

// ---- building blocks ------------------------------------------------------------------------------

GameObject* Part(GameObject& parent, const std::string& name, Kind kind, Vec3 at, Vec3 size, Color color,
                 Vec3 euler = Vec3(0.0f), bool emissive = false) {
  GameObject* go = AddShape(parent, name, kind, at, size, color, emissive);
  if (euler != Vec3(0.0f)) go->GetTransform().SetLocalRotation(engine::math::Euler(euler));
  return go;
}

GameObject* Group(GameObject& parent, const std::string& name, Vec3 at, float yaw = 0, float scale = 1) {
  GameObject* go = engine::CreateObject(name, &parent.GetTransform());
  go->GetTransform().SetLocalPosition(at);
  go->GetTransform().SetLocalRotation(engine::math::Euler({0, yaw, 0}));
  go->GetTransform().SetLocalScale(Vec3(scale));
  return go;
}

void AddTree(GameObject& parent, Vec3 at, float scale, bool dark = false) {
  GameObject* tree = Group(parent, "Tree", at, 0, scale);
  Part(*tree, "Trunk", Kind::Cylinder, {0, 0.6f, 0}, {0.45f, 1.2f, 0.45f}, kTrunk);
  Part(*tree, "Leaves", Kind::Cone, {0, 2.3f, 0}, {2.4f, 2.8f, 2.4f}, dark ? kLeafDark : kLeaf);
  Part(*tree, "Top", Kind::Cone, {0, 3.5f, 0}, {1.7f, 2.0f, 1.7f}, dark ? kLeaf : kLeafDark);
}

// A cottage facing +z: walls, a pyramid roof, a door and two windows.
void AddHouse(GameObject& parent, Vec3 at, float yaw, Color walls, Color roof, float scale = 1) {
  GameObject* house = Group(parent, "House", at, yaw, scale);
  Part(*house, "Walls", Kind::Box, {0, 1.1f, 0}, {3.0f, 2.2f, 3.0f}, walls);
  Part(*house, "Roof", Kind::Pyramid, {0, 3.0f, 0}, {3.5f, 1.6f, 3.5f}, roof);
  Part(*house, "Door", Kind::Box, {0, 0.6f, 1.52f}, {0.8f, 1.2f, 0.06f}, kWood);
  Part(*house, "WindowL", Kind::Box, {-0.95f, 1.35f, 1.52f}, {0.6f, 0.6f, 0.06f}, kWindow);
  Part(*house, "WindowR", Kind::Box, {0.95f, 1.35f, 1.52f}, {0.6f, 0.6f, 0.06f}, kWindow);
}

// ---- landmarks: one per stop, built round the origin of `site`, facing the road at -x ----------

void BuildHome(GameObject& site) {
  AddHouse(site, {1.0f, 0, 1.5f}, -90, kWall, kRoofBlue, 1.1f);
  Part(site, "Garage", Kind::Box, {1.2f, 1.0f, -2.6f}, {3.2f, 2.0f, 3.0f}, {0.85f, 0.85f, 0.9f, 1});
  Part(site, "GarageDoor", Kind::Box, {-0.42f, 0.85f, -2.6f}, {0.06f, 1.6f, 2.4f}, {0.95f, 0.6f, 0.2f, 1});
  Part(site, "FlagPole", Kind::Cylinder, {-1.6f, 2.2f, 4.2f}, {0.15f, 4.4f, 0.15f}, Color::White());
  Part(site, "Flag", Kind::Box, {-1.6f, 3.9f, 4.85f}, {0.06f, 0.8f, 1.2f}, {0.95f, 0.25f, 0.3f, 1});
  AddTree(site, {3.8f, 0, -0.5f}, 0.8f);
}

void BuildTown(GameObject& site) {
  const Color walls[] = {kWall, {1.0f, 0.86f, 0.7f, 1}, {0.85f, 0.93f, 1.0f, 1}, {1.0f, 0.93f, 0.6f, 1}};
  const Color roofs[] = {kRoofRed, kRoofBlue, {0.35f, 0.7f, 0.4f, 1}, kRoofRed};
  const Vec3 spots[] = {{0.5f, 0, -3.5f}, {0.5f, 0, 0.3f}, {0.5f, 0, 4.1f}, {4.6f, 0, -1.6f}};
  for (int i = 0; i < 4; ++i) AddHouse(site, spots[i], -90, walls[i], roofs[i], i == 3 ? 1.2f : 0.95f);
  // The church: a tall tower under a spire.
  GameObject* church = Group(site, "Church", {5.0f, 0, 3.4f});
  Part(*church, "Tower", Kind::Box, {0, 2.6f, 0}, {1.8f, 5.2f, 1.8f}, kWall);
  Part(*church, "Spire", Kind::Pyramid, {0, 6.4f, 0}, {2.1f, 2.6f, 2.1f}, kRoofBlue);
  Part(*church, "Clock", Kind::Cylinder, {-0.92f, 4.2f, 0}, {0.8f, 0.06f, 0.8f}, kGold, {0, 0, 90});
}

void BuildFarm(GameObject& site) {
  GameObject* barn = Group(site, "Barn", {1.5f, 0, -1.0f});
  Part(*barn, "Walls", Kind::Box, {0, 1.4f, 0}, {4.0f, 2.8f, 5.0f}, {0.80f, 0.22f, 0.18f, 1});
  Part(*barn, "Roof", Kind::Pyramid, {0, 3.6f, 0}, {4.6f, 1.6f, 5.6f}, kDark);
  Part(*barn, "Door", Kind::Box, {-2.02f, 1.0f, 0}, {0.06f, 2.0f, 1.8f}, Color::White());
  GameObject* silo = Group(site, "Silo", {2.0f, 0, 3.2f});
  Part(*silo, "Tank", Kind::Cylinder, {0, 2.4f, 0}, {1.8f, 4.8f, 1.8f}, kStone);
  Part(*silo, "Dome", Kind::Sphere, {0, 4.8f, 0}, {1.8f, 1.6f, 1.8f}, kRoofRed);
  // Fields in stripes behind the barn, and a few hay bales.
  const Color crops[] = {{0.95f, 0.82f, 0.35f, 1}, {0.62f, 0.45f, 0.28f, 1}, {0.55f, 0.85f, 0.35f, 1}};
  for (int i = 0; i < 3; ++i)
    Part(site, "Field", Kind::Box, {6.5f + 2.2f * static_cast<float>(i), kGrassTop + 0.02f, 0}, {2.0f, 0.08f, 9.0f}, crops[i]);
  for (float z : {-4.5f, -3.2f})
    Part(site, "HayBale", Kind::Cylinder, {-0.2f, 0.55f, z}, {1.0f, 0.9f, 1.0f}, {0.98f, 0.85f, 0.4f, 1}, {0, 0, 90});
}

void BuildBridge(GameObject& site) {
  // The bridge runs along the road (+z here after the site's turn): a stone kerb on each side
  // with its railing, and the piers in the river. The site stands on the grass.
  const float road = kRoadTop - kGrassTop;
  for (float x : {-kRoadWidth * 0.5f - 0.35f, kRoadWidth * 0.5f + 0.35f}) {
    Part(site, "Kerb", Kind::Box, {x, road * 0.5f + 0.1f, 0}, {0.9f, road + 0.2f, 9.4f}, kStone);
    Part(site, "Railing", Kind::Box, {x, road + 1.0f, 0}, {0.25f, 0.25f, 9.0f}, Color::White());
    for (float z = -4.0f; z <= 4.01f; z += 2.0f)
      Part(site, "Post", Kind::Box, {x, road + 0.55f, z}, {0.3f, 0.9f, 0.3f}, Color::White());
    Part(site, "Pier", Kind::Box, {x, -0.2f, 0}, {1.0f, 0.8f, 1.4f}, kStone);
  }
}

void BuildForest(GameObject& site) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-0.6f, 0.6f), size(0.8f, 1.25f);
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 4; ++i)
      AddTree(site, {1.0f + 2.6f * static_cast<float>(row) + jitter(rng), 0, -4.5f + 3.0f * static_cast<float>(i) + jitter(rng)},
              size(rng), (row + i) % 2 == 0);
  GameObject* cabin = Group(site, "Cabin", {0.6f, 0, 6.0f}, -90, 0.8f);
  Part(*cabin, "Logs", Kind::Box, {0, 1.0f, 0}, {3.2f, 2.0f, 2.6f}, kWood);
  Part(*cabin, "Roof", Kind::Pyramid, {0, 2.6f, 0}, {3.6f, 1.4f, 3.0f}, kLeafDark);
}

void BuildLighthouse(GameObject& site) {
  GameObject* tower = Group(site, "Lighthouse", {4.0f, 0, 0});
  for (int i = 0; i < 5; ++i) {
    const float r = 2.2f - 0.16f * static_cast<float>(i);
    Part(*tower, "Band", Kind::Cylinder, {0, 0.8f + 1.6f * static_cast<float>(i), 0}, {r, 1.6f, r},
         i % 2 ? Color::White() : Color{0.90f, 0.20f, 0.20f, 1});
  }
  Part(*tower, "Gallery", Kind::Cylinder, {0, 8.15f, 0}, {2.4f, 0.3f, 2.4f}, kDark);
  Part(*tower, "Lamp", Kind::Cylinder, {0, 8.9f, 0}, {1.2f, 1.2f, 1.2f}, {1.0f, 0.95f, 0.55f, 1}, Vec3(0.0f), true);
  Part(*tower, "Cap", Kind::Cone, {0, 10.0f, 0}, {1.6f, 1.2f, 1.6f}, {0.90f, 0.20f, 0.20f, 1});
  for (const Vec3& rock : {Vec3(2.0f, 0.3f, 2.2f), Vec3(3.0f, 0.2f, -1.8f), Vec3(-1.2f, 0.25f, -2.6f)})
    Part(site, "Rock", Kind::Sphere, rock + Vec3(4, 0, 0), {1.6f, 1.0f, 1.4f}, {0.6f, 0.6f, 0.62f, 1});
  Part(site, "Keeper", Kind::Box, {1.0f, 0.8f, 2.8f}, {2.0f, 1.6f, 2.0f}, kWall);
  Part(site, "KeeperRoof", Kind::Pyramid, {1.0f, 2.1f, 2.8f}, {2.3f, 1.0f, 2.3f}, kRoofRed);
}

// Turns its object about its own forward axis: the windmill's sails, the big wheel.
class Spin : public engine::Component {
 public:
  float degreesPerSecond = 30;
  void Update() override {
    Transform& t = GetTransform();
    t.SetLocalRotation(t.LocalRotation() * engine::math::Euler({0, 0, degreesPerSecond * engine::Time::DeltaTime()}));
  }
};

void BuildWindmill(GameObject& site) {
  GameObject* mill = Group(site, "Windmill", {4.5f, 0, 0}, -90);
  Part(*mill, "Tower", Kind::Cylinder, {0, 2.6f, 0}, {2.8f, 5.2f, 2.8f}, kWall);
  Part(*mill, "Roof", Kind::Cone, {0, 6.0f, 0}, {3.2f, 1.8f, 3.2f}, kRoofRed);
  Part(*mill, "Door", Kind::Box, {0, 0.7f, 1.38f}, {0.8f, 1.4f, 0.1f}, kWood);
  GameObject* sails = Group(*mill, "Sails", {0, 5.0f, 1.7f});
  sails->AddComponent<Spin>()->degreesPerSecond = 40;
  Part(*sails, "Hub", Kind::Cylinder, Vec3(0.0f), {0.6f, 0.4f, 0.6f}, kDark, {90, 0, 0});
  for (int i = 0; i < 4; ++i) {
    GameObject* arm = Group(*sails, "Arm", Vec3(0.0f));
    arm->GetTransform().SetLocalRotation(engine::math::Euler({0, 0, 90.0f * static_cast<float>(i) + 20}));
    Part(*arm, "Sail", Kind::Box, {0, 2.3f, 0}, {0.9f, 3.8f, 0.08f}, Color::White());
    Part(*arm, "Spar", Kind::Box, {0, 2.3f, -0.06f}, {0.15f, 4.4f, 0.1f}, kWood);
  }
  AddTree(site, {7.0f, 0, 3.5f}, 0.9f);
}

void BuildCastle(GameObject& site) {
  GameObject* castle = Group(site, "Castle", {4.0f, 0, 0});
  const float half = 3.2f;
  for (float x : {-half, half})
    for (float z : {-half, half}) {
      Part(*castle, "Tower", Kind::Cylinder, {x, 2.4f, z}, {1.8f, 4.8f, 1.8f}, kStone);
      Part(*castle, "TowerRoof", Kind::Cone, {x, 5.6f, z}, {2.2f, 1.8f, 2.2f}, kRoofBlue);
    }
  for (int side = 0; side < 4; ++side) {
    GameObject* wall = Group(*castle, "Wall", Vec3(0.0f), 90.0f * static_cast<float>(side));
    Part(*wall, "Stones", Kind::Box, {0, 1.5f, half}, {2 * half, 3.0f, 0.8f}, {0.78f, 0.78f, 0.8f, 1});
    for (int i = 0; i < 4; ++i)
      Part(*wall, "Merlon", Kind::Box, {-2.1f + 1.4f * static_cast<float>(i), 3.25f, half}, {0.6f, 0.5f, 0.8f},
           {0.78f, 0.78f, 0.8f, 1});
  }
  Part(*castle, "Keep", Kind::Box, {0, 2.6f, 0}, {2.6f, 5.2f, 2.6f}, kStone);
  Part(*castle, "KeepRoof", Kind::Pyramid, {0, 6.0f, 0}, {3.0f, 1.6f, 3.0f}, kRoofRed);
  Part(*castle, "Gate", Kind::Box, {-half - 0.42f, 1.0f, 0}, {0.1f, 2.0f, 1.6f}, kWood);
  Part(*castle, "FlagPole", Kind::Cylinder, {0, 7.6f, 0}, {0.12f, 2.0f, 0.12f}, Color::White());
  Part(*castle, "Flag", Kind::Box, {0, 8.2f, 0.6f}, {0.06f, 0.7f, 1.1f}, kGold);
}

void BuildMountain(GameObject& site) {
  const struct {
    Vec3 at;
    float width, height;
  } peaks[] = {{{6.0f, 0, 0}, 10, 9}, {{9.5f, 0, -5.0f}, 8, 6.5f}, {{3.0f, 0, 5.0f}, 6.5f, 5}};
  for (const auto& p : peaks) {
    Part(site, "Peak", Kind::Cone, p.at + Vec3(0, p.height * 0.5f, 0), {p.width, p.height, p.width}, {0.58f, 0.52f, 0.48f, 1});
    // The snow cap: the peak's top third, a little proud of the rock.
    Part(site, "Snow", Kind::Cone, p.at + Vec3(0, p.height * (5.0f / 6.0f) + 0.05f, 0),
         {p.width * 0.36f, p.height / 3 + 0.1f, p.width * 0.36f}, Color::White());
  }
  AddTree(site, {0.5f, 0, -4.0f}, 0.8f, true);
  AddTree(site, {1.5f, 0, 7.5f}, 0.7f);
}

void BuildFair(GameObject& site) {
  GameObject* wheel = Group(site, "BigWheel", {2.5f, 0, 0}, -90);
  for (float z : {-0.9f, 0.9f}) {
    Part(*wheel, "Leg", Kind::Box, {-1.6f, 3.0f, z}, {0.3f, 6.4f, 0.3f}, Color::White(), {0, 0, -15});
    Part(*wheel, "Leg", Kind::Box, {1.6f, 3.0f, z}, {0.3f, 6.4f, 0.3f}, Color::White(), {0, 0, 15});
  }
  GameObject* rim = Group(*wheel, "Rim", {0, 6.0f, 0});
  rim->AddComponent<Spin>()->degreesPerSecond = 18;
  const Color cabins[] = {{0.95f, 0.3f, 0.35f, 1}, kGold, {0.3f, 0.7f, 0.95f, 1}, {0.45f, 0.85f, 0.45f, 1}};
  constexpr int kSpokes = 8;
  const float radius = 4.2f;
  for (int i = 0; i < kSpokes; ++i) {
    const float a = 360.0f * static_cast<float>(i) / kSpokes;
    GameObject* arm = Group(*rim, "Spoke", Vec3(0.0f));
    arm->GetTransform().SetLocalRotation(engine::math::Euler({0, 0, a}));
    Part(*arm, "Bar", Kind::Box, {0, radius * 0.5f, 0}, {0.14f, radius, 0.14f}, Color::White());
    Part(*arm, "Rim", Kind::Box, {0, radius, 0}, {radius * 0.8f, 0.2f, 0.2f}, {0.95f, 0.3f, 0.35f, 1});
    Part(*arm, "Car", Kind::Box, {0, radius + 0.2f, 0.45f}, {0.8f, 0.7f, 0.7f}, cabins[i % 4]);
  }
  Part(*rim, "Hub", Kind::Cylinder, Vec3(0.0f), {0.8f, 2.0f, 0.8f}, kGold, {90, 0, 0});
  // A striped tent beside it.
  GameObject* tent = Group(site, "Tent", {3.0f, 0, 6.0f});
  Part(*tent, "Base", Kind::Cylinder, {0, 0.8f, 0}, {3.4f, 1.6f, 3.4f}, Color::White());
  Part(*tent, "Top", Kind::Cone, {0, 2.4f, 0}, {3.8f, 1.8f, 3.8f}, {0.95f, 0.3f, 0.35f, 1});
  Part(*tent, "Pennant", Kind::Cone, {0, 3.6f, 0}, {0.4f, 0.8f, 0.4f}, kGold);
}

void BuildCity(GameObject& site) {
  const struct {
    Vec3 at;
    Vec3 size;
    Color color;
  } towers[] = {{{2.5f, 0, -2.5f}, {2.6f, 9, 2.6f}, {0.55f, 0.70f, 0.88f, 1}},
                {{2.5f, 0, 1.2f}, {2.4f, 6, 2.8f}, {0.92f, 0.92f, 0.95f, 1}},
                {{5.6f, 0, -0.6f}, {3.0f, 13, 3.0f}, {0.42f, 0.55f, 0.78f, 1}},
                {{5.8f, 0, 3.6f}, {2.6f, 8, 2.6f}, {0.98f, 0.82f, 0.55f, 1}},
                {{2.6f, 0, 4.8f}, {2.2f, 4.5f, 2.2f}, {0.85f, 0.55f, 0.55f, 1}},
                {{6.0f, 0, -4.6f}, {2.4f, 7, 2.4f}, {0.75f, 0.85f, 0.75f, 1}}};
  for (const auto& t : towers) {
    GameObject* tower = Group(site, "Tower", t.at);
    Part(*tower, "Block", Kind::Box, {0, t.size.y * 0.5f, 0}, t.size, t.color);
    // Rows of windows on the side that faces the road.
    for (float y = 1.4f; y < t.size.y - 0.6f; y += 1.5f)
      Part(*tower, "Windows", Kind::Box, {-t.size.x * 0.5f - 0.02f, y, 0}, {0.05f, 0.6f, t.size.z * 0.75f}, kWindow);
    Part(*tower, "Roof", Kind::Box, {0, t.size.y + 0.15f, 0}, {t.size.x * 0.8f, 0.3f, t.size.z * 0.8f}, kDark);
  }
  Part(site, "Antenna", Kind::Cylinder, {5.6f, 14.5f, -0.6f}, {0.15f, 3.0f, 0.15f}, {0.9f, 0.3f, 0.3f, 1});
}

void BuildFinish(GameObject& site) {
  // A chequered arch over the road, and the trophy on a podium beside it.
  for (float x : {-kRoadWidth * 0.5f - 0.6f, kRoadWidth * 0.5f + 0.6f})
    Part(site, "ArchPost", Kind::Box, {x, 2.6f, 0}, {0.6f, 5.2f, 0.6f}, Color::White());
  for (int i = 0; i < 10; ++i)
    for (int row = 0; row < 2; ++row)
      Part(site, "Chequer", Kind::Box, {-2.7f + 0.6f * static_cast<float>(i), 5.0f + 0.6f * static_cast<float>(row), 0},
           {0.6f, 0.6f, 0.3f}, (i + row) % 2 ? kDark : Color::White());
  GameObject* podium = Group(site, "Podium", {6.0f, 0, 1.5f});
  Part(*podium, "Step", Kind::Box, {0, 0.6f, 0}, {2.6f, 1.2f, 2.6f}, kRoofBlue);
  Part(*podium, "Stem", Kind::Cylinder, {0, 1.7f, 0}, {0.35f, 1.0f, 0.35f}, kGold, Vec3(0.0f), true);
  Part(*podium, "Cup", Kind::Sphere, {0, 2.7f, 0}, {1.4f, 1.4f, 1.4f}, kGold, Vec3(0.0f), true);
  Part(*podium, "Base", Kind::Cylinder, {0, 1.3f, 0}, {0.9f, 0.2f, 0.9f}, kGold, Vec3(0.0f), true);
  AddTree(site, {5.0f, 0, -3.0f}, 0.8f);
}

using Landmark = void (*)(GameObject&);
const Landmark kLandmarks[kStopCount] = {BuildHome,       BuildTown,     BuildFarm,   BuildBridge,
                                         BuildForest,     BuildLighthouse, BuildWindmill, BuildCastle,
                                         BuildMountain,   BuildFair,     BuildCity,   BuildFinish};
const char* const kLandmarkNames[kStopCount] = {"Home",  "Town",  "Farm",     "Bridge", "Forest", "Lighthouse",
                                                "Windmill", "Castle", "Mountain", "Fair",   "City",   "Finish"};

// ---- the island ------------------------------------------------------------------------------------

float DistanceToRoad(const std::vector<Vec3>& road, Vec3 p) {
  float best = 1e9f;
  for (const Vec3& r : road) best = std::min(best, glm::length(Vec2(r.x - p.x, r.z - p.z)));
  return best;
}

bool OnLand(Vec3 p, float margin) {
  for (const Blob& b : kLand)
    if (glm::length(Vec2(p.x - b.x, p.z - b.z)) < b.radius - margin) return true;
  return false;
}

void BuildIsland(GameObject& world) {
  Part(world, "Sea", Kind::Box, {0, kSeaTop - 0.5f, 0}, {700, 1, 700}, kSea);
  for (const Blob& b : kLand) {
    Part(world, "Shallows", Kind::Cylinder, {b.x, kSeaTop + 0.02f, b.z}, {2 * b.radius + 9, 0.04f, 2 * b.radius + 9}, kShallows);
    Part(world, "Beach", Kind::Cylinder, {b.x, (kSandTop + kSeaTop) * 0.5f, b.z}, {2 * b.radius + 3, kSandTop - kSeaTop, 2 * b.radius + 3}, kSand);
    Part(world, "Grass", Kind::Cylinder, {b.x, (kGrassTop + kSandTop) * 0.5f, b.z}, {2 * b.radius - 2, kGrassTop - kSandTop, 2 * b.radius - 2}, kGrass);
  }
  // The river the bridge crosses, from shore to shore.
  Part(world, "River", Kind::Box, {-8, kGrassTop + 0.01f, kRiverZ}, {74, 0.06f, 5.0f}, kShallows);
}

void BuildRoad(GameObject& world, const std::vector<Vec3>& road) {
  GameObject* group = Group(world, "Road", Vec3(0.0f));
  for (size_t i = 0; i + 1 < road.size(); ++i) {
    const Vec3 a = road[i], b = road[i + 1];
    const Vec3 mid = (a + b) * 0.5f;
    const float length = glm::length(b - a);
    const float yaw = Yaw(b - a);
    Part(*group, "Verge", Kind::Box, {mid.x, kVergeTop * 0.5f, mid.z}, {kVergeWidth, kVergeTop, length + 0.05f}, kVerge, {0, yaw, 0});
    Part(*group, "Asphalt", Kind::Box, {mid.x, kRoadTop * 0.5f, mid.z}, {kRoadWidth, kRoadTop, length + 0.05f}, kRoad, {0, yaw, 0});
    if (i % 2 == 0)
      Part(*group, "Dash", Kind::Box, {mid.x, kRoadTop + 0.01f, mid.z}, {0.28f, 0.02f, length * 0.6f}, kDash, {0, yaw, 0});
    // Round joints, so the bends have no notches.
    Part(*group, "VergeJoint", Kind::Cylinder, {b.x, kVergeTop * 0.5f, b.z}, {kVergeWidth, kVergeTop, kVergeWidth}, kVerge);
    Part(*group, "AsphaltJoint", Kind::Cylinder, {b.x, kRoadTop * 0.5f, b.z}, {kRoadWidth, kRoadTop, kRoadWidth}, kRoad);
  }
}

// Trees and rocks on the open grass, clear of the road and the landmarks; the same every time.
void BuildScenery(GameObject& world, const std::vector<Vec3>& road, const std::vector<Vec3>& sites) {
  GameObject* group = Group(world, "Scenery", Vec3(0.0f));
  std::mt19937 rng(2024);
  std::uniform_real_distribution<float> x(-50, 50), z(-95, 95), size(0.7f, 1.2f);
  int placed = 0;
  for (int attempt = 0; attempt < 2000 && placed < 70; ++attempt) {
    const Vec3 p(x(rng), kGrassTop, z(rng));
    if (!OnLand(p, 4) || DistanceToRoad(road, p) < 5 || std::abs(p.z - kRiverZ) < 4) continue;
    bool clear = true;
    for (const Vec3& s : sites) clear = clear && glm::length(Vec2(p.x - s.x, p.z - s.z)) > 10;
    if (!clear) continue;
    if (placed % 7 == 6)
      Part(*group, "Rock", Kind::Sphere, p + Vec3(0, 0.2f, 0), {1.4f * size(rng), 0.9f, 1.2f * size(rng)}, {0.65f, 0.65f, 0.66f, 1});
    else
      AddTree(*group, p, size(rng), placed % 3 == 0);
    ++placed;
  }
  // Two sailing boats off the shore.
  for (const Vec3& at : {Vec3(-46, kSeaTop, -10), Vec3(44, kSeaTop, 40)}) {
    GameObject* boat = Group(*group, "Boat", at, at.x > 0 ? 30.0f : -40.0f);
    Part(*boat, "Hull", Kind::Box, {0, 0.3f, 0}, {1.6f, 0.8f, 4.0f}, Color::White());
    Part(*boat, "Mast", Kind::Cylinder, {0, 2.6f, 0.2f}, {0.15f, 4.0f, 0.15f}, kWood);
    Part(*boat, "Sail", Kind::Pyramid, {0, 2.6f, -0.6f}, {0.08f, 3.4f, 1.8f}, {0.95f, 0.35f, 0.3f, 1});
  }
}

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
