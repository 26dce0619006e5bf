/*
 * Turns level files in JSON into checked LevelPiece values. LoadLevelPieces finds and sorts the
 * files of a folder and passes each to LoadLevelPiece, which reads every field through a Reader.
 * The Reader checks type and range and throws ContentError with the file and the path of the
 * field, so a piece is returned only when all its checks have passed. Rules that tie several
 * values together, such as a lane that runs forward, are checked beside the reads.
 */
#include "content/level_piece.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "content/chapter_scenery.h"

namespace content {

namespace {
using nlohmann::json;

// Reads fields of one JSON object, naming the file and the field path in every complaint.
class Reader {
 public:
  // Keeps references to the file path and the JSON node, so a Reader must not outlive the document
  // it reads from.
  Reader(const std::filesystem::path& file, const json& node, std::string path)
      : file_(file), node_(node), path_(std::move(path)) {}

  // Does not return, which is why the callers go on to use the value without an else branch.
  [[noreturn]] void Fail(const std::string& field, const std::string& expected) const {
    throw ContentError(file_.string() + ": field '" + Join(field) + "': expected " + expected);
  }
  const json& Field(const std::string& name) const {
    if (!node_.is_object()) Fail("", "an object");
    auto it = node_.find(name);
    if (it == node_.end()) Fail(name, "a value, but it is missing");
    return *it;
  }
  bool Has(const std::string& name) const { return node_.is_object() && node_.contains(name); }
  // Both limits are allowed values.
  float Number(const std::string& name, float lo, float hi) const {
    const json& v = Field(name);
    if (!v.is_number()) Fail(name, "a number");
    const float f = v.get<float>();
    if (f < lo || f > hi) Fail(name, "a number from " + Fmt(lo) + " to " + Fmt(hi) + ", not " + Fmt(f));
    return f;
  }
  int Integer(const std::string& name, int lo, int hi) const {
    const json& v = Field(name);
    if (!v.is_number_integer()) Fail(name, "a whole number");
    const int i = v.get<int>();
    if (i < lo || i > hi) Fail(name, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return i;
  }
  bool Bool(const std::string& name) const {
    const json& v = Field(name);
    if (!v.is_boolean()) Fail(name, "true or false");
    return v.get<bool>();
  }
  std::string String(const std::string& name) const {
    const json& v = Field(name);
    if (!v.is_string()) Fail(name, "a text");
    return v.get<std::string>();
  }
  const json& Array(const std::string& name, size_t minSize, size_t maxSize) const {
    const json& v = Field(name);
    if (!v.is_array()) Fail(name, "a list");
    if (v.size() < minSize || v.size() > maxSize)
      Fail(name, "a list of " + std::to_string(minSize) + " to " + std::to_string(maxSize) + " entries");
    return v;
  }
  Reader Child(const std::string& name) const { return Reader(file_, Field(name), Join(name)); }
  // The index is not checked here; callers first get the list through Array and stay below its
  // size.
  Reader Element(const std::string& name, size_t index) const {
    return Reader(file_, Field(name)[index], Join(name) + "[" + std::to_string(index) + "]");
  }
  // The pair is [x, z] in the file, so the y of the returned Vec2 holds the z along the road.
  engine::Vec2 Point(const std::string& name, size_t index) const {
    const json& p = Field(name)[index];
    const std::string where = name + "[" + std::to_string(index) + "]";
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) Fail(where, "a pair [x, z] of numbers");
    return {p[0].get<float>(), p[1].get<float>()};
  }

 private:
  // Builds the path shown in complaints: "ownLane" and "points" give "ownLane.points". An empty
  // part adds no dot, so at the top level the field name stands alone.
  std::string Join(const std::string& field) const {
    if (path_.empty()) return field;
    if (field.empty()) return path_;
    return path_ + "." + field;
  }
  static std::string Fmt(float f) {
    // std::to_string writes six decimals, which are trimmed here: "0.200000" becomes "0.2", and
    // "60.000000" becomes "60." and then "60". The zeros of a whole number survive because
    // trimming stops at the point.
    std::string s = std::to_string(f);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  const std::filesystem::path& file_;
  const json& node_;
  std::string path_;
};

// The complaint in LoadLevelPiece repeats these names as fixed text, so a new kind must be added
// in both places.
const std::vector<std::string> kEnemyKinds = {"car", "van", "bus", "stickman", "coinCar"};
}  // namespace

LevelPiece LoadLevelPiece(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ContentError(file.string() + ": cannot be read");
  const json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded()) throw ContentError(file.string() + ": not valid JSON");
  const Reader r(file, doc, "");

  LevelPiece p;
  p.file = file;
  p.title = r.String("title");
  p.theme = r.String("theme");
  const auto& themes = ChapterThemes();
  if (std::find(themes.begin(), themes.end(), p.theme) == themes.end()) {
    std::string names;
    for (const std::string& t : themes) names += (names.empty() ? "" : ", ") + t;
    r.Fail("theme", "one of " + names);
  }
  p.winCount = r.Integer("winCount", 1, 50);
  p.night = r.Bool("night");
  p.carIsLeft = r.Bool("carIsLeft");

