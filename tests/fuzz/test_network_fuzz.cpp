// The test network's settings: any text loads as sound settings or is refused with a ContentError.
#include "engine/core/content_file.h"
#include "sdk/test_ad_network.h"
#include "tests/fuzz/fuzz_target.h"

// The input is parsed as JSON once, and that document is then read into fresh settings with
// everyField off and on. A refusal ends only its own pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json doc;
  try {
    doc = engine::ParseContentJson(fuzz::Text(data, size), "TestAdNetwork.json");
  } catch (const engine::ContentError&) {
    return 0;
  }
  for (bool everyField : {false, true}) {
    sdk::TestAdNetworkSettings s;
    try {
      sdk::ReadTestAdNetworkSettings(doc, s, everyField ? "TestAdNetwork.json" : "", everyField);
    } catch (const engine::ContentError&) {
      continue;
    }
    // Each range is written as a negated test so that NaN, which fails every comparison, counts as
    // broken too.
    if (!(s.fillRate >= 0 && s.fillRate <= 1) || !(s.loadLatency >= 0 && s.loadLatency <= 3600) ||
        !(s.watchSeconds >= 0 && s.watchSeconds <= 3600) || !(s.bannerRefreshSeconds >= 1))
      fuzz::Broken("network timing out of range");
  }
  return 0;
}
