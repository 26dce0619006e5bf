#pragma once
// The ad layer's settings asset "DawnlineSettings" and its ad record `AdSettings`, loaded from
// content/resources/ (see Dawnline::LoadDawnlineSettings).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/audio_ads.h"
#include "platform/mediation.h"

namespace Corvane {

// The creation order of the three ad types: three octal digits, each the AdType flag of a type
// (banner 1, interstitial 2, rewarded 4), the first digit created first.
enum class AdInitializationOrder : uint16_t {
  Inter_Reward_Banner = 161,  // 0241
  Inter_Banner_Reward = 140,  // 0214
  Reward_Inter_Banner = 273,  // 0421
  Reward_Banner_Inter = 266,  // 0412
  Banner_Inter_Reward = 84,   // 0124
  Banner_Reward_Inter = 98,   // 0142
};

struct AudioAdLogoOffset {
  int x = 0;
  int y = 150;
};

class AdSettings {
 public:
  bool initializeOnLoad = true;
  bool showBannerOnLoad = false;
  AdInitializationOrder adInitializationOrder = AdInitializationOrder::Banner_Inter_Reward;
  float delay = 2;
  float interstitialInterval = 45;
  platform::BannerPosition bannerPosition = platform::BannerPosition::BottomCenter;

  // The other mobile platform's switches; this build never reads them.
  bool iOS_has_IS = false;
  std::string iOS_IS_AdUnitID;
  bool iOS_has_RV = false;
  std::string iOS_RV_AdUnitID;
  bool iOS_has_BN = false;
  std::string iOS_BN_AdUnitID;

  bool AOS_has_IS = false;
  std::string AOS_IS_AdUnitID;
  bool AOS_has_RV = false;
  std::string AOS_RV_AdUnitID;
  bool AOS_has_BN = false;
  std::string AOS_BN_AdUnitID;

  bool hasAudioAd = false;
  std::string audioAdAPIKey_Android;
  std::string audioAdAPIKey_iOS;
  std::string storeID;
  platform::LogoAnchor audioAdLogoAnchor = platform::LogoAnchor::TopLeft;
  AudioAdLogoOffset audioAdLogoOffset;
  int audioAdLogoSize = 64;

  const std::string& interstitialAdUnitId() const { return AOS_IS_AdUnitID; }
  const std::string& rewardedAdUnitId() const { return AOS_RV_AdUnitID; }
  const std::string& bannerAdUnitId() const { return AOS_BN_AdUnitID; }
  bool hasInterstitial() const { return AOS_has_IS; }
  bool hasRewarded() const { return AOS_has_RV; }
  bool hasBanner() const { return AOS_has_BN; }
  const std::string& audioAdAPIKey() const { return audioAdAPIKey_Android; }
  bool HasInterstitialAdUnitID() const { return AOS_has_IS && !AOS_IS_AdUnitID.empty(); }
  bool HadRewardedAdUnitID() const { return AOS_has_RV && !AOS_RV_AdUnitID.empty(); }
  bool HasBannerAdUnitID() const { return AOS_has_BN && !AOS_BN_AdUnitID.empty(); }
};

class DawnlineSettings {
 public:
  static constexpr const char* kResourceType = "DawnlineSettings";

  bool verboseLogging = false;
  // Shared with AdsManager, which records banner show/hide requests in it at run time.
  std::shared_ptr<AdSettings> adSettings = std::make_shared<AdSettings>();
  std::string companyLogo;  // sprite name
  std::string gameSceneName;
};

// Fields missing from a record keep a new record's values; a field of the wrong kind, out of
// range or not known throws engine::ContentError, naming the field and what it expected.
void from_json(const nlohmann::json& j, AdSettings& settings);
void from_json(const nlohmann::json& j, DawnlineSettings& settings);
// The shipped asset as the game checks it at start-up: every field present, errors naming `file`.
void ReadDawnlineSettings(const nlohmann::json& j, DawnlineSettings& settings, const std::string& file,
                          bool everyField);

}  // namespace Corvane
