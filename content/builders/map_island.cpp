#include "content/builders/map_island.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "content/builders/map_landmarks.h"

namespace content::map {

using engine::Vec2;

// ---- the island ------------------------------------------------------------------------------------

namespace {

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

// How far a straight piece of road `width` wide reaches past a joint where the road turns from
// `in` to `out`, so that its outer edge meets the next piece's outer edge on the bisector: the
// pieces then meet in a mitred corner (the inner overlap lies inside the other piece).
float MitreReach(Vec3 in, Vec3 out, float width) {
  const Vec2 a = glm::normalize(Vec2(in.x, in.z)), b = glm::normalize(Vec2(out.x, out.z));
  const float turn = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
  return 0.5f * width * std::tan(0.5f * std::min(turn, 1.2f));
}

}  // namespace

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
  // The samples lie two units apart, so the road turns by a few degrees at each: the pieces meet
  // in mitred corners, which at that angle are as round as a joint can look, and cost two boxes a
  // piece rather than two round joints more.
  auto reach = [&](size_t joint, float width) {
    if (joint == 0 || joint + 1 >= road.size()) return 0.0f;
    return MitreReach(road[joint] - road[joint - 1], road[joint + 1] - road[joint], width);
  };
  for (size_t i = 0; i + 1 < road.size(); ++i) {
    const Vec3 a = road[i], b = road[i + 1];
    const Vec3 along = glm::normalize(b - a);
    const float length = glm::length(b - a);
    const float yaw = Yaw(b - a);
    for (const auto& [name, width, top, color] : {std::tuple{"Verge", kVergeWidth, kVergeTop, kVerge},
                                                  std::tuple{"Asphalt", kRoadWidth, kRoadTop, kRoad}}) {
      const float back = reach(i, width), ahead = reach(i + 1, width);
      const Vec3 mid = (a + b) * 0.5f + along * (0.5f * (ahead - back));
      Part(*group, name, Kind::Box, {mid.x, top * 0.5f, mid.z}, {width, top, length + back + ahead + 0.05f}, color, {0, yaw, 0});
    }
    if (i % 2 == 0) {
      const Vec3 mid = (a + b) * 0.5f;
      Part(*group, "Dash", Kind::Box, {mid.x, kRoadTop + 0.01f, mid.z}, {0.28f, 0.02f, length * 0.6f}, kDash, {0, yaw, 0});
    }
  }
  // Both ends are round.
  for (const Vec3& end : {road.front(), road.back()}) {
    Part(*group, "VergeJoint", Kind::Cylinder, {end.x, kVergeTop * 0.5f, end.z}, {kVergeWidth, kVergeTop, kVergeWidth}, kVerge);
    Part(*group, "AsphaltJoint", Kind::Cylinder, {end.x, kRoadTop * 0.5f, end.z}, {kRoadWidth, kRoadTop, kRoadWidth}, kRoad);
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

}  // namespace content::map
