#pragma once
// The attribution SDK: a component with one static instance, ad-revenue records and named
// custom events.

#include <map>
#include <string>
#include <string_view>

#include "platform/mediation.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace platform {

struct AttributionAdRevenue {
  std::string adPlatform;
  std::string currency;
  double revenue = 0;
  std::string adUnitId;
  std::string networkName;
  std::string placementName;
};

class IAttributionSdk {
 public:
  virtual ~IAttributionSdk() = default;
  // The name of the SDK's component, e.g. for naming the object that carries it.
  virtual std::string_view ComponentName() const = 0;
  // The component's static instance, or none.
  virtual engine::Component* Instance() const = 0;
  // Adds the SDK's component to `host`; it becomes the instance.
  virtual engine::Component* AddInstance(engine::GameObject& host) = 0;

  virtual void AdRevenue(const AttributionAdRevenue& revenue) = 0;
  virtual void Event(std::string_view name) = 0;
  virtual void Event(std::string_view name, const std::map<std::string, std::string>& attributes) = 0;
};

using AttributionSlot = SdkSlot<IAttributionSdk>;
inline IAttributionSdk* Attribution() { return AttributionSlot::Get(); }

}  // namespace platform
