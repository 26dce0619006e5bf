#pragma once
// Start-up fix: sets the skip offset of one ad network's interstitials through its Java class.

namespace Corvane {

class HyBidWorkaround {
 public:
  static constexpr int INTERSTITIAL_SKIP_OFFSET = 5;
  static void SetOffset();
};

}  // namespace Corvane
