#pragma once
// The SDK keys this build is configured with. They come from the build's settings (CMake cache
// entries JUNCTION_MEDIATION_SDK_KEY, JUNCTION_PLACEMENT_SDK_KEY, JUNCTION_AUDIO_AD_SDK_KEY), never
// from the code or the content; an empty key runs that SDK in test mode. Never log or trace them.

#include <string_view>

namespace platform::SdkKeys {

std::string_view Mediation();
std::string_view Placement();
std::string_view AudioAd();

}  // namespace platform::SdkKeys
