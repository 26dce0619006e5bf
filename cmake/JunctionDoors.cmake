# Layer doors: each layer's target sees only its own folder and the layers it may use, so a wrong
# include fails the build. A layer compiles against a view of the source tree in the build folder
# (doors/<layer>/) holding links to the folders it may include; the folders it may not are not there.
#
# game/ and adlayer/ see platform/ and, behind it, the engine's face: the engine headers that
# platform/'s headers include, followed through their own includes. The rest of the engine (the
# window and the frame loop in engine/app/, the renderer, the store's files) is not in their view.
include_guard(GLOBAL)

# The engine headers platform/ reaches, relative to the root ("engine/core/engine.h" ...).
function(junction_engine_face out)
  file(GLOB todo RELATIVE "${JUNCTION_ROOT}" "${JUNCTION_ROOT}/platform/*.h")
  set(seen "")
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${header}")
    file(STRINGS "${JUNCTION_ROOT}/${header}" lines REGEX "^#include \"[^\"]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS "${JUNCTION_ROOT}/${included}" AND NOT included IN_LIST seen)
        list(APPEND todo "${included}")
      endif()
    endforeach()
  endwhile()
  # A changed include among them changes the face: the build looks again.
  list(TRANSFORM seen PREPEND "${JUNCTION_ROOT}/" OUTPUT_VARIABLE files)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  list(FILTER seen INCLUDE REGEX "^engine/")
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Gives `target` the view `doors/<target>/` of `folders` (whole folders of the root; ENGINE_FACE adds
# the engine's face). Programs and tests that link the layer still see the whole root.
function(junction_door target)
  cmake_parse_arguments(DOOR "ENGINE_FACE" "" "FOLDERS" ${ARGN})
  set(view "${CMAKE_BINARY_DIR}/doors/${target}")
  file(REMOVE_RECURSE "${view}")
  file(MAKE_DIRECTORY "${view}")
  foreach(folder IN LISTS DOOR_FOLDERS)
    file(CREATE_LINK "${JUNCTION_ROOT}/${folder}" "${view}/${folder}" SYMBOLIC)
  endforeach()
  if(DOOR_ENGINE_FACE)
    junction_engine_face(face)
    foreach(header IN LISTS face)
      get_filename_component(dir "${view}/${header}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(CREATE_LINK "${JUNCTION_ROOT}/${header}" "${view}/${header}" SYMBOLIC)
    endforeach()
  endif()
  target_include_directories(${target} PRIVATE "${view}")
  set_target_properties(${target} PROPERTIES JUNCTION_DOOR ON)
endfunction()

# The root as include folder for whatever links a layer, except another layer (which has its door).
set(JUNCTION_ROOT_FOR_PROGRAMS "$<BUILD_INTERFACE:$<$<NOT:$<BOOL:$<TARGET_PROPERTY:JUNCTION_DOOR>>>:${JUNCTION_ROOT}>>")
