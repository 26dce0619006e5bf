# Puts the page's own files beside the built game in the page's folder: index.html with the size of
# each file the game downloads (for its progress bar), and its service worker with the build's
# fingerprint (of every file it keeps), so each build gets a cache of its own. Then leaves a brotli
# and a gzip copy beside each file a browser can take compressed, for a static host to send as
# they are (scripts/serve_web.py does).
#   cmake -DSOURCE=<web folder> -DOUT=<page folder> -P web_page.cmake
foreach(file IN ITEMS manifest.webmanifest icons/icon-192.png icons/icon-512.png)
  configure_file("${SOURCE}/${file}" "${OUT}/${file}" COPYONLY)
endforeach()
set(sizes "")
foreach(file IN ITEMS junction.js junction.wasm junction.data)
  file(SIZE "${OUT}/${file}" size)
  list(APPEND sizes "\"${file}\": ${size}")
endforeach()
list(JOIN sizes ", " sizes)
set(JUNCTION_FILES "{${sizes}}")
configure_file("${SOURCE}/index.html" "${OUT}/index.html" @ONLY)
set(fingerprint "")
foreach(file IN ITEMS index.html manifest.webmanifest icons/icon-192.png icons/icon-512.png
                      junction.js junction.wasm junction.data)
  file(SHA256 "${OUT}/${file}" hash)
  string(APPEND fingerprint "${hash}")
endforeach()
string(SHA256 fingerprint "${fingerprint}")
string(SUBSTRING "${fingerprint}" 0 16 JUNCTION_BUILD)
configure_file("${SOURCE}/sw.js" "${OUT}/sw.js" @ONLY)

# The pictures are compressed already; everything else goes over the wire a third of its size.
find_program(GZIP gzip)
find_program(BROTLI brotli)
if(NOT BROTLI)
  message(WARNING "No brotli: the page gets gzip copies only (apt-get install brotli)")
endif()
foreach(file IN ITEMS index.html sw.js manifest.webmanifest junction.js junction.wasm junction.data)
  set(path "${OUT}/${file}")
  if(GZIP)
    execute_process(COMMAND "${GZIP}" -9 -n -k -f "${path}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip could not compress ${path}")
    endif()
  endif()
  if(BROTLI)
    execute_process(COMMAND "${BROTLI}" -q 11 -k -f "${path}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli could not compress ${path}")
    endif()
  endif()
endforeach()
