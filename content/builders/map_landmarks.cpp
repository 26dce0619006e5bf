/*
 * Builds every landmark of the world map from plain coloured shapes, hung under a `site` object
 * that the caller has already placed and turned. Part adds one shape, and Group adds an empty
 * parent whose position, yaw and scale carry all that hangs below it, so a landmark can be laid
 * out in its own small frame. Shape positions are centres and sizes are full extents, so a part
 * rests on the ground when its y is half its height. The builders run once and keep no state;
 * afterwards only the Spin components change anything, frame by frame. Callers reach the builders
 * through the table at the end, whose order must match the names beside it.
 */
#include "content/builders/map_landmarks.h"

#include <random>

namespace content::map {

using engine::Transform;

// ---- building blocks ------------------------------------------------------------------------------

GameObject* Part(GameObject& parent, const std::string& name, Kind kind, Vec3 at, Vec3 size, Color color,
                 Vec3 euler, bool emissive) {
  GameObject* go = AddShape(parent, name, kind, at, size, color, emissive);
  // Angles are in degrees. An all-zero `euler` leaves the rotation as AddShape set it, so callers
  // can pass Vec3(0.0f) merely to reach the `emissive` argument.
  if (euler != Vec3(0.0f)) go->GetTransform().SetLocalRotation(engine::math::Euler(euler));
  return go;
}

// The scale is uniform and also shrinks or stretches the children's offsets, so a scaled group
// keeps its proportions and still stands on its own origin. Only yaw can be given here; a caller
// that needs another axis sets the rotation afterwards, as the sails and spokes do.
GameObject* Group(GameObject& parent, const std::string& name, Vec3 at, float yaw, float scale) {
  GameObject* go = engine::CreateObject(name, &parent.GetTransform());
  go->GetTransform().SetLocalPosition(at);
  go->GetTransform().SetLocalRotation(engine::math::Euler({0, yaw, 0}));
  go->GetTransform().SetLocalScale(Vec3(scale));
  return go;
}

// `dark` swaps the two greens between the lower and upper cone, so both kinds of tree use the same
// colours. The parts overlap to hide the joints: the trunk ends at 1.2 inside leaves that start at
// 0.9, and the top cone starts at 2.5 inside leaves that end at 3.7.
void AddTree(GameObject& parent, Vec3 at, float scale, bool dark) {
  GameObject* tree = Group(parent, "Tree", at, 0, scale);
  Part(*tree, "Trunk", Kind::Cylinder, {0, 0.6f, 0}, {0.45f, 1.2f, 0.45f}, kTrunk);
  Part(*tree, "Leaves", Kind::Cone, {0, 2.3f, 0}, {2.4f, 2.8f, 2.4f}, dark ? kLeafDark : kLeaf);
  Part(*tree, "Top", Kind::Cone, {0, 3.5f, 0}, {1.7f, 2.0f, 1.7f}, dark ? kLeaf : kLeafDark);
}

// A cottage facing +z: walls, a pyramid roof, a door and two windows.
void AddHouse(GameObject& parent, Vec3 at, float yaw, Color walls, Color roof, float scale) {
  GameObject* house = Group(parent, "House", at, yaw, scale);
  Part(*house, "Walls", Kind::Box, {0, 1.1f, 0}, {3.0f, 2.2f, 3.0f}, walls);
  Part(*house, "Roof", Kind::Pyramid, {0, 3.0f, 0}, {3.5f, 1.6f, 3.5f}, roof);
  // The front wall lies at z = 1.5. Door and windows span 1.49 to 1.55, sunk a little into the
  // wall so that no two faces share a plane and flicker.
  Part(*house, "Door", Kind::Box, {0, 0.6f, 1.52f}, {0.8f, 1.2f, 0.06f}, kWood);
  Part(*house, "WindowL", Kind::Box, {-0.95f, 1.35f, 1.52f}, {0.6f, 0.6f, 0.06f}, kWindow);
  Part(*house, "WindowR", Kind::Box, {0.95f, 1.35f, 1.52f}, {0.6f, 0.6f, 0.06f}, kWindow);
}

// ---- landmarks: one per stop, built round the origin of `site`, facing the road at -x ----------

void BuildHome(GameObject& site) {
  // A yaw of -90 turns the cottage's +z front towards -x, where the road is.
  AddHouse(site, {1.0f, 0, 1.5f}, -90, kWall, kRoofBlue, 1.1f);
  Part(site, "Garage", Kind::Box, {1.2f, 1.0f, -2.6f}, {3.2f, 2.0f, 3.0f}, {0.85f, 0.85f, 0.9f, 1});
  Part(site, "GarageDoor", Kind::Box, {-0.42f, 0.85f, -2.6f}, {0.06f, 1.6f, 2.4f}, {0.95f, 0.6f, 0.2f, 1});
  Part(site, "FlagPole", Kind::Cylinder, {-1.6f, 2.2f, 4.2f}, {0.15f, 4.4f, 0.15f}, Color::White());
  Part(site, "Flag", Kind::Box, {-1.6f, 3.9f, 4.85f}, {0.06f, 0.8f, 1.2f}, {0.95f, 0.25f, 0.3f, 1});
  AddTree(site, {3.8f, 0, -0.5f}, 0.8f);
}

// The three arrays are read with the same index, so a house added to one needs an entry in each
// and a higher loop limit. The first three houses form a row along the road, 3.8 apart, which
// leaves about half a unit between their 3.3 wide roofs; the fourth is larger and stands behind
// them.
void BuildTown(GameObject& site) {
  const Color walls[] = {kWall, {1.0f, 0.86f, 0.7f, 1}, {0.85f, 0.93f, 1.0f, 1}, {1.0f, 0.93f, 0.6f, 1}};
  const Color roofs[] = {kRoofRed, kRoofBlue, {0.35f, 0.7f, 0.4f, 1}, kRoofRed};
  const Vec3 spots[] = {{0.5f, 0, -3.5f}, {0.5f, 0, 0.3f}, {0.5f, 0, 4.1f}, {4.6f, 0, -1.6f}};
  for (int i = 0; i < 4; ++i) AddHouse(site, spots[i], -90, walls[i], roofs[i], i == 3 ? 1.2f : 0.95f);
  // The church: a tall tower under a spire.
  GameObject* church = Group(site, "Church", {5.0f, 0, 3.4f});
  Part(*church, "Tower", Kind::Box, {0, 2.6f, 0}, {1.8f, 5.2f, 1.8f}, kWall);
  Part(*church, "Spire", Kind::Pyramid, {0, 6.4f, 0}, {2.1f, 2.6f, 2.1f}, kRoofBlue);
  // A cylinder stands along y, so the quarter turn about z lays the disc against the tower's -x
  // face.
  Part(*church, "Clock", Kind::Cylinder, {-0.92f, 4.2f, 0}, {0.8f, 0.06f, 0.8f}, kGold, {0, 0, 90});
}

void BuildFarm(GameObject& site) {
  GameObject* barn = Group(site, "Barn", {1.5f, 0, -1.0f});
  Part(*barn, "Walls", Kind::Box, {0, 1.4f, 0}, {4.0f, 2.8f, 5.0f}, {0.80f, 0.22f, 0.18f, 1});
  Part(*barn, "Roof", Kind::Pyramid, {0, 3.6f, 0}, {4.6f, 1.6f, 5.6f}, kDark);
  Part(*barn, "Door", Kind::Box, {-2.02f, 1.0f, 0}, {0.06f, 2.0f, 1.8f}, Color::White());
  GameObject* silo = Group(site, "Silo", {2.0f, 0, 3.2f});
  Part(*silo, "Tank", Kind::Cylinder, {0, 2.4f, 0}, {1.8f, 4.8f, 1.8f}, kStone);
  // The sphere is centred on the tank's top edge and has its width, so the lower half is hidden
  // and the upper half makes the dome.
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
  // Each kerb is 0.9 wide and centred 0.35 outside the road's edge, so it overlaps the asphalt by
  // 0.1 and leaves no gap.
  for (float x : {-kRoadWidth * 0.5f - 0.35f, kRoadWidth * 0.5f + 0.35f}) {
    Part(site, "Kerb", Kind::Box, {x, road * 0.5f + 0.1f, 0}, {0.9f, road + 0.2f, 9.4f}, kStone);
    Part(site, "Railing", Kind::Box, {x, road + 1.0f, 0}, {0.25f, 0.25f, 9.0f}, Color::White());
    // Five posts, at z = -4, -2, 0, 2 and 4; the extra 0.01 in the limit keeps the last one
    // despite float rounding. Each post starts inside the kerb and ends at the railing's middle.
    for (float z = -4.0f; z <= 4.01f; z += 2.0f)
      Part(site, "Post", Kind::Box, {x, road + 0.55f, z}, {0.3f, 0.9f, 0.3f}, Color::White());
    Part(site, "Pier", Kind::Box, {x, -0.2f, 0}, {1.0f, 0.8f, 1.4f}, kStone);
  }
}

void BuildForest(GameObject& site) {
  // The generator is local with a fixed seed, so each call plants the same forest. All trees draw
  // from one sequence, so an added or removed draw shifts the trees after it.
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
    // Used as the band's width, not its radius: 2.2 at the foot down to 1.56 for the fifth band.
    // The bands are 1.6 high and end at y = 8, where the gallery begins.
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

namespace {

// Turns its object about its own forward axis: the windmill's sails, the big wheel.
class Spin : public engine::Component {
 public:
  float degreesPerSecond = 30;
  void Update() override {
    Transform& t = GetTransform();
    // Multiplying on the right applies the step in the object's own frame, so the spin keeps
    // whatever tilt or yaw was set before. Scaling by the frame time makes the speed independent
    // of the frame rate: at 40 degrees a second, a frame of 0.025 s turns 1 degree.
    t.SetLocalRotation(t.LocalRotation() * engine::math::Euler({0, 0, degreesPerSecond * engine::Time::DeltaTime()}));
  }
};

}  // namespace

void BuildWindmill(GameObject& site) {
  GameObject* mill = Group(site, "Windmill", {4.5f, 0, 0}, -90);
  Part(*mill, "Tower", Kind::Cylinder, {0, 2.6f, 0}, {2.8f, 5.2f, 2.8f}, kWall);
  Part(*mill, "Roof", Kind::Cone, {0, 6.0f, 0}, {3.2f, 1.8f, 3.2f}, kRoofRed);
  Part(*mill, "Door", Kind::Box, {0, 0.7f, 1.38f}, {0.8f, 1.4f, 0.1f}, kWood);
  // The sails have their own group so that Spin turns them and not the tower. The hub's centre is
  // 0.3 in front of the wall, whose radius is 1.4.
  GameObject* sails = Group(*mill, "Sails", {0, 5.0f, 1.7f});
  sails->AddComponent<Spin>()->degreesPerSecond = 40;
  Part(*sails, "Hub", Kind::Cylinder, Vec3(0.0f), {0.6f, 0.4f, 0.6f}, kDark, {90, 0, 0});
  for (int i = 0; i < 4; ++i) {
    GameObject* arm = Group(*sails, "Arm", Vec3(0.0f));
    // The arms stand at 20, 110, 200 and 290 degrees. The spars reach 4.5 from a hub 5 above the
    // ground, so their tips pass about 0.5 over it.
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
    // Every wall is modelled at z = `half` and swung round the castle's centre by its group's yaw,
    // which puts one on each side between the corner towers.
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
  // `at` is the middle of the peak's foot. For the peak 9 high and 10 wide, the cap runs from y =
  // 6 to 9.1 and is 3.6 wide where the rock is 3.33, so the rock never shows through it.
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
    // The legs lean inwards by 15 degrees, so their tops come together near the hub at y = 6.
    Part(*wheel, "Leg", Kind::Box, {-1.6f, 3.0f, z}, {0.3f, 6.4f, 0.3f}, Color::White(), {0, 0, -15});
    Part(*wheel, "Leg", Kind::Box, {1.6f, 3.0f, z}, {0.3f, 6.4f, 0.3f}, Color::White(), {0, 0, 15});
  }
  GameObject* rim = Group(*wheel, "Rim", {0, 6.0f, 0});
  rim->AddComponent<Spin>()->degreesPerSecond = 18;
  const Color cabins[] = {{0.95f, 0.3f, 0.35f, 1}, kGold, {0.3f, 0.7f, 0.95f, 1}, {0.45f, 0.85f, 0.45f, 1}};
  // The 0.8 in the rim bars' length belongs to this count: eight bars of 3.36 nearly close an
  // octagon whose sides would be 3.48. Another count needs a factor near 2 * tan(180 / count)
  // degrees. With eight spokes and four colours, opposite cars match.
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
  // Window rows start at 1.4 and stop 0.6 below the top: the tower 9 high gets five rows, the last
  // at 7.4, and the one 4.5 high gets two.
  for (const auto& t : towers) {
    GameObject* tower = Group(site, "Tower", t.at);
    Part(*tower, "Block", Kind::Box, {0, t.size.y * 0.5f, 0}, t.size, t.color);
    // Rows of windows on the side that faces the road.
    for (float y = 1.4f; y < t.size.y - 0.6f; y += 1.5f)
      Part(*tower, "Windows", Kind::Box, {-t.size.x * 0.5f - 0.02f, y, 0}, {0.05f, 0.6f, t.size.z * 0.75f}, kWindow);
    Part(*tower, "Roof", Kind::Box, {0, t.size.y + 0.15f, 0}, {t.size.x * 0.8f, 0.3f, t.size.z * 0.8f}, kDark);
  }
  // Stands on the tallest tower and repeats its x, z and height by hand, so it must be moved along
  // with that entry.
  Part(site, "Antenna", Kind::Cylinder, {5.6f, 14.5f, -0.6f}, {0.15f, 3.0f, 0.15f}, {0.9f, 0.3f, 0.3f, 1});
}

void BuildFinish(GameObject& site) {
  // A chequered arch over the road, and the trophy on a podium beside it.
  for (float x : {-kRoadWidth * 0.5f - 0.6f, kRoadWidth * 0.5f + 0.6f})
    Part(site, "ArchPost", Kind::Box, {x, 2.6f, 0}, {0.6f, 5.2f, 0.6f}, Color::White());
  // The ten columns cover x = -3 to 3 in fixed numbers, while the posts follow kRoadWidth; a
  // change of road width needs new numbers here.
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

// The index is the stop's number. A list shorter than kStopCount still compiles and leaves empty
// entries at its end, so a new stop needs its builder here and its name below, at the same place.
const Landmark kLandmarks[kStopCount] = {BuildHome,       BuildTown,     BuildFarm,   BuildBridge,
                                         BuildForest,     BuildLighthouse, BuildWindmill, BuildCastle,
                                         BuildMountain,   BuildFair,     BuildCity,   BuildFinish};
const char* const kLandmarkNames[kStopCount] = {"Home",  "Town",  "Farm",     "Bridge", "Forest", "Lighthouse",
                                                "Windmill", "Castle", "Mountain", "Fair",   "City",   "Finish"};

}  // namespace content::map
