#pragma once
// A banner of the mediation SDK at the configured position; the SDK refreshes its content.

#include "adlayer/AdTypeBase.h"
#include "adlayer/DawnlineSettings.h"

namespace Corvane {

class Banner : public AdTypeBase {
 public:
  Banner(const AdSettings& setting, bool showBannerOnLoad);

  bool IsReady() override { return true; }
  bool Show() override;
  void Dispose() override;
  void Hide();

 private:
  std::shared_ptr<platform::IMediationSdk> _sdk = platform::MediationSlot::Shared();
};

}  // namespace Corvane
