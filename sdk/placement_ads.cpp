/*
 * Draws a placeholder advert on each surface the game registers and traces the SDK calls it
 * receives. Both Init overloads count the start, note whether a key was given and then call
 * ShowCreatives; AddSurface stores the surface and calls it as well. Creatives can therefore
 * appear whichever comes first, the start or the surface. The surface list, the start counter and
 * the key flag are the state these calls share.
 */
#include "sdk/placement_ads.h"

#include "engine/core/scene_parts.h"
#include "platform/sdk_keys.h"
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
  // Once set, the flag stays set: a later start without a key does not bring the test mode message
  // back.
  keyGiven_ = keyGiven_ || !platform::SdkKeys::Placement().empty();  // the key the build configured
  SayTestModeOnce();
  ShowCreatives();
}

void PlacementAds::Init(std::string_view apiKey, platform::AdvertyMode mode, bool restrictUserDataCollection,
                        const platform::PlacementUserData& userData, bool localFeatures) {
  TraceCall(kSdk, "Init",
            {{"keySet", !apiKey.empty()}, {"mode", static_cast<int>(mode)}, {"restrictUserData", restrictUserDataCollection},
             {"userData", UserDataJson(userData)}, {"localFeatures", localFeatures}, {"init", initCount_ + 1}});
  ++initCount_;
  keyGiven_ = keyGiven_ || !apiKey.empty();
  SayTestModeOnce();
  ShowCreatives();
}

void PlacementAds::AddSurface(platform::PlacementSurface surface) {
  TraceCall(kSdk, "AddSurface", {{"name", surface.name}});
  surfaces_.push_back(std::move(surface));
  ShowCreatives();
}

// The test creative: a bright striped board with "TEST AD" across it, on every live surface.
void PlacementAds::ShowCreatives() {
  if (initCount_ == 0) return;
  // Surfaces whose object has gone leave the list here, before the loop reads them.
  std::erase_if(surfaces_, [](const platform::PlacementSurface& s) { return !s.object; });
  for (const platform::PlacementSurface& s : surfaces_) {
    engine::GameObject* board = s.object.Get();
    // The child's name marks a board that already has its creative, so repeated starts and later
    // surfaces do not stack a second one on it.
    if (!board || board->GetTransform().Find("TestCreative")) continue;
    engine::GameObject* creative = engine::CreateObject("TestCreative", &board->GetTransform());
    creative->GetTransform().SetLocalPosition({0, 0, -0.2f});  // in front of the board the game put up
    auto* panel = creative->AddComponent<engine::ShapeRenderer>();
    panel->size = {s.width, s.height, 0.05f};
    panel->color = {1.0f, 0.55f, 0.1f, 1};
    panel->emissive = true;
    for (int i = 0; i < 3; ++i) {
      engine::GameObject* stripe = engine::CreateObject("Stripe", &creative->GetTransform());
      // The stripes sit left, centre and right: for a width of 10 the x offsets are -3, 0 and 3,
      // and each band is 0.8 wide.
      stripe->GetTransform().SetLocalPosition({(i - 1) * s.width * 0.3f, 0, -0.03f});
      auto* band = stripe->AddComponent<engine::ShapeRenderer>();
      band->size = {s.width * 0.08f, s.height * 0.9f, 0.02f};
      band->color = {1, 1, 1, 1};
      band->emissive = true;
    }
    engine::GameObject* label = engine::CreateObject("Label", &creative->GetTransform());
    label->GetTransform().SetLocalPosition({0, 0, -0.3f});
    auto* text = label->AddComponent<engine::WorldLabel>();
    text->text = "TEST AD";
    text->height = s.height * 0.35f;
    text->color = {0.1f, 0.1f, 0.3f, 1};
  }
}

// The caller gets the live list, not a copy. A surface pushed into it directly has no creative
// until the next Init or AddSurface runs ShowCreatives.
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
