# Puts the page's own files beside the built game in the page's folder, and writes its service
# worker with the build's fingerprint (of every file it keeps), so each build gets a cache of its own.
#   cmake -DSOURCE=<web folder> -DOUT=<page folder> -P web_page.cmake
foreach(file IN ITEMS index.html manifest.webmanifest icons/icon-192.png icons/icon-512.png)
  configure_file("${SOURCE}/${file}" "${OUT}/${file}" COPYONLY)
endforeach()
set(fingerprint "")
foreach(file IN ITEMS index.html manifest.webmanifest icons/icon-192.png icons/icon-512.png
                      junction.js junction.wasm junction.data)
  file(SHA256 "${OUT}/${file}" hash)
  string(APPEND fingerprint "${hash}")
endforeach()
string(SHA256 fingerprint "${fingerprint}")
string(SUBSTRING "${fingerprint}" 0 16 JUNCTION_BUILD)
configure_file("${SOURCE}/sw.js" "${OUT}/sw.js" @ONLY)
