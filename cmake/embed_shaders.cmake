# Writes the renderer's shader files into one C++ include as raw string literals, so the game
# carries its shaders inside the binary. Run at build time (cmake -P) with OUTPUT and SOURCES set.
set(text "// Made at build time from engine/render/shaders/: edit those files, not this one.\n")
foreach(source IN LISTS SOURCES)
  get_filename_component(file "${source}" NAME)
  string(MAKE_C_IDENTIFIER "${file}" name)
  file(READ "${source}" body)
  string(APPEND text "inline constexpr const char k_${name}[] = R\"glsl(${body})glsl\";\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
