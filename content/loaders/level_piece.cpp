/*
 * Reads level files into LevelPiece values and refuses any that break the junction's geometry or
 * the numbering. LoadLevelPieces collects the files by number, then passes each through
 * LoadLevelPiece to ParseLevelPiece, which does the field checks. The order of those checks
 * matters: the own lane and both cross roads are read first, because the limits for the lane's
 * end, the coins and the walkers are worked out from them. The first fault ends the load, so no
 * partial list is returned.
 */
#include "content/loaders/level_piece.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "content/builders/chapter_scenery.h"

namespace content {

namespace {
using engine::ContentReader;
using nlohmann::json;

// The message in ParseLevelPiece spells these names out again; a new kind has to be added in both
// places.
const std::vector<std::string> kEnemyKinds = {"car", "van", "bus", "stickman", "coinCar"};

// A point [x, z] on the junction's ground.
engine::Vec2 GroundPoint(const ContentReader& r, const std::string& field, const json& p) {
  // The shape is tested before p[0] and p[1] are read. In the returned Vec2 the ground's z is held
  // in y, which is why the checks below compare .y with z limits.
  if (!p.is_array() || p.size() != 2) r.FailValue(field, "a pair [x, z] of numbers", p);
  const double g = Junction::kGroundHalfSize;
  const double x = ContentReader::NumberValue(r, field + "[0]", p[0], -g, g);
  const double z = ContentReader::NumberValue(r, field + "[1]", p[1], -g, g);
  return {static_cast<float>(x), static_cast<float>(z)};
}

// Builds the field name used in messages: At("coins", 3) gives "coins[3]".
std::string At(const char* list, size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

// A coin this close to a cross lane's line is on that lane: a computer car's half width and the
// coin's radius, with a little room.
constexpr float kCoinClearOfLane = 2.5f;

// How far a point on the ground is from the own lane's path.
float DistanceToPath(const std::vector<engine::Vec2>& path, engine::Vec2 point) {
  // Takes the smallest distance to any segment. The path must hold at least one point, and
  // neighbouring points must differ, since a segment of zero length would divide by zero; the rule
  // that z rises along the lane ensures this.
  float nearest = glm::length(point - path.front());
  for (size_t i = 1; i < path.size(); ++i) {
    const engine::Vec2 a = path[i - 1], along = path[i] - a;
    // t is how far along the segment the closest spot lies, clamped so it never leaves the
    // segment. From (0, -40) to (0, 40) with the point (3, -20), t is 1600 / 6400 = 0.25, the spot
    // is (0, -20) and the distance 3.
    const float t = std::clamp(glm::dot(point - a, along) / glm::dot(along, along), 0.0f, 1.0f);
    nearest = std::min(nearest, glm::length(point - (a + along * t)));
  }
  return nearest;
}

}  // namespace

// Builds one piece field by field from text alone, without touching the disk. Values derived from
// others, such as CounterZ(), are used only after what they depend on has been read.
LevelPiece ParseLevelPiece(std::string_view text, const std::string& name) {
  const json doc = engine::ParseContentJson(text, name);
  const ContentReader r(name, doc);
  r.AllowOnly({"title", "theme", "winCount", "night", "carIsLeft", "ownLane", "enemyLanes", "secondRoad", "enemyKinds",
               "enemyLight", "enemyWaves", "ambulance", "barrier", "gadgets", "speedUps", "coins", "pedestrians"});

  LevelPiece p;
  // Only the name is known here; LoadLevelPiece replaces it with the real path.
  p.file = name;
  p.title = r.String("title");
  p.theme = r.String("theme");
  const auto& themes = ChapterThemes();
  if (std::find(themes.begin(), themes.end(), p.theme) == themes.end()) {
    std::string names;
    for (const std::string& t : themes) names += (names.empty() ? "" : ", ") + t;
    r.Fail("theme", "one of " + names);
  }
  p.winCount = r.Int("winCount", 1, 50);
  p.night = r.Bool("night");
  p.carIsLeft = r.Bool("carIsLeft");

  const ContentReader lane = r.Child("ownLane");
  lane.AllowOnly({"points", "startPercent"});
  const json& points = lane.Array("points", 2, 32);
  for (size_t i = 0; i < points.size(); ++i) p.ownLanePoints.push_back(GroundPoint(lane, At("points", i), points[i]));
  double length = 0;
  for (size_t i = 1; i < p.ownLanePoints.size(); ++i) {
    // Equal z is refused as well, which also keeps zero-length segments away from DistanceToPath.
    if (p.ownLanePoints[i].y <= p.ownLanePoints[i - 1].y)
      lane.Fail(At("points", i), "points that move forward (each z larger than the one before)");
    length += glm::length(p.ownLanePoints[i] - p.ownLanePoints[i - 1]);
  }
  if (length > Junction::kLongestLane)
    lane.Fail("points", "a lane at most " + engine::ToText(Junction::kLongestLane) + " units long, not " +
                            engine::ToText(static_cast<float>(length)));
  p.startPercent = lane.Number("startPercent", 0, 1);

  // Cross lanes, each within its road: z is measured from the road's middle.
  std::vector<std::string> laneFields;  // each lane's field, for the messages about coins
  // Used for both roads. `field` is the name inside the road's own object, `fullField` the name
  // from the top of the file. Each lane adds one entry to enemyLanes and one to laneFields, so the
  // same index fits both in the coin check.
  auto readLanes = [&p, &laneFields](const ContentReader& road, const char* field, const std::string& fullField,
                                     size_t most, float middle) {
    const json& lanes = road.Array(field, 1, most);
    for (size_t i = 0; i < lanes.size(); ++i) {
      const ContentReader e = road.Element(field, i);
      e.AllowOnly({"z", "direction"});
      EnemyLaneData enemy;
      // The file's z runs from -6 to 6 around its road, and the stored z is measured from the
      // junction: a lane at -3 on a second road at 22 is stored as 19.
      enemy.z = middle + e.Number("z", -Junction::kCrossHalfWidth + 1, Junction::kCrossHalfWidth - 1);
      enemy.direction = e.OneOf("direction", {1, -1}, "1 or -1");
      p.enemyLanes.push_back(enemy);
      laneFields.push_back(At(fullField.c_str(), i));
    }
  };
  readLanes(r, "enemyLanes", "enemyLanes", 3, 0);
  // Without this field secondRoad stays empty and LastCrossZ() is 0, so the counter keeps its
  // place at 12.
  if (r.Has("secondRoad")) {
    const ContentReader road = r.Child("secondRoad");
    road.AllowOnly({"z", "lanes"});
    p.secondRoad = road.Number("z", Junction::kSecondRoadNearest, Junction::kSecondRoadFarthest);
    readLanes(road, "lanes", "secondRoad.lanes", 2, *p.secondRoad);
  }
  // This has to wait until the second road is known, as that moves the counter. With one road the
  // lane must start at z -30.5 or before and reach 32; with a second road at 22 the counter is at
  // 34 and the lane must reach 54.
  if (p.ownLanePoints.front().y > Junction::kStopLineZ - 20 || p.ownLanePoints.back().y < p.CounterZ() + 20)
    lane.Fail("points", "a lane that starts at least 20 units before the stop line and ends 20 past the counter (z " +
                            engine::ToText(p.CounterZ()) + ")");
  // Repeated kinds are accepted and kept in the order written.
  const json& kinds = r.Array("enemyKinds", 1, 16);
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (!kinds[i].is_string() || std::find(kEnemyKinds.begin(), kEnemyKinds.end(), kinds[i].get<std::string>()) == kEnemyKinds.end())
      r.FailValue(At("enemyKinds", i), "one of car, van, bus, stickman, coinCar", kinds[i]);
    p.enemyKinds.push_back(kinds[i].get<std::string>());
  }
  const ContentReader light = r.Child("enemyLight");
  light.AllowOnly({"down", "up"});
  p.enemyLightDown = light.Number("down", 0.2, 60);
  // The value just read is the lower bound, so the range can never be reversed: with down at 3, up
  // must lie between 3 and 60. The waves below follow the same rule.
  p.enemyLightUp = light.Number("up", p.enemyLightDown, 60);
  const ContentReader waves = r.Child("enemyWaves");
  waves.AllowOnly({"first", "down", "up"});
  p.firstWave = waves.Number("first", 0, 60);
  p.waveDown = waves.Number("down", 0.2, 60);
  p.waveUp = waves.Number("up", p.waveDown, 60);
  p.ambulance = r.Bool("ambulance");
  // Asking Has first makes this field optional; a piece without it has no barrier.
  p.barrier = r.Has("barrier") && r.Bool("barrier");
  p.gadgets = r.Int("gadgets", 0, 8);

