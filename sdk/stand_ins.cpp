#include "sdk/stand_ins.h"

namespace sdk {

namespace {
template <class Interface, class Implementation>
void Install(StandInHost& host, const std::shared_ptr<Implementation>& implementation) {
  platform::SdkSlot<Interface>::Set(implementation);
  host.OnTeardown([weak = std::weak_ptr<Implementation>(implementation)] {
    if (auto mine = weak.lock()) platform::SdkSlot<Interface>::Release(mine.get());
  });
}
}  // namespace

StandIns InstallStandIns(engine::Engine& engine, const TestNetworkOverrides& overrides) {
  // An override out of range throws here, before a host is made or a slot is filled.
  const TestAdNetworkSettings settings = LoadTestAdNetworkSettings(overrides);
  StandInHost& host = StandInHost::Of(engine);
  const std::filesystem::path schedule = engine.DataDir().empty() ? std::filesystem::path() : engine.DataDir() / "notifications.json";

  StandIns s;
  s.mediation = std::make_shared<TestMediationNetwork>(settings, host);
  s.audioAds = std::make_shared<AudioLogoAds>(settings, host);
  s.placementAds = std::make_shared<PlacementAds>();
  s.attribution = std::make_shared<AttributionEvents>();
  s.analytics = std::make_shared<AnalyticsEvents>();
  s.social = std::make_shared<SocialEvents>(host);
  s.storeReview = std::make_shared<RatingPrompt>(host);
  s.notifications = std::make_shared<LocalNotifications>(host, schedule);
  s.javaBridge = std::make_shared<AbsentJavaBridge>();

  Install<platform::IMediationSdk>(host, s.mediation);
  Install<platform::IAudioAdsSdk>(host, s.audioAds);
  Install<platform::IPlacementAdsSdk>(host, s.placementAds);
  Install<platform::IAttributionSdk>(host, s.attribution);
  Install<platform::IAnalyticsSdk>(host, s.analytics);
  Install<platform::ISocialSdk>(host, s.social);
  Install<platform::IStoreReviewService>(host, s.storeReview);
  Install<platform::INotificationService>(host, s.notifications);
  Install<platform::IJavaBridge>(host, s.javaBridge);

  s.notifications->ShowDue();
  return s;
}

}  // namespace sdk
