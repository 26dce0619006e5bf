#pragma once
// The game scene (build index 1): the bus, the game state, the level builder with its hundred
// pieces, the camera, the screens and the play area.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/builders/level_builder.h"
#include "content/loaders/car_catalogue.h"
#include "content/loaders/level_piece.h"
#include "platform/engine.h"

namespace content {

// Everything the game scene is made from, loaded and checked once per run.
struct GameContent {
  std::vector<LevelPiece> pieces;
  std::shared_ptr<GameAssets> assets;
  std::vector<std::shared_ptr<const engine::Template>> chunks;
  // The catalogue's earlier orders, by which older saves number their cars.
  std::vector<std::vector<std::string>> formerCarOrders;
};
// Loads content/levels, content/cars.json and content/car_orders.json from the content folder; throws ContentError
// naming the file and the field on the first fault.
const GameContent& LoadGameContent(const std::filesystem::path& contentDir);

void BuildGameScene(engine::Scene& scene);

}  // namespace content