  const json& speedUps = r.Array("speedUps", 0, 4);
  // The upper limit comes to -15, so a zone's z stays at least 4.5 units before the stop line.
  for (size_t i = 0; i < speedUps.size(); ++i)
    p.speedUps.push_back(static_cast<float>(ContentReader::NumberValue(
        r, At("speedUps", i), speedUps[i], -Junction::kLaneHalfLength,
        Junction::kStopLineZ - 4.5)));
  const json& coins = r.Array("coins", 0, 32);
  for (size_t i = 0; i < coins.size(); ++i) {
    // A coin lies where no car stands still, so a car picks it up driving by and it is never drawn
    // on a waiting car's roof: not in the own cars' queue before the stop line, not on a cross lane.
    const engine::Vec2 coin = GroundPoint(r, At("coins", i), coins[i]);
    // Both conditions must hold for a refusal: z below -8 and less than 6.5 from the lane's path.
    // On a straight lane at x 0, a coin at (5, -20) is refused, while (7, -20) passes this test
    // because it lies beside the road.
    if (coin.y < Junction::kStopLineZ + kCoinClearOfLane &&
        DistanceToPath(p.ownLanePoints, coin) < Junction::kOwnRoadHalfWidth + kCoinClearOfLane)
      r.Fail(At("coins", i), "a coin past the stop line (z above " +
                                 engine::ToText(Junction::kStopLineZ + kCoinClearOfLane) +
                                 "): the own cars queue on the lane before it");
    // Only z is compared, so a cross lane counts over its whole length, whatever the coin's x. A
    // lane at z 3 rules out coins between 0.5 and 5.5.
    for (size_t k = 0; k < p.enemyLanes.size(); ++k)
      if (std::abs(coin.y - p.enemyLanes[k].z) < kCoinClearOfLane)
        r.Fail(At("coins", i), "a coin off the cross lanes (at least " + engine::ToText(kCoinClearOfLane) +
                                   " from " + laneFields[k] + ", which runs at z " + engine::ToText(p.enemyLanes[k].z) + ")");
    p.coins.push_back(coin);
  }
  const json& walkers = r.Array("pedestrians", 0, 4);
  for (size_t i = 0; i < walkers.size(); ++i) {
    const ContentReader w = r.Element("pedestrians", i);
    w.AllowOnly({"x", "z", "speed"});
    PedestrianData walker;
    walker.x = w.Number("x", -20, 20);
    // Walkers start past the counter: from z 14 with one road, from 36 with a second road at 22.
    walker.z = w.Number("z", p.CounterZ() + 2, 60);
    walker.speed = w.Number("speed", 0.5, 6);
    p.pedestrians.push_back(walker);
  }
  return p;
}

LevelPiece LoadLevelPiece(const std::filesystem::path& file) {
  LevelPiece piece = ParseLevelPiece(engine::ReadContentText(file), file.string());
  piece.file = file;
  return piece;
}

// Names are checked and sorted before any piece is parsed, so a misnamed file is reported ahead of
// a fault inside a level. In the result, level n stands at index n - 1.
std::vector<LevelPiece> LoadLevelPieces(const std::filesystem::path& folder) {
  // The calls that take ec report trouble through it instead of throwing, so it can be turned into
  // a ContentError naming the folder.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    throw ContentError(folder.string() + ": " + (std::filesystem::exists(folder, ec) ? "is not a folder" : "missing") +
                       " (expected the folder of level pieces, level_01.json on)");
  // Level number -> file; only level_NN.json files belong here, so a stray file is never an extra level.
  std::map<int, std::filesystem::path> numbered;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().string();
    // 11 is the length of "level_" plus ".json": "level_07.json" has 13 characters, which leaves 2
    // digits, "07". The size test keeps the subtraction from wrapping around on short names.
    const std::string digits = name.size() > 11 ? name.substr(6, name.size() - 11) : "";
    // Two to four digits and nothing else mean that stoi below can neither fail nor overflow.
    const bool wellNamed = name.starts_with("level_") && name.ends_with(".json") && digits.size() >= 2 &&
                           digits.size() <= 4 && std::all_of(digits.begin(), digits.end(), ::isdigit);
    if (!wellNamed)
      throw ContentError(path.string() + ": not a level piece (the files here are named level_NN.json, "
                                         "numbered from level_01.json on)");
    const int number = std::stoi(digits);
    if (number == 0) throw ContentError(path.string() + ": level pieces are numbered from level_01.json on");
    // Different names can give one number, as level_01.json and level_001.json do; emplace keeps
    // the first and reports the clash.
    if (auto [at, added] = numbered.emplace(number, path); !added)
      throw ContentError(path.string() + ": the same level number as " + at->second.filename().string());
  }
  // A read error ends the loop quietly, so it is tested here, before the empty check, which would
  // otherwise blame an unreadable folder for having no levels.
  if (ec) throw ContentError(folder.string() + ": cannot be read (" + ec.message() + ")");
  if (numbered.empty()) throw ContentError(folder.string() + ": no level pieces (level_NN.json) found");
  std::vector<LevelPiece> pieces;
  int expected = 1;
  // The map runs by number, so level_100 follows level_99, which sorting by name would not give.
  // With files 1, 2 and 4, expected is 3 when 4 arrives, and level_03.json is named as the gap.
  for (const auto& [number, file] : numbered) {
    if (number != expected) {
      char missing[32];
      std::snprintf(missing, sizeof missing, "level_%02d.json", expected);
      throw ContentError((folder / missing).string() + ": missing (level pieces are numbered without gaps; " +
                         file.filename().string() + " comes next)");
    }
    pieces.push_back(LoadLevelPiece(file));
    ++expected;
  }
  return pieces;
}

}  // namespace content
