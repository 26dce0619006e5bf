#pragma once
// A level piece as its content file describes it, and the loader that checks every field.
// A wrong or missing field stops start-up with one message naming the file, the field and what
// was expected.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace content {

struct ContentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct EnemyLaneSpec {
  float z = 0;        // where the lane crosses the own lane
  int direction = 1;  // +1 drives towards +x, -1 towards -x
};

struct PedestrianSpec {
  float x = 0, z = 0;  // where the walk starts; the figure walks across the own lane and back
  float speed = 2;
};

struct LevelPiece {
  std::filesystem::path file;
  std::string title;
  std::string theme;  // the chapter's look: one of ChapterThemes()
  int winCount = 3;
  bool night = false;
  bool carIsLeft = false;
  std::vector<engine::Vec2> ownLanePoints;  // (x, z) pairs on the ground
  float startPercent = 0.3f;
  std::vector<EnemyLaneSpec> enemyLanes;
  std::vector<std::string> enemyKinds;      // "car", "van", "bus", "stickman", "coinCar"
  float enemyLightDown = 3, enemyLightUp = 5;
  float firstWave = 1, waveDown = 2, waveUp = 4;
  bool ambulance = false;
  bool barrier = false;                      // a barrier arm at the stop line that lifts on green
  int gadgets = 0;
  std::vector<float> speedUps;              // z of speed-up zones on the own lane
  std::vector<engine::Vec2> coins;          // (x, z)
  std::vector<PedestrianSpec> pedestrians;
};

// Junction geometry every piece shares: the own lane runs along +z through the origin.
struct Junction {
  static constexpr float kStopLineZ = -10.5f;   // the own lane's stop line, a car length before the crossing
  static constexpr float kStarsZ = 8.5f;        // leaving the crossing zone
  static constexpr float kCounterZ = 12.0f;     // the crossing counter, just past "Stars"
  static constexpr float kEnemyStopX = 9.0f;    // distance of a computer lane's stop line from the own lane
  static constexpr float kLaneHalfLength = 75.0f;
  static constexpr float kCrossHalfWidth = 7.0f;  // computer lanes must cross within |z| < this
};

LevelPiece LoadLevelPiece(const std::filesystem::path& file);
// Every level_NN.json of the folder, in order; throws ContentError on the first bad one.
std::vector<LevelPiece> LoadLevelPieces(const std::filesystem::path& folder);

}  // namespace content
