#pragma once
// The social-network SDK: start-up with a completion handler and app-activation reports.

#include <functional>

#include "platform/mediation.h"

namespace platform {

class ISocialSdk {
 public:
  virtual ~ISocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  // `onInitComplete` runs on the main thread once the start-up has finished (well or not).
  virtual void Init(std::function<void()> onInitComplete) = 0;
  virtual void ActivateApp() = 0;
};

using SocialSlot = SdkSlot<ISocialSdk>;
inline ISocialSdk* Social() { return SocialSlot::Get(); }

}  // namespace platform
