#pragma once
// Local stand-ins of the SDKs that only report: attribution, analytics and the social network.
// Each event becomes one JSON line in <data-dir>/events.jsonl:
//   {"time":<real seconds since start>,"sdk":..,"event":..,"fields":{..}}

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/analytics.h"
#include "platform/attribution.h"
#include "platform/social.h"
#include "sdk/stand_in_host.h"

namespace sdk {

// Appends one event line; without a data directory the event goes to the trace only.
void AppendEvent(std::string_view sdkName, std::string_view event, nlohmann::json fields = nlohmann::json::object());

// The attribution SDK's component; the object carrying it lives for the whole run.
class SingularSDK : public engine::Component {
 public:
  static engine::Ref<SingularSDK> instance;
  void Awake() override;
  void OnDestroy() override;
};

class AttributionEvents : public platform::IAttributionSdk {
 public:
  std::string_view ComponentName() const override;
  engine::Component* Instance() const override;
  engine::Component* AddInstance(engine::GameObject& host) override;
  void AdRevenue(const platform::AttributionAdRevenue& revenue) override;
  void Event(std::string_view name) override;
  void Event(std::string_view name, const std::map<std::string, std::string>& attributes) override;
};

class AnalyticsEvents : public platform::IAnalyticsSdk {
 public:
  void Initialize() override;
  // No tracking prompt on this platform: the answer is "authorised", at once.
  void RequestTrackingAuthorization(platform::ITrackingAuthorizationListener* listener) override;
  void NewProgressionEvent(platform::ProgressionStatus status, std::string_view progression01) override;
  void NewAdEvent(platform::AdAction action, platform::AnalyticsAdType adType, std::string_view adSdkName,
                  std::string_view placement) override;

 private:
  bool initialized_ = false;
};

class SocialEvents : public platform::ISocialSdk, public std::enable_shared_from_this<SocialEvents> {
 public:
  explicit SocialEvents(StandInHost& host) : host_(&host) {}
  bool IsInitialized() const override;
  void Init(std::function<void()> onInitComplete) override;
  void ActivateApp() override;

 private:
  engine::Ref<StandInHost> host_;
  bool initialized_ = false;
};

}  // namespace sdk
