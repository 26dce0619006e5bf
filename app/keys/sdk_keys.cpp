// The SDK keys this executable is built with (see platform/sdk_keys.h).
#include "platform/sdk_keys.h"

namespace platform::SdkKeys {

std::string_view Mediation() { return JUNCTION_MEDIATION_SDK_KEY; }
std::string_view Placement() { return JUNCTION_PLACEMENT_SDK_KEY; }
std::string_view AudioAd() { return JUNCTION_AUDIO_AD_SDK_KEY; }

}  // namespace platform::SdkKeys
