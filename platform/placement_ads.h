#pragma once
// The in-game ad placement SDK: adverts on surfaces inside the 3D scene, seen through the
// scene's camera. Repeated initialisation is accepted; the last camera given is the one used.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "platform/mediation.h"

namespace engine {
class Camera;
class GameObject;
}  // namespace engine

namespace platform {

enum class AgeSegment { Unknown = 0, Below18, Between18And24, Between25And34, Between35And44, Above45 };
enum class Gender { Unknown = 0, Male, Female, NonBinary };
enum class AdvertyMode { Mobile = 0, VR = 1 };

struct PlacementUserData {
  AgeSegment ageSegment = AgeSegment::Unknown;
  Gender gender = Gender::Unknown;
};

// A surface of the scene (a billboard on a level piece) that may carry an advert.
struct PlacementSurface {
  std::string name;
  engine::Ref<engine::GameObject> object;
  float width = 1;
  float height = 1;
};

class IPlacementAdsSdk {
 public:
  virtual ~IPlacementAdsSdk() = default;
  // With the key the SDK was configured with.
  virtual void Init(const PlacementUserData& userData) = 0;
  // The API key is a secret: implementations never log or trace it. `localFeatures` switches on
  // the SDK's local features; the ad layer starts it without them.
  virtual void Init(std::string_view apiKey, AdvertyMode mode, bool restrictUserDataCollection,
                    const PlacementUserData& userData, bool localFeatures) = 0;
  virtual void SetMainCamera(engine::Camera* camera) = 0;
  // The surfaces the game offers for adverts; the game adds and removes its own.
  virtual std::vector<PlacementSurface>& PlacementSurfaces() = 0;
  virtual void AddSurface(PlacementSurface surface) { PlacementSurfaces().push_back(std::move(surface)); }
  virtual void RemoveSurface(const engine::GameObject* object) {
    std::erase_if(PlacementSurfaces(), [object](const PlacementSurface& s) { return s.object.Get() == object || !s.object; });
  }
};

using PlacementAdsSlot = SdkSlot<IPlacementAdsSdk>;
inline IPlacementAdsSdk* PlacementAds() { return PlacementAdsSlot::Get(); }

}  // namespace platform
