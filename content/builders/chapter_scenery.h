#pragma once
// The look of each chapter of ten levels, as the world map's stops show it: a town, the
// countryside, the coast, the desert, the snow, the city at night. A theme gives the sky, the
// ground, the fog and the scenery built round the junction; night pieces keep their chapter's
// scenery under a night sky.

#include <string>
#include <vector>

#include "platform/engine.h"

namespace content {

struct ChapterPalette {
  engine::Color skyTop, skyHorizon, ground, fog;
};

// The themes a level file may name, in the order the chapters first bring them.
const std::vector<std::string>& ChapterThemes();
// The look of the chapter a level belongs to (0-based level number): ten levels a chapter.
const std::string& ChapterTheme(int levelNumber);
// A chapter that is always played at night (the city).
bool NightChapter(const std::string& theme);
// The palette of a theme, by day or by night.
ChapterPalette PaletteOf(const std::string& theme, bool night);
// A round patch of ground the scenery leaves free: (x, z) and a radius.
struct KeepClear {
  engine::Vec2 at;
  float radius;
};
// Houses, trees, fields, water and props round the junction, kept clear of the own road, the cross
// roads (by the z of their middles) and the patches given; the same for the same level every time,
// varied from level to level by `index`.
void BuildChapterScenery(engine::GameObject& look, const std::string& theme, bool night, int index,
                         const std::vector<engine::Vec3>& ownRoad, const std::vector<float>& crossRoads,
                         const std::vector<KeepClear>& keepClear);

}  // namespace content
