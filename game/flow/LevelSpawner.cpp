/*
 * Builds the level when the prepare event arrives: it clears the previous pieces, instantiates one
 * chunk and picks a colour theme. Start raises that event itself, which leads back to PrepareLevel
 * here through the subscription made in OnEnable.
 */
#include "game/flow/LevelSpawner.h"

#include "game/flow/EventManager.h"
#include "game/flow/GameManager.h"

namespace game {

void LevelSpawner::OnEnable() {
  if (auto* bus = EventManager::Instance()) bus->AddOnPrepareLevel(this, &LevelSpawner::PrepareLevel);
}

void LevelSpawner::OnDisable() {
  if (auto* bus = EventManager::Instance()) bus->RemoveOnPrepareLevel(this, &LevelSpawner::PrepareLevel);
}

void LevelSpawner::Start() {
  if (auto* bus = EventManager::Instance()) bus->PrepareLevel();
}

void LevelSpawner::PrepareLevel() {
  // Clearing must come first, since the new piece becomes a child of the same container and would
  // be destroyed with the old ones.
  ClearPreviusLevelObjects();
  CreateNewLevelObject();
}

void LevelSpawner::ClearPreviusLevelObjects() {
  Transform* garbage = Garbage.Get();
  if (!garbage) return;
  // Every direct child goes, inactive ones included; destruction lands at the end of the frame.
  const std::vector<Transform*> children = garbage->Children();
  for (Transform* child : children) Destroy(&child->GetGameObject());
}

void LevelSpawner::CreateNewLevelObject() {
  const int n = static_cast<int>(LevelChunks.size());
  if (n == 0) {
    Debug::LogError("LevelSpawner has no level pieces to build");
    return;
  }
  GameManager* gm = GameManager::Instance();
  const int level = gm && gm->datas ? gm->datas->LevelNumber : 0;
  // The first n levels take their chunks in order, later ones a random chunk: with 10 chunks,
  // level 3 builds chunk 3 and level 12 any of 0 to 9.
  const int index = level >= 0 && level < n ? level : Random::Range(0, n);
  const Template& chunk = *LevelChunks[static_cast<size_t>(index)];
  GameObject* piece = Instantiate(chunk);
  if (Transform* garbage = Garbage.Get()) piece->GetTransform().SetParent(garbage, true);
  SetColorTheme();
}

void LevelSpawner::SetColorTheme() {
  if (groundColor.empty()) return;
  GameManager* gm = GameManager::Instance();
  const int level = gm && gm->datas ? gm->datas->LevelNumber : 0;
  const int themes = static_cast<int>(groundColor.size());
  // Levels below 30 draw from themes 0 to 3, later ones from 4 up: with 8 themes, 4 to 7.
  randomTheme = level >= 30 ? Random::Range(4, themes) : Random::Range(0, 4);
  if (randomTheme >= themes) randomTheme = themes - 1;  // a scene with fewer than five themes stays in range
  const Color tint = groundColor[static_cast<size_t>(randomTheme)];
  if (matGround) matGround->SetColor("_HeightFogColor", tint);
  // Skybox may be shorter than groundColor; a theme without its own sky leaves the current one in
  // place.
  if (static_cast<size_t>(randomTheme) < Skybox.size()) RenderSettings::Skybox() = Skybox[static_cast<size_t>(randomTheme)];
  RenderSettings::FogColor() = tint;
}

}  // namespace game
