# The browser build's libraries: SDL2, Bullet and SQLite built with emscripten by
# scripts/build-web.sh into JUNCTION_WEB_PREFIX, and the header-only libraries linked in beside
# them. They take the names the desktop build finds, so the layers link the same way on both.
set(JUNCTION_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Where scripts/build-web.sh installs the libraries built for the browser")
set(web_include "${JUNCTION_WEB_PREFIX}/include")
set(web_lib "${JUNCTION_WEB_PREFIX}/lib")
foreach(file IN ITEMS lib/libSDL2.a lib/libBulletDynamics.a lib/libsqlite3.a include/glm include/nlohmann)
  if(NOT EXISTS "${JUNCTION_WEB_PREFIX}/${file}")
    message(FATAL_ERROR "The browser build needs ${JUNCTION_WEB_PREFIX}/${file}: run scripts/build-web.sh, which builds the libraries")
  endif()
endforeach()

function(junction_web_library name)
  cmake_parse_arguments(arg "" "" "INCLUDES;LIBS;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${arg_LIBS}"
    INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}")
endfunction()

# SDL2's own headers first: emscripten's default include path carries SDL 1's.
junction_web_library(SDL2::SDL2 INCLUDES "${web_include}/SDL2;${web_include}" LIBS "${web_lib}/libSDL2.a")
junction_web_library(PkgConfig::BULLET INCLUDES "${web_include}/bullet"
  LIBS "${web_lib}/libBulletDynamics.a;${web_lib}/libBulletCollision.a;${web_lib}/libLinearMath.a")
junction_web_library(SQLite::SQLite3 INCLUDES "${web_include}" LIBS "${web_lib}/libsqlite3.a")
junction_web_library(PkgConfig::GLESV2)  # WebGL 2 comes with emscripten's GL library
junction_web_library(glm::glm INCLUDES "${web_include}")
junction_web_library(nlohmann_json::nlohmann_json INCLUDES "${web_include}")
junction_web_library(CLI11::CLI11 INCLUDES "${web_include}")

# What this libc++ lacks, filled in from what it has (web/include).
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/include")
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
