#pragma once
// The game scene's menu layer: the shop, map and settings buttons of the tap-to-play screen,
// the settings panel, the car shop with one item per catalogue car, and the overlay shown while
// a rewarded advert for a car loads.

#include "content/builders/level_builder.h"
#include "platform/engine.h"

namespace game {
class GameManager;
class UIPlayMenu;
}  // namespace game

namespace content {

// Builds the menu over everything else on `canvas`, and the UIMainMenu that holds the car
// catalogue; the game state gets the advert overlay.
void BuildMainMenu(engine::Scene& scene, engine::GameObject& canvas, const GameAssets& assets, game::GameManager& gm,
                   game::UIPlayMenu& playMenu);

}  // namespace content
