#pragma once
// The world map's island: the sea round the blobs of land, the river the bridge crosses, the road
// from stop to stop, and the trees, rocks and boats on the open ground and off the shore.

#include <vector>

#include "content/builders/map_layout.h"

namespace content::map {

void BuildIsland(GameObject& world);
void BuildRoad(GameObject& world, const std::vector<Vec3>& road);
// Trees and rocks on the open grass, clear of the road and the landmarks; the same every time.
void BuildScenery(GameObject& world, const std::vector<Vec3>& road, const std::vector<Vec3>& sites);

}  // namespace content::map
