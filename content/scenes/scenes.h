#pragma once
// The build list: which scene each build index builds.

#include "platform/engine.h"

namespace content {

// Registers every scene of the build with the engine.
void RegisterScenes(engine::Engine& engine);

}  // namespace content
