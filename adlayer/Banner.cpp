/*
 * Drives one mediation banner by its ad unit ID, which the constructor stores before creating the
 * banner.
 */
#include "adlayer/Banner.h"

#include "adlayer/DawnlineLog.h"

namespace Corvane {

Banner::Banner(const AdSettings& setting, bool showBannerOnLoad) {
  Log::Info("[DAWNLINE] Createing Banner Ad");
  _adUnitID = setting.AOS_BN_AdUnitID;
  _sdk->CreateBanner(_adUnitID, setting.bannerPosition);
  if (showBannerOnLoad) Show();
}

bool Banner::Show() {
  Log::Info("[DAWNLINE] Show Banner");
  _sdk->ShowBanner(_adUnitID);
  return true;
}

void Banner::Hide() {
  Log::Info("[DAWNLINE] Hide Banner");
  _sdk->HideBanner(_adUnitID);
}

void Banner::Dispose() {
  Log::Info("[DAWNLINE] Disposing Banner Ad");
  // Hidden while the banner still exists under this ID; DestroyBanner must come last.
  Hide();
  _sdk->DestroyBanner(_adUnitID);
}

}  // namespace Corvane
