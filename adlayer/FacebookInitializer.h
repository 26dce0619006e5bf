#pragma once
// Starts the social-network SDK, or reports an app activation when it has already started.

namespace Corvane {

class FacebookInitializer {
 public:
  static void Initialize();
  static void OnFBInitialization();
};

}  // namespace Corvane
