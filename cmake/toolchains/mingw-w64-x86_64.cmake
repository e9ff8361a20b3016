# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads
# g++ of g++-mingw-w64-x86-64-posix). The program is linked with its whole
# runtime inside (-static), so that it needs nothing on Windows 10 or 11 but
# the system's own DLLs. Programs built here run on this machine under Wine,
# through tests/wine/run-in-wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(rukatoToolPrefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${rukatoToolPrefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${rukatoToolPrefix}-g++-posix)
set(CMAKE_RC_COMPILER ${rukatoToolPrefix}-windres)

# Libraries and headers of the target only, programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${rukatoToolPrefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
                       ${CMAKE_CURRENT_LIST_DIR}/../../tests/wine/run-in-wine ABSOLUTE)
