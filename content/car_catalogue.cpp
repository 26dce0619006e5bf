/*
 * Reads the list of cars from a JSON file and gives the body measures for each body style.
 * LoadCarCatalogue checks every entry against KnownModels and the other field rules before copying
 * it into a CarEntry, and throws ContentError at the first entry that breaks one. ShapeOf works
 * apart from the file: it turns a style name into sizes and flags. A new style therefore needs its
 * name in KnownModels, and a branch in ShapeOf if it differs from the defaults.
 */
#include "content/car_catalogue.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "content/level_piece.h"

namespace content {

const std::vector<std::string>& KnownModels() {
  static const std::vector<std::string> models = {"hatch", "sedan", "jeep", "sports", "taxi", "muscle", "mini", "pickup",
                                                  "police", "buggy", "cabrio", "limo", "van", "bus"};
  return models;
}

namespace {
// The expectation an unknown body style is told, listing every known one.
const std::string& KnownModelsExpected() {
  // Built once and kept for the whole run. The loader passes its c_str() on as a bare pointer,
  // which would dangle if this were a temporary string.
  static const std::string text = [] {
    std::string list;
    for (const std::string& model : KnownModels()) list += (list.empty() ? "" : ", ") + model;
    return "one of the known body styles (" + list + ")";
  }();
  return text;
}
}  // namespace

CarShape ShapeOf(const std::string& model) {
  // Starts from the CarShape defaults, and a branch sets only what differs. "sedan" has no branch
  // and keeps them all, as would a name that is not known.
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

std::vector<CarEntry> LoadCarCatalogue(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw ContentError(file.string() + ": cannot be read");
  // With exceptions turned off, broken JSON comes back as a discarded value, so it can be reported
  // as a ContentError that names the file.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) throw ContentError(file.string() + ": not valid JSON");
  if (!doc.is_array() || doc.size() < 15) throw ContentError(file.string() + ": expected a list of at least 15 cars");
  std::vector<CarEntry> cars;
  for (size_t i = 0; i < doc.size(); ++i) {
    const auto& e = doc[i];
    // The start of each complaint about this entry; need adds the rest, as in "cars.json: field
    // '[3].price': expected a whole number 0 or more".
    const std::string where = file.string() + ": field '[" + std::to_string(i) + "].";
    auto need = [&](const char* field, bool ok, const char* expected) {
      if (!ok) throw ContentError(where + field + "': expected " + expected);
    };
    // Each condition tests that the field exists and has the right type before it reads the value,
    // since reading a missing key of a const JSON object is undefined. An entry that is not an
    // object contains nothing and fails here.
    need("name", e.contains("name") && e["name"].is_string(), "a text");
    need("key", e.contains("key") && e["key"].is_string() && !e["key"].get<std::string>().empty(), "a non-empty text");
    need("model", e.contains("model") && e["model"].is_string() &&
                      std::count(KnownModels().begin(), KnownModels().end(), e["model"].get<std::string>()) == 1,
         KnownModelsExpected().c_str());
    need("color", e.contains("color") && e["color"].is_array() && e["color"].size() == 3 &&
                      std::all_of(e["color"].begin(), e["color"].end(), [](auto& c) { return c.is_number(); }),
         "three numbers [r, g, b]");
    need("price", e.contains("price") && e["price"].is_number_integer() && e["price"].get<int>() >= 0, "a whole number 0 or more");
    // A missing unlock becomes an empty text, which the check below refuses like any other unknown
    // word.
    const std::string unlock = e.value("unlock", "");
    need("unlock", unlock == "owned" || unlock == "coins" || unlock == "ad" || unlock == "progress",
         "one of owned, coins, ad, progress");
    CarEntry car;
    car.name = e["name"];
    car.key = e["key"];
    car.model = e["model"];
    car.color = {e["color"][0].get<float>(), e["color"][1].get<float>(), e["color"][2].get<float>(), 1};
    car.price = e["price"];
    car.unlock = unlock;
    // Compares with the cars already accepted, so of two equal keys the later entry is the one
    // reported.
    for (auto& other : cars)
      if (other.key == car.key) throw ContentError(where + "key': expected a key no other car uses, not '" + car.key + "'");
    cars.push_back(std::move(car));
  }
  // Index 14 exists because a list shorter than 15 was refused above.
  for (int fixed : {0, 11, 12, 13, 14})
    if (cars[static_cast<size_t>(fixed)].unlock != "owned")
      throw ContentError(file.string() + ": field '[" + std::to_string(fixed) + "].unlock': expected owned (cars 0 and 11 to 14 are owned from the start)");
  return cars;
}

}  // namespace content
