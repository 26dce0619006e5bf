#pragma once
// Forwards the revenue of every paid advert impression to the attribution SDK, with milestone
// events after the 5th and 10th paid interstitial and rewarded impression of a run.

#include <string>

#include "platform/mediation.h"

namespace Corvane {

class SingularAdDataSender {
 public:
  static int IS_COUNT;
  static int RV_COUNT;

  static void SendAdData(const std::string& adUnitID, const platform::AdInfo& adInfo);
  static void ResetCounters() { IS_COUNT = RV_COUNT = 0; }
};

// Stage milestones the game may send after levels 10, 20 and 30.
class EventTracker {
 public:
  static void ClearStage(int stageNum);
};

}  // namespace Corvane
