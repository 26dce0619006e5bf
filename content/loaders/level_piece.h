#pragma once
// A level piece as its content file describes it, and the loader that checks every field.
// A wrong or missing field stops start-up with one message naming the file, the field and what
// was expected.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/content_file.h"
#include "platform/engine.h"

namespace content {

using engine::ContentError;

struct EnemyLaneData {
  float z = 0;        // where the lane crosses the own lane
  int direction = 1;  // +1 drives towards +x, -1 towards -x
};

struct PedestrianData {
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
  std::vector<EnemyLaneData> enemyLanes;    // both cross roads' lanes, z measured from the junction's middle
  std::optional<float> secondRoad;          // z of a second cross road's middle, further along the own lane
  std::vector<std::string> enemyKinds;      // "car", "van", "bus", "stickman", "coinCar"
  float enemyLightDown = 3, enemyLightUp = 5;
  float firstWave = 1, waveDown = 2, waveUp = 4;
  bool ambulance = false;
  bool barrier = false;                      // a barrier arm at the stop line that lifts on green
  int gadgets = 0;
  std::vector<float> speedUps;              // z of speed-up zones on the own lane
  std::vector<engine::Vec2> coins;          // (x, z)
  std::vector<PedestrianData> pedestrians;

  // The own lane's zones past the crossing sit beyond the last cross road.
  float LastCrossZ() const { return secondRoad.value_or(0.0f); }
  float StarsZ() const;
  float CounterZ() const;
};

// Junction geometry every piece shares: the own lane runs along +z through the origin.
struct Junction {
  static constexpr float kStopLineZ = -10.5f;   // the own lane's stop line, a car length before the crossing
  static constexpr float kStarsZ = 8.5f;        // leaving the crossing zone (past the last cross road's middle)
  static constexpr float kCounterZ = 12.0f;     // the crossing counter, just past "Stars"
  static constexpr float kSecondRoadNearest = 20.0f, kSecondRoadFarthest = 24.0f;  // a second road's middle
  static constexpr float kOwnRoadHalfWidth = 4.0f;  // the own lane's road is 8 wide
  static constexpr float kEnemyStopX = 9.0f;    // distance of a computer lane's stop line from the own lane
  static constexpr float kLaneHalfLength = 75.0f;
  static constexpr float kCrossHalfWidth = 7.0f;  // computer lanes must cross within this of their road's middle
  static constexpr float kGroundHalfSize = 130.0f;  // the ground is 260 units square around the crossing
  static constexpr float kLongestLane = 400.0f;     // an own lane a car drives in half a minute at most
};

inline float LevelPiece::StarsZ() const { return LastCrossZ() + Junction::kStarsZ; }
inline float LevelPiece::CounterZ() const { return LastCrossZ() + Junction::kCounterZ; }

LevelPiece LoadLevelPiece(const std::filesystem::path& file);
// The piece written in `text`; `name` is the file named in errors.
LevelPiece ParseLevelPiece(std::string_view text, const std::string& name);
// Every level_NN.json of the folder, in order, numbered from 01 on without a gap. Anything else in
// the folder, a gap or a bad piece throws ContentError.
std::vector<LevelPiece> LoadLevelPieces(const std::filesystem::path& folder);

}  // namespace content
