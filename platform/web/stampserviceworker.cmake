# Writes the web game's service worker (cmake -P): WEB_DIR is the folder of
# the web game, TEMPLATE the worker's source. The cache is named after what
# the files hold, so a new build is a new worker and a rebuild of the same
# files is not.
set(gameFiles index.html rukato.js rukato.wasm rukato.css rukato.webmanifest rukato-32.png
              rukato-192.png rukato-512.png)
set(digests "")
foreach(file IN LISTS gameFiles)
  file(SHA256 ${WEB_DIR}/${file} digest)
  string(APPEND digests ${digest})
endforeach()
string(SHA256 buildDigest "${digests}")
string(SUBSTRING ${buildDigest} 0 16 RUKATO_BUILD)
# The page is asked for as the folder itself ("./").
list(TRANSFORM gameFiles REPLACE "^index.html$" "./")
list(TRANSFORM gameFiles PREPEND "'")
list(TRANSFORM gameFiles APPEND "'")
list(JOIN gameFiles ", " RUKATO_FILES)
configure_file(${TEMPLATE} ${WEB_DIR}/rukato-offline.js @ONLY)
