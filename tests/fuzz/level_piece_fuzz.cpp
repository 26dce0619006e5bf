// Level pieces: any text either loads as a piece that can be played to its end or is refused
// with a ContentError; nothing else.
#include <cmath>

#include "content/loaders/level_piece.h"
#include "tests/fuzz/fuzz_target.h"

using content::Junction;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  content::LevelPiece piece;
  try {
    piece = content::ParseLevelPiece(fuzz::Text(data, size), "level_01.json");
  } catch (const content::ContentError&) {
    return 0;
  }
  // A piece that loads can end: a reachable goal, a lane of bounded length on the ground, finite phases.
  if (piece.winCount < 1 || piece.winCount > 50) fuzz::Broken("goal out of range");
  auto onGround = [](engine::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= Junction::kGroundHalfSize &&
           std::abs(p.y) <= Junction::kGroundHalfSize;
  };
  float length = 0;
  for (size_t i = 0; i < piece.ownLanePoints.size(); ++i) {
    if (!onGround(piece.ownLanePoints[i])) fuzz::Broken("lane point off the ground");
    if (i > 0) length += glm::length(piece.ownLanePoints[i] - piece.ownLanePoints[i - 1]);
  }
  if (!(length <= Junction::kLongestLane + 1)) fuzz::Broken("lane too long to end");
  for (const engine::Vec2& coin : piece.coins)
    if (!onGround(coin)) fuzz::Broken("coin off the ground");
  for (float d : {piece.enemyLightDown, piece.enemyLightUp, piece.firstWave, piece.waveDown, piece.waveUp})
    if (!(d >= 0 && d <= 60)) fuzz::Broken("phase out of range");
  for (const auto& lane : piece.enemyLanes)
    if (lane.direction != 1 && lane.direction != -1) fuzz::Broken("lane without a direction");
  return 0;
}
