#pragma once
// Physics as the game sees it: named layers, colliders, rigid bodies and joints, raycasts and
// the trigger and collision calls that arrive on components.

#include "engine/physics/physics.h"
