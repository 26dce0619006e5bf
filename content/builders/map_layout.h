#pragma once
// The world map's ground plan, shared by its island, its landmarks and its scene: the colours,
// the heights of the sea, the sand, the grass and the road, the twelve stops with the side each
// landmark stands on, the blobs of land, and the road's curve through the stops.

#include <iterator>
#include <vector>

#include "content/builders/templates.h"

namespace content::map {

// ---- palette ---------------------------------------------------------------------------------

inline const Color kSea{0.22f, 0.58f, 0.86f, 1};
inline const Color kShallows{0.42f, 0.78f, 0.90f, 1};
inline const Color kSand{0.96f, 0.87f, 0.62f, 1};
inline const Color kGrass{0.50f, 0.80f, 0.38f, 1};
inline const Color kRoad{0.33f, 0.34f, 0.38f, 1};
inline const Color kVerge{0.88f, 0.86f, 0.80f, 1};
inline const Color kDash{1, 1, 1, 1};
inline const Color kWall{0.97f, 0.93f, 0.84f, 1};
inline const Color kRoofRed{0.88f, 0.32f, 0.26f, 1};
inline const Color kRoofBlue{0.30f, 0.48f, 0.85f, 1};
inline const Color kWood{0.58f, 0.38f, 0.22f, 1};
inline const Color kStone{0.72f, 0.72f, 0.75f, 1};
inline const Color kDark{0.22f, 0.22f, 0.27f, 1};
inline const Color kLeaf{0.22f, 0.62f, 0.30f, 1};
inline const Color kLeafDark{0.16f, 0.50f, 0.26f, 1};
inline const Color kTrunk{0.48f, 0.32f, 0.18f, 1};
inline const Color kGold{1.0f, 0.80f, 0.18f, 1};
inline const Color kWindow{0.72f, 0.88f, 1.0f, 1};

// Ground heights: the sea, the sand, the grass on it, the verge and the road on top.
inline constexpr float kSeaTop = -0.4f, kSandTop = 0.05f, kGrassTop = 0.15f, kVergeTop = 0.25f, kRoadTop = 0.35f;
inline constexpr float kRoadWidth = 4.0f, kVergeWidth = 5.4f;

// ---- the layout --------------------------------------------------------------------------------

// The stops, the side of the road each landmark stands on (+1 right, -1 left, 0 on the road),
// and the blobs of land the island is made of.
struct StopSite {
  Vec3 at;
  float side;
};
inline const StopSite kStops[] = {
    {{0, 0, -72}, 1},   {{-16, 0, -60}, -1}, {{-24, 0, -44}, -1}, {{-8, 0, -30}, 0},
    {{14, 0, -20}, 1},  {{24, 0, -6}, 1},    {{10, 0, 8}, -1},    {{-14, 0, 16}, -1},
    {{-24, 0, 30}, -1}, {{-6, 0, 44}, 1},    {{16, 0, 56}, 1},    {{4, 0, 72}, 0},
};
inline constexpr int kStopCount = static_cast<int>(std::size(kStops));
// The river the bridge stop crosses runs across the island at this depth.
inline constexpr float kRiverZ = -30;

struct Blob {
  float x, z, radius;
};
inline const Blob kLand[] = {{0, -68, 28}, {-14, -46, 30}, {6, -24, 32}, {16, -2, 32}, {-8, 16, 32},
                             {-14, 36, 30}, {8, 56, 30},   {4, 76, 24},  {30, -12, 20}};

// The road as points about two units apart, from the lead-in to the run-out.
std::vector<Vec3> RoadSamples();
// The road's heading at a stop, flat.
Vec3 HeadingAt(int stop);
Vec3 RightOf(Vec3 heading);
float Yaw(Vec3 heading);

}  // namespace content::map
