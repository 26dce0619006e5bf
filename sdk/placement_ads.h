#pragma once
// The in-game ad placement SDK's local stand-in: records how it was started and the camera it
// was given (repeated starts are accepted; the last camera is the one used). Billboards on the
// surfaces the game lists in PlacementSurfaces() come with the renderer.

#include <string>
#include <vector>

#include "platform/placement_ads.h"
#include "platform/engine.h"

namespace sdk {

class PlacementAds : public platform::IPlacementAdsSdk {
 public:
  void Init(const platform::PlacementUserData& userData) override;
  void Init(std::string_view apiKey, platform::AdvertyMode mode, bool restrictUserDataCollection,
            const platform::PlacementUserData& userData, bool localFeatures) override;
  void SetMainCamera(engine::Camera* camera) override;
  std::vector<platform::PlacementSurface>& PlacementSurfaces() override;
  // A surface added once the SDK runs shows the test creative at once; earlier ones when it starts.
  void AddSurface(platform::PlacementSurface surface) override;

  int InitCount() const { return initCount_; }
  engine::Camera* MainCamera() const { return camera_.Get(); }

 private:
  void SayTestModeOnce();
  void ShowCreatives();

  int initCount_ = 0;
  bool keyGiven_ = false;
  bool testModeSaid_ = false;
  engine::Ref<engine::Camera> camera_;
  std::vector<platform::PlacementSurface> surfaces_;
};

}  // namespace sdk
