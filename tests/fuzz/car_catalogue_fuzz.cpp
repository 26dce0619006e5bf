// The car catalogue: any text loads as a catalogue with the fixed owned cars or is refused with a
// ContentError.
#include "content/loaders/car_catalogue.h"
#include "content/loaders/level_piece.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<content::CarEntry> cars;
  try {
    cars = content::ParseCarCatalogue(fuzz::Text(data, size), "cars.json");
  } catch (const content::ContentError&) {
    return 0;
  }
  if (cars.size() < 15) fuzz::Broken("too few cars");
  for (const content::CarEntry& car : cars)
    if (car.price < 0 || car.price > content::kHighestPrice || car.key.empty()) fuzz::Broken("car out of range");
  return 0;
}
