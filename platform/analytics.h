#pragma once
// The analytics SDK: start-up (repeated calls are harmless), tracking authorisation on the
// platforms that ask for it, progression events and ad events.

#include <string_view>

#include "platform/mediation.h"

namespace platform {

enum class ProgressionStatus { Undefined = 0, Start = 1, Complete = 2, Fail = 3 };
enum class AdAction { Undefined = 0, Clicked, Show, FailedShow, RewardReceived, Request, Loaded };
enum class AnalyticsAdType { Undefined = 0, Video, RewardedVideo, Playable, Interstitial, OfferWall, Banner };

class ITrackingAuthorizationListener {
 public:
  virtual ~ITrackingAuthorizationListener() = default;
  virtual void TrackingNotDetermined() = 0;
  virtual void TrackingRestricted() = 0;
  virtual void TrackingDenied() = 0;
  virtual void TrackingAuthorized() = 0;
};

class IAnalyticsSdk {
 public:
  virtual ~IAnalyticsSdk() = default;
  virtual void Initialize() = 0;
  // The listener hears the answer before the call returns.
  virtual void RequestTrackingAuthorization(ITrackingAuthorizationListener* listener) = 0;
  virtual void NewProgressionEvent(ProgressionStatus status, std::string_view progression01) = 0;
  virtual void NewAdEvent(AdAction action, AnalyticsAdType adType, std::string_view adSdkName,
                          std::string_view placement) = 0;
};

using AnalyticsSlot = SdkSlot<IAnalyticsSdk>;
inline IAnalyticsSdk* Analytics() { return AnalyticsSlot::Get(); }

}  // namespace platform
