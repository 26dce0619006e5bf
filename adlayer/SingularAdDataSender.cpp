/*
 * Passes advert revenue to the attribution SDK and sends events at chosen counts and stages.
 * Without an attribution SDK nothing is sent, yet the impression counters still advance.
 */
#include "adlayer/SingularAdDataSender.h"

#include "adlayer/DawnlineLog.h"
#include "platform/attribution.h"

namespace Corvane {

int SingularAdDataSender::IS_COUNT = 0;
int SingularAdDataSender::RV_COUNT = 0;

namespace {
void SendEvent(const std::string& name) {
  if (auto* attribution = platform::Attribution()) attribution->Event(name);
}
}  // namespace

void SingularAdDataSender::SendAdData(const std::string&, const platform::AdInfo& adInfo) {
  platform::AttributionAdRevenue record;
  record.adPlatform = "AppLovin";
  record.currency = "USD";
  record.revenue = adInfo.revenue;
  record.adUnitId = adInfo.adUnitIdentifier;
  record.networkName = adInfo.networkName;
  record.placementName = adInfo.placement;
  if (auto* attribution = platform::Attribution()) attribution->AdRevenue(record);

  // Formats other than these two have their revenue reported above but are not counted.
  int* counter = adInfo.adFormat == "REWARDED" ? &RV_COUNT : adInfo.adFormat == "INTER" ? &IS_COUNT : nullptr;
  if (!counter) return;
  // n is the count before this impression, so the fifth rewarded one has n = 4 and sends "RV_5";
  // the tenth sends "RV_10".
  const int n = (*counter)++;
  if (n == 4 || n == 9) SendEvent(engine::Format(counter == &RV_COUNT ? "RV_{0}" : "IS_{0}", n + 1));
}

void EventTracker::ClearStage(int stageNum) {
  if (stageNum == 10 || stageNum == 20 || stageNum == 30) SendEvent(engine::Format("Stage_{0}", stageNum));
}

}  // namespace Corvane
