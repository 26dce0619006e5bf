/*
 * Starts the social-network SDK and reports an app activation once it is running. Initialize()
 * activates at once if the SDK is already up, otherwise it passes OnFBInitialization() to Init()
 * as the callback that finishes the job.
 */
#include "adlayer/FacebookInitializer.h"

#include <stdexcept>

#include "adlayer/DawnlineLog.h"
#include "platform/social.h"

namespace Corvane {

void FacebookInitializer::Initialize() {
  try {
    platform::ISocialSdk* social = platform::Social();
    // Thrown so that a missing SDK takes the same logging path as one that fails, and start-up
    // carries on.
    if (!social) throw std::runtime_error("no social-network SDK is installed");
    if (social->IsInitialized()) {
      social->ActivateApp();
    } else {
      social->Init(&FacebookInitializer::OnFBInitialization);
    }
  } catch (const std::exception& e) {
    engine::Debug::LogException(e);
    Log::Warning("[DAWNLINE] Failed to initialize Facebook SDK");
  }
}

void FacebookInitializer::OnFBInitialization() {
  platform::ISocialSdk* social = platform::Social();
  // Being called back is not taken as success: the state is asked again before activating.
  if (social && social->IsInitialized()) {
    social->ActivateApp();
  } else {
    Log::Warning("[DAWNLINE] Failed to Initialize the Facebook SDK");
  }
}

}  // namespace Corvane
