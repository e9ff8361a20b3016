# The hardening Debian builds its packages with (dpkg-buildflags with
# hardening=+all), for the programs of a Linux build: position-independent
# executables, the stack protector and stack clash protection, read-only
# relocations bound at start-up, and the fortified C library functions.
# Fortification needs an optimised build and stands aside for the sanitizers,
# which check the same calls themselves. Neither Windows nor WebAssembly
# programs are ELF programs of a Linux system: they take none of it.
if(WIN32 OR EMSCRIPTEN)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -fstack-clash-protection)
if(NOT RUKATO_SANITIZE)
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
