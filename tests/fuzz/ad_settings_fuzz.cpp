// The ad layer's settings asset, read both ways: as the library reads any record (missing fields
// keep their defaults) and as the game checks its shipped asset (every field present).
#include "adlayer/DawnlineSettings.h"
#include "engine/core/content_file.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json doc;
  try {
    doc = engine::ParseContentJson(fuzz::Text(data, size), "DawnlineSettings.json");
  } catch (const engine::ContentError&) {
    return 0;
  }
  for (bool everyField : {false, true}) {
    Corvane::DawnlineSettings settings;
    try {
      Corvane::ReadDawnlineSettings(doc, settings, everyField ? "DawnlineSettings.json" : "", everyField);
    } catch (const engine::ContentError&) {
      continue;
    }
    const Corvane::AdSettings& ad = *settings.adSettings;
    if (!(ad.delay >= 0 && ad.delay <= 10) || !(ad.interstitialInterval >= 5 && ad.interstitialInterval <= 120))
      fuzz::Broken("ad timing out of range");
    if (static_cast<int>(ad.bannerPosition) < 0 || static_cast<int>(ad.bannerPosition) > 8) fuzz::Broken("banner position");
  }
  return 0;
}
