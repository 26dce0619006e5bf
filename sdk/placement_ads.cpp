#include "sdk/placement_ads.h"

#include "sdk/stand_in_host.h"

namespace sdk {

namespace {
constexpr const char* kSdk = "placement_ads";

nlohmann::json UserDataJson(const platform::PlacementUserData& u) {
  return {{"ageSegment", static_cast<int>(u.ageSegment)}, {"gender", static_cast<int>(u.gender)}};
}
}  // namespace

void PlacementAds::Init(const platform::PlacementUserData& userData) {
  TraceCall(kSdk, "Init", {{"userData", UserDataJson(userData)}, {"init", initCount_ + 1}});
  ++initCount_;
  SayTestModeOnce();
}

void PlacementAds::Init(std::string_view apiKey, platform::AdvertyMode mode, bool restrictUserDataCollection,
                        const platform::PlacementUserData& userData) {
  TraceCall(kSdk, "Init",
            {{"keySet", !apiKey.empty()}, {"mode", static_cast<int>(mode)}, {"restrictUserData", restrictUserDataCollection},
             {"userData", UserDataJson(userData)}, {"init", initCount_ + 1}});
  ++initCount_;
  keyGiven_ = keyGiven_ || !apiKey.empty();
  SayTestModeOnce();
}

std::vector<platform::PlacementSurface>& PlacementAds::PlacementSurfaces() {
  TraceCall(kSdk, "PlacementSurfaces", {{"count", surfaces_.size()}});
  return surfaces_;
}

void PlacementAds::SayTestModeOnce() {
  if (keyGiven_ || testModeSaid_) return;
  testModeSaid_ = true;
  NativeLog(engine::LogType::Log, "PlacementAds: no API key is set in this build; running in test mode");
}

void PlacementAds::SetMainCamera(engine::Camera* camera) {
  TraceCall(kSdk, "SetMainCamera", {{"camera", camera ? camera->GetGameObject().Name() : ""}});
  camera_ = camera;
}

}  // namespace sdk
