#pragma once
// The settings assets in content/resources/ as the game ships them, checked before the first scene:
// exactly one DawnlineSettings record and one TestAdNetwork record, every field present and sound,
// and the splash's game scene a scene of the build. A fault throws ContentError naming the file and
// the field, so a damaged asset stops the start instead of leaving the splash waiting.

#include <filesystem>

#include "engine/core/content_file.h"

namespace engine {
class Engine;
}

namespace content {

void CheckResourceFiles(const engine::Engine& engine);

}  // namespace content
