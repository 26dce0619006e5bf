# The engine and what it is built on: the third-party packages, one interface target for the headers
# every layer may use, and the engine library. Included by Junction's own build and by the ad layer's
# package (adlayer/CMakeLists.txt) when another project takes the ad layer with add_subdirectory.
include_guard(GLOBAL)

get_filename_component(JUNCTION_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(JUNCTION_ROOT "${JUNCTION_ROOT}" CACHE INTERNAL "The folder holding platform/, engine/, sdk/ and adlayer/")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(EMSCRIPTEN)
  # The browser build: the same libraries built with emscripten by scripts/build-web.sh.
  include("${JUNCTION_ROOT}/cmake/web.cmake")
  set(JUNCTION_STB_DIR "${JUNCTION_WEB_PREFIX}/include/stb")
else()
  find_package(PkgConfig REQUIRED)
  find_package(SDL2 REQUIRED)
  pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
  pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
  find_package(glm REQUIRED)
  find_package(SQLite3 REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  set(JUNCTION_STB_DIR /usr/include/stb)
endif()

# One interface target carries the third-party headers every layer may use.
add_library(junction_thirdparty INTERFACE)
set_target_properties(junction_thirdparty PROPERTIES EXPORT_NAME ThirdParty)
if(EMSCRIPTEN)
  # The browser's libraries sit in the build tree: the browser build is not installed as a package.
  target_include_directories(junction_thirdparty SYSTEM INTERFACE $<BUILD_INTERFACE:${JUNCTION_STB_DIR}>)
else()
  target_include_directories(junction_thirdparty SYSTEM INTERFACE ${JUNCTION_STB_DIR})
endif()
target_link_libraries(junction_thirdparty INTERFACE glm::glm nlohmann_json::nlohmann_json)
target_compile_definitions(junction_thirdparty INTERFACE GLM_ENABLE_EXPERIMENTAL GLM_FORCE_RADIANS)

# Where a program finds its content files when it runs from the build tree and names no folder of its own.
# In the browser it is the folder packed beside the page.
if(NOT DEFINED JUNCTION_CONTENT_DIR)
  if(EMSCRIPTEN)
    set(JUNCTION_CONTENT_DIR "/content")
  else()
    set(JUNCTION_CONTENT_DIR "${JUNCTION_ROOT}/content")
  endif()
endif()

include("${JUNCTION_ROOT}/cmake/JunctionDoors.cmake")
add_subdirectory("${JUNCTION_ROOT}/engine" "${CMAKE_BINARY_DIR}/engine")
