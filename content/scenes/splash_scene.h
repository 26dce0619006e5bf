#pragma once
// The splash scene (build index 0): the company logo grows in, a loading line appears, and the
// ad layer's splash hands over to the game scene named in its settings.

#include "platform/engine.h"

namespace content {

void BuildSplashScene(engine::Scene& scene);

}  // namespace content
