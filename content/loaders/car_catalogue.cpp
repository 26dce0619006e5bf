/*
 * Turns the JSON text of the car list, and of the former car orders, into plain vectors, refusing
 * the whole input at the first rule it breaks. The two load functions read a file and hand its
 * text to the matching parse function. A catalogue is checked in two passes: first each entry
 * alone and against the entries before it, then the rules that depend on a car's place in the
 * list. The second pass indexes fixed places, so it relies on the size check made at the start.
 */
#include "content/loaders/car_catalogue.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "content/loaders/level_piece.h"
#include "game/screens/UISettings.h"
#include "sdk/store_review.h"

namespace content {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A new store key used elsewhere has to be added here, or a car could take it as its
// owned flag.
const std::vector<std::string>& ReservedStoreKeys() {
  static const std::vector<std::string> keys = {
      "Level", "Coin", "LevelSize", "MyCar", "SelectCar", "NextCar", "SliderFval", "Sound",
      game::UISettings::kVibrationOffKey, game::UISettings::kColorBlindKey, sdk::RatingPrompt::kLastPromptDayKey,
      "sandbox.clicks", "CarOrder"};
  return keys;
}

namespace {
// A key a person can read and type: letters, digits, '_', '-' and '.', nothing else.
bool IsKeyName(const std::string& key) {
  // The empty case needs its own test because all_of is true for an empty range. A key of 64
  // characters passes, one of 65 does not.
  if (key.empty() || key.size() > kLongestCarKey) return false;
  // The ranges are spelled out instead of using isalnum, so the answer does not depend on the
  // locale and an accented letter is refused.
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}
}  // namespace

// The catalogue check wants each model to occur here exactly once, so a name listed twice would be
// refused just like an unknown one.
const std::vector<std::string>& KnownModels() {
  static const std::vector<std::string> models = {"hatch", "sedan", "jeep", "sports", "taxi", "muscle", "mini", "pickup",
                                                  "police", "buggy", "cabrio", "limo", "van", "bus"};
  return models;
}


// Starts from the default proportions and changes only what sets a body style apart. "sedan" has
// no branch and keeps the defaults, and so does a name that is not known: nothing fails here. A
// new style therefore needs an entry in KnownModels to be accepted, and a branch here only if it
// should look different.
CarShape ShapeOf(const std::string& model) {
  CarShape s;
  if (model == "hatch") { s.length = 3.8f; s.cabinLength = 2.0f; s.cabinOffset = -0.5f; }
  else if (model == "jeep") { s.bodyHeight = 1.2f; s.cabinHeight = 0.9f; s.wheelRadius = 0.6f; s.cabinLength = 2.4f; }
  else if (model == "sports") { s.bodyHeight = 0.7f; s.cabinHeight = 0.55f; s.cabinLength = 1.8f; s.spoiler = true; }
  else if (model == "taxi") { s.roofLight = true; }
  else if (model == "muscle") { s.length = 4.6f; s.bodyHeight = 0.85f; s.cabinHeight = 0.65f; s.spoiler = true; }
  else if (model == "mini") { s.length = 3.2f; s.width = 1.8f; s.cabinLength = 1.8f; s.cabinOffset = -0.3f; s.wheelRadius = 0.38f; }
  else if (model == "pickup") { s.length = 4.8f; s.cabinLength = 1.6f; s.cabinOffset = 0.8f; s.bed = true; s.wheelRadius = 0.55f; }
  else if (model == "police") { s.roofLight = true; s.length = 4.4f; }
  else if (model == "buggy") { s.length = 3.4f; s.bodyHeight = 0.6f; s.open = true; s.wheelRadius = 0.6f; }
  else if (model == "cabrio") { s.open = true; s.cabinHeight = 0.35f; }
  else if (model == "limo") { s.length = 6.0f; s.cabinLength = 3.8f; }
  else if (model == "van") { s.length = 4.8f; s.bodyHeight = 1.0f; s.cabinHeight = 1.2f; s.cabinLength = 3.8f; s.cabinOffset = -0.3f; }
  else if (model == "bus") { s.length = 9.0f; s.width = 2.4f; s.bodyHeight = 1.2f; s.cabinHeight = 1.3f; s.cabinLength = 8.4f; s.cabinOffset = 0; s.wheelRadius = 0.6f; }
  return s;
}

std::vector<CarEntry> ParseCarCatalogue(std::string_view text, const std::string& name) {
  const nlohmann::json doc = engine::ParseContentJson(text, name);
  // At least 15 entries are required because the ownership check further down reads cars[14]
  // without testing the size again.
  if (!doc.is_array() || doc.size() < 15 || doc.size() > kMostCars)
    throw ContentError(name + ": expected a list of 15 to " + std::to_string(kMostCars) + " cars, not " +
                       (doc.is_array() ? "a list of " + std::to_string(doc.size()) : engine::Written(doc)));
  // Both joined lists serve only the error messages; they are built once, before the loop, instead
  // of for each car.
  std::string models;
  for (const std::string& m : KnownModels()) models += (models.empty() ? "" : ", ") + m;
  std::string reserved;
  for (const std::string& k : ReservedStoreKeys()) reserved += (reserved.empty() ? "" : ", ") + k;
  // This reader stands for the whole list and reports faults found after the loop, when no single
  // entry's reader is at hand.
  const engine::ContentReader list(name, doc);
  std::vector<CarEntry> cars;
  for (size_t i = 0; i < doc.size(); ++i) {
    const engine::ContentReader e(name, doc[i], "[" + std::to_string(i) + "]");
    e.AllowOnly({"name", "key", "model", "color", "price", "unlock"});
    CarEntry car;
    car.name = e.String("name");
    car.key = e.String("key");
    // IsKeyName would refuse an empty key too; testing it first gives the simpler message.
    if (car.key.empty()) e.Fail("key", "a non-empty text");
    if (!IsKeyName(car.key))
      e.FailValue("key", "a name of 1 to " + std::to_string(kLongestCarKey) + " letters, digits, '_', '-' or '.'",
                  e.Field("key"));
    if (std::count(ReservedStoreKeys().begin(), ReservedStoreKeys().end(), car.key) > 0)
      e.FailValue("key", "a key nothing else is saved under (" + reserved + ")", e.Field("key"));
    car.model = e.String("model");
    if (std::count(KnownModels().begin(), KnownModels().end(), car.model) != 1)
      e.FailValue("model", "one of the known body styles (" + models + ")", e.Field("model"));
    const nlohmann::json& color = e.Field("color");
    if (!color.is_array() || color.size() != 3) e.FailValue("color", "three numbers [r, g, b] from 0 to 1", color);
    // Each channel is checked under its own name, such as "color[1]", so the message points at the
    // wrong number. Alpha is not read from the file: every car is opaque.
    float rgb[3];
    for (size_t c = 0; c < 3; ++c)
      rgb[c] = static_cast<float>(engine::ContentReader::NumberValue(e, "color[" + std::to_string(c) + "]", color[c], 0, 1));
    car.color = {rgb[0], rgb[1], rgb[2], 1};
    car.price = e.Int("price", 0, kHighestPrice);
    car.unlock = e.String("unlock");
    if (car.unlock != "owned" && car.unlock != "coins" && car.unlock != "ad" && car.unlock != "progress")
      e.FailValue("unlock", "one of owned, coins, ad, progress", e.Field("unlock"));
    // The car is not in the list yet, so it cannot match itself, and of two cars sharing a key the
    // later one is reported. With at most 100 cars the repeated scan stays cheap.
    for (auto& other : cars)
      if (other.key == car.key) e.FailValue("key", "a key no other car uses", e.Field("key"));
    cars.push_back(std::move(car));
  }
  for (size_t fixed : {0, 11, 12, 13, 14})
    if (cars[fixed].unlock != "owned")
      list.Fail("[" + std::to_string(fixed) + "].unlock", "owned (cars 0 and 11 to 14 are owned from the start)");
  // With progress cars at 1, 5 and 9 the last is 9: a coin car at 6 is refused, one at 10 is
  // accepted. Without a progress car the result is 0, the loop does not run and coin cars may
  // stand anywhere the ownership rule allows.
  const int lastProgress = ProgressCars(cars);
  for (int i = 1; i < lastProgress; ++i)
    if (cars[static_cast<size_t>(i)].unlock == "coins")
      list.Fail("[" + std::to_string(i) + "].unlock",
                "a car the new-car progress does not offer (coin cars come after the last progress car, [" +
                    std::to_string(lastProgress) + "])");
  return cars;
}

// The last index doubles as the number of steps because car 0 is left out: a last progress car at
// 9 means cars 1 to 9, nine steps. Returns 0 if there is none, also for an empty list.
int ProgressCars(const std::vector<CarEntry>& cars) {
  int last = 0;
  for (size_t i = 1; i < cars.size(); ++i)
    if (cars[i].unlock == "progress") last = static_cast<int>(i);
  return last;
}

// Checks the form of the keys and that none repeats within an order, but does not compare them
// with the current catalogue, so an order may name a car that is no longer in it. The outer list
// may be empty; a single order may not.
std::vector<std::vector<std::string>> ParseFormerCarOrders(std::string_view text, const std::string& name) {
  const nlohmann::json doc = engine::ParseContentJson(text, name);
  const engine::ContentReader top(name, doc);
  top.AllowOnly({"formerOrders"});
  const nlohmann::json& orders = top.Field("formerOrders");
  if (!orders.is_array()) top.FailValue("formerOrders", "a list of car orders, oldest first", orders);
  std::vector<std::vector<std::string>> result;
  for (size_t o = 0; o < orders.size(); ++o) {
    const std::string field = "formerOrders[" + std::to_string(o) + "]";
    if (!orders[o].is_array() || orders[o].empty() || orders[o].size() > kMostCars)
      top.Fail(field, "a list of 1 to " + std::to_string(kMostCars) + " car keys");
    std::vector<std::string> keys;
    for (size_t i = 0; i < orders[o].size(); ++i) {
      const nlohmann::json& key = orders[o][i];
      const std::string at = field + "[" + std::to_string(i) + "]";
      // The type is tested first because get<std::string>() on another JSON type throws the JSON
      // library's own exception, without the field's name.
      if (!key.is_string() || !IsKeyName(key.get<std::string>()))
        top.Fail(at, "a car key of 1 to " + std::to_string(kLongestCarKey) + " letters, digits, '_', '-' or '.', not " +
                         engine::Written(key));
      // A key's position is its car number, so a repeated key would stand for two numbers at once.
      // The same key in different orders is fine.
      if (std::count(keys.begin(), keys.end(), key.get<std::string>()) > 0)
        top.Fail(at, "a key this order does not hold already, not " + engine::Written(key));
      keys.push_back(key.get<std::string>());
    }
    result.push_back(std::move(keys));
  }
  return result;
}

std::vector<std::vector<std::string>> LoadFormerCarOrders(const std::filesystem::path& file) {
  return ParseFormerCarOrders(engine::ReadContentText(file), file.string());
}

std::vector<CarEntry> LoadCarCatalogue(const std::filesystem::path& file) {
  return ParseCarCatalogue(engine::ReadContentText(file), file.string());
}

}  // namespace content
