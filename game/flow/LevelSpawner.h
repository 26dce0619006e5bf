#pragma once
// Puts a fresh level into the game scene at every preparation: clears what the previous level
// left under the container, builds the level piece for the current level number, and picks a
// colour theme (sky, fog and ground tint) from a range that depends on the player's progress.

#include <memory>
#include <vector>

#include "platform/engine.h"

namespace game {

using namespace engine;

class LevelSpawner : public Component {
 public:
  Ref<Transform> Garbage;
  std::vector<std::shared_ptr<const Template>> LevelChunks;
  std::shared_ptr<Material> matGround;
  std::vector<std::shared_ptr<Material>> Skybox;
  std::vector<Color> groundColor;
  int randomTheme = 0;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

  void PrepareLevel();
  void ClearPreviusLevelObjects();
  void CreateNewLevelObject();
  void SetColorTheme();
};

}  // namespace game
