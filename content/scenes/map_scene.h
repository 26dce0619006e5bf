#pragma once
// The world-map scene (build index 2): a low-poly island seen from above at an angle, a road
// winding through twelve stops (one per ten levels, plus the one beyond level 100), each a
// little landmark; the player's car parked at the saved level's stop, the marker over it, the
// level caption and the play button that goes back to the game.

#include "platform/engine.h"

namespace content {

void BuildMapScene(engine::Scene& scene);

}  // namespace content
