/*
 * Passes data-processing options to a static Java method; both overloads share one helper and
 * differ only in the argument list they build.
 */
#include "adlayer/DataProcessingBridge.h"

#include <stdexcept>

#include "adlayer/DawnlineLog.h"
#include "platform/java_bridge.h"

namespace Corvane {

namespace {
void CallAdSettings(const std::vector<platform::JavaArg>& args) {
  // Start-up goes on without the ad network's Java classes: the failure is only logged.
  try {
    platform::IJavaBridge* bridge = platform::JavaBridge();
    if (!bridge) throw std::runtime_error("no Java bridge is installed");
    std::unique_ptr<platform::IJavaClass> adSettings = bridge->OpenClass("com.facebook.ads.AdSettings");
    // The class handle is disposed on both paths: after a successful call below, or here before
    // the exception goes on to the outer handler, which logs it.
    try {
      adSettings->CallStatic("setDataProcessingOptions", args);
    } catch (...) {
      adSettings->Dispose();
      throw;
    }
    adSettings->Dispose();
  } catch (const std::exception& e) {
    Log::Info(e.what());
  }
}
}  // namespace

void DataProcessingBridge::SetDataProcessingOptions(const std::vector<std::string>& dataProcessingOptions) {
  CallAdSettings({dataProcessingOptions});
}

// Country and state follow the options in this order, as the Java method receives its arguments by
// position.
void DataProcessingBridge::SetDataProcessingOptions(const std::vector<std::string>& dataProcessingOptions, int country,
                                                    int state) {
  CallAdSettings({dataProcessingOptions, country, state});
}

}  // namespace Corvane
