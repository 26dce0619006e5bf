#pragma once
// The world map's landmarks, one per stop (the home, the town, the farm ... the finish), each
// built round the origin of its site and facing the road at -x, and the building blocks they and
// the rest of the map are made of.

#include <string>

#include "content/builders/map_layout.h"

namespace content::map {

using Kind = engine::ShapeRenderer::Kind;

// ---- building blocks ------------------------------------------------------------------------------

GameObject* Part(GameObject& parent, const std::string& name, Kind kind, Vec3 at, Vec3 size, Color color,
                 Vec3 euler = Vec3(0.0f), bool emissive = false);
GameObject* Group(GameObject& parent, const std::string& name, Vec3 at, float yaw = 0, float scale = 1);
void AddTree(GameObject& parent, Vec3 at, float scale, bool dark = false);
// A cottage facing +z: walls, a pyramid roof, a door and two windows.
void AddHouse(GameObject& parent, Vec3 at, float yaw, Color walls, Color roof, float scale = 1);

// ---- landmarks: one per stop, built round the origin of `site`, facing the road at -x ----------

void BuildHome(GameObject& site);
void BuildTown(GameObject& site);
void BuildFarm(GameObject& site);
void BuildBridge(GameObject& site);
void BuildForest(GameObject& site);
void BuildLighthouse(GameObject& site);
void BuildWindmill(GameObject& site);
void BuildCastle(GameObject& site);
void BuildMountain(GameObject& site);
void BuildFair(GameObject& site);
void BuildCity(GameObject& site);
void BuildFinish(GameObject& site);

// The landmark of every stop, in the order of the stops, and the name of its object.
using Landmark = void (*)(GameObject&);
extern const Landmark kLandmarks[kStopCount];
extern const char* const kLandmarkNames[kStopCount];

}  // namespace content::map
