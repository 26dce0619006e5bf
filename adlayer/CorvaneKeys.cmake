# corvane_sdk_keys(<target> <mediation key> <placement key> <audio-ad key>): an object library that
# gives the program linking it platform/sdk_keys.h. Each executable links one set of keys; empty keys
# run the SDKs in test mode. Pass keys from cache entries, never from files under version control.
# The includer sets CORVANE_SDK_KEYS_SOURCE to the keys' source file.
set_property(GLOBAL PROPERTY CORVANE_SDK_KEYS_SOURCE "${CORVANE_SDK_KEYS_SOURCE}")
function(corvane_sdk_keys target mediation placement audio)
  get_property(source GLOBAL PROPERTY CORVANE_SDK_KEYS_SOURCE)
  add_library(${target} OBJECT "${source}")
  target_link_libraries(${target} PRIVATE Corvane::Engine)
  target_compile_definitions(${target} PRIVATE
    JUNCTION_MEDIATION_SDK_KEY="${mediation}" JUNCTION_PLACEMENT_SDK_KEY="${placement}" JUNCTION_AUDIO_AD_SDK_KEY="${audio}")
endfunction()
