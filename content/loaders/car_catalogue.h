#pragma once
// The car catalogue: one entry per car the player can own, in catalogue order (a car's number
// everywhere is its index here). Cars 0, 11, 12, 13 and 14 are owned from the start.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace content {

struct CarEntry {
  std::string name;
  std::string key;    // the store key of its owned flag
  std::string model;  // body style
  engine::Color color;
  int price = 0;
  std::string unlock;  // "owned", "coins", "ad" or "progress"
};

// Prices stay far below the coin counter's limit, so buying never overflows it.
constexpr int kHighestPrice = 1'000'000;
constexpr size_t kMostCars = 100;

// Every other key the store holds (progress, settings, the services' own): no car may own one.
const std::vector<std::string>& ReservedStoreKeys();
// The longest car key.
constexpr size_t kLongestCarKey = 64;

std::vector<CarEntry> LoadCarCatalogue(const std::filesystem::path& file);
// The catalogue written in `text`; `name` is the file named in errors. Every car won through the
// new-car progress comes before the first coin car, so the progress, which offers cars in catalogue
// order, never gives a coin car away.
std::vector<CarEntry> ParseCarCatalogue(std::string_view text, const std::string& name);

// How many progress steps the new-car panel offers: cars 1 to the last "progress" car. The advert
// cars among them can be won on the way; the coin cars after them are bought.
int ProgressCars(const std::vector<CarEntry>& cars);

// The orders the catalogue had in earlier releases, each a list of car keys by car number, oldest
// first (car_orders.json). A save written under one of them has its car numbers carried over.
std::vector<std::vector<std::string>> LoadFormerCarOrders(const std::filesystem::path& file);
std::vector<std::vector<std::string>> ParseFormerCarOrders(std::string_view text, const std::string& name);

// Proportions of a body style, in world units (a car is about 4.2 long).
struct CarShape {
  float length = 4.2f, width = 2.0f, bodyHeight = 0.9f;
  float cabinLength = 2.2f, cabinHeight = 0.8f, cabinOffset = -0.2f;
  float wheelRadius = 0.45f;
  bool roofLight = false, spoiler = false, bed = false, open = false;
};
CarShape ShapeOf(const std::string& model);
const std::vector<std::string>& KnownModels();

}  // namespace content