  const Reader lane = r.Child("ownLane");
  const json& points = lane.Array("points", 2, 32);
  for (size_t i = 0; i < points.size(); ++i) p.ownLanePoints.push_back(lane.Point("points", i));
  // Compares neighbours, so two points with the same z are refused as well.
  for (size_t i = 1; i < p.ownLanePoints.size(); ++i)
    if (p.ownLanePoints[i].y <= p.ownLanePoints[i - 1].y)
      lane.Fail("points[" + std::to_string(i) + "]", "points that move forward (each z larger than the one before)");
  // As z rises along the lane, the first and last points are its extremes, and checking these two
  // covers its whole reach.
  if (p.ownLanePoints.front().y > Junction::kStopLineZ - 20 || p.ownLanePoints.back().y < Junction::kCounterZ + 20)
    lane.Fail("points", "a lane that starts at least 20 units before the stop line and ends 20 past the counter");
  p.startPercent = lane.Number("startPercent", 0, 1);

  const json& lanes = r.Array("enemyLanes", 1, 3);
  for (size_t i = 0; i < lanes.size(); ++i) {
    const Reader e = r.Element("enemyLanes", i);
    EnemyLaneSpec lane;
    lane.z = e.Number("z", -Junction::kCrossHalfWidth + 1, Junction::kCrossHalfWidth - 1);
    // The range lets 0 through, so the next line refuses it and leaves only 1 and -1.
    lane.direction = e.Integer("direction", -1, 1);
    if (lane.direction == 0) e.Fail("direction", "1 or -1");
    p.enemyLanes.push_back(lane);
  }
  const json& kinds = r.Array("enemyKinds", 1, 16);
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (!kinds[i].is_string() || std::find(kEnemyKinds.begin(), kEnemyKinds.end(), kinds[i].get<std::string>()) == kEnemyKinds.end())
      r.Fail("enemyKinds[" + std::to_string(i) + "]", "one of car, van, bus, stickman, coinCar");
    p.enemyKinds.push_back(kinds[i].get<std::string>());
  }
  const Reader light = r.Child("enemyLight");
  p.enemyLightDown = light.Number("down", 0.2f, 60);
  // The lower limit is the value just read, so "down" has to be read first. With down at 2.5, an
  // up of 2 is refused and 2.5 is accepted.
  p.enemyLightUp = light.Number("up", p.enemyLightDown, 60);
  const Reader waves = r.Child("enemyWaves");
  p.firstWave = waves.Number("first", 0, 60);
  p.waveDown = waves.Number("down", 0.2f, 60);
  p.waveUp = waves.Number("up", p.waveDown, 60);
  p.ambulance = r.Bool("ambulance");
  // The only optional field: when missing it means false, but when present it must still be true
  // or false.
  p.barrier = r.Has("barrier") && r.Bool("barrier");
  p.gadgets = r.Integer("gadgets", 0, 8);

  // The list may be empty, but the field itself has to be there.
  const json& speedUps = r.Array("speedUps", 0, 4);
  for (size_t i = 0; i < speedUps.size(); ++i) {
    if (!speedUps[i].is_number()) r.Fail("speedUps[" + std::to_string(i) + "]", "a number");
    const float z = speedUps[i].get<float>();
    if (z >= Junction::kStopLineZ - 4) r.Fail("speedUps[" + std::to_string(i) + "]", "a position before the stop line");
    p.speedUps.push_back(z);
  }
  const json& coins = r.Array("coins", 0, 32);
  for (size_t i = 0; i < coins.size(); ++i) p.coins.push_back(r.Point("coins", i));
  const json& walkers = r.Array("pedestrians", 0, 4);
  for (size_t i = 0; i < walkers.size(); ++i) {
    const Reader w = r.Element("pedestrians", i);
    PedestrianSpec walker;
    walker.x = w.Number("x", -20, 20);
    // Pedestrians must stand at least 2 units past the counter, so none can be placed on the
    // junction.
    walker.z = w.Number("z", Junction::kCounterZ + 2, 60);
    walker.speed = w.Number("speed", 0.5f, 6);
    p.pedestrians.push_back(walker);
  }
  return p;
}

std::vector<LevelPiece> LoadLevelPieces(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With an error code the iterator does not throw for a folder that cannot be opened; the loop
  // then runs zero times and the check below reports it. rfind with position 0 tests whether the
  // name starts with "level_".
  for (auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".json" && entry.path().filename().string().rfind("level_", 0) == 0)
      files.push_back(entry.path());
  if (ec || files.empty()) throw ContentError(folder.string() + ": no level pieces (level_NN.json) found");
  // Directory order is unspecified, and the position in this list becomes the level's index. The
  // sort compares text, so level_10 would come before level_2; numbers need leading zeros, as in
  // level_02.
  std::sort(files.begin(), files.end());
  std::vector<LevelPiece> pieces;
  // One faulty file stops the whole load, so no level is silently left out and the indexes do not
  // shift.
  for (auto& f : files) pieces.push_back(LoadLevelPiece(f));
  return pieces;
}

}  // namespace content
