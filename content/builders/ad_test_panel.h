#pragma once
// The ad layer's developer screen: one button per operation of the ad test script, and the last
// lines of the log (the ad layer's lines show only with verbose logging on).

#include "platform/engine.h"

namespace content {

void BuildAdTestPanel(engine::Scene& scene);

}  // namespace content
