/*
 * Sets the same five-second skip offset for HTML and video interstitials through static Java
 * calls, once before the first scene. A failure is logged and the game starts without the setting.
 */
#include "adlayer/HyBidWorkaround.h"

#include <memory>
#include <stdexcept>

#include "adlayer/DawnlineLog.h"
#include "platform/java_bridge.h"

namespace Corvane {

void HyBidWorkaround::SetOffset() {
  // Declared outside the try so that the clean-up below reaches whatever was created before an
  // exception. If NewObject() throws, hyBid is disposed and offset is still null.
  std::unique_ptr<platform::IJavaClass> hyBid;
  std::unique_ptr<platform::IJavaObject> offset;
  try {
    platform::IJavaBridge* bridge = platform::JavaBridge();
    if (!bridge) throw std::runtime_error("no Java bridge is installed");
    hyBid = bridge->OpenClass("net.pubnative.lite.sdk.HyBid");
    offset = bridge->NewObject("java.lang.Integer", {INTERSTITIAL_SKIP_OFFSET});
    hyBid->CallStatic("setHtmlInterstitialSkipOffset", {offset.get()});
    hyBid->CallStatic("setVideoInterstitialSkipOffset", {offset.get()});
    Log::Info(engine::Format("[FIX] Setting HyBid skip offset set to {0}s", INTERSTITIAL_SKIP_OFFSET));
  } catch (const std::exception& e) {
    Log::Info(e.what());
  }
  if (offset) offset->Dispose();
  if (hyBid) hyBid->Dispose();
}

ENGINE_STARTUP_HOOK(BeforeFirstScene, HyBidWorkaround::SetOffset);

}  // namespace Corvane
