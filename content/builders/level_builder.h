#pragma once
// Turns a level piece's content file into the template the level builder instantiates: the
// junction's roads and look, the lanes, trigger zones, both lights, the car spawner and the
// pickups, speed-up zones, gadgets and pedestrians of that level.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/builders/templates.h"
#include "content/loaders/level_piece.h"

namespace content {

struct GameAssets {
  Look look;
  std::vector<CarEntry> cars;
  std::shared_ptr<const Template> ownCar;  // shows the chosen car's model
  std::shared_ptr<const Template> ambulance;
  std::shared_ptr<const Template> coin;
  std::map<std::string, std::vector<std::shared_ptr<const Template>>> enemies;  // by kind
};
std::shared_ptr<GameAssets> MakeGameAssets(std::vector<CarEntry> cars);

// How the follow camera frames a piece: where its anchor stands, and the camera's distance and
// elevation from it.
struct Framing {
  Vec3 anchor;
  float distance, elevation;
};
Framing FramingOf(const LevelPiece& piece);

// How long before each change of colour the computer light's amber lamp warns, seconds.
float AmberWarningOf(const LevelPiece& piece);

// Entry `index` of the level list. Past the end of the list a piece is drawn again for later
// levels and then looks like the player's chapter; `fileThemeAlways` keeps the file's theme (a
// designer trying one level file).
std::shared_ptr<const Template> MakeLevelPieceTemplate(const LevelPiece& piece, int index,
                                                       std::shared_ptr<const GameAssets> assets,
                                                       bool fileThemeAlways = false);

}  // namespace content
