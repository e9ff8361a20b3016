# The web build: Debian's Emscripten (em++), compiling to WebAssembly for a
# browser. Emscripten's own toolchain file does the work; Debian's emcc runs
# its JavaScript tools under node with the system's node modules (acorn), so
# every compile and link step gets NODE_PATH.
find_program(rukatoEmscriptenCompiler em++ REQUIRED)
get_filename_component(rukatoEmscriptenBin ${rukatoEmscriptenCompiler} REALPATH)
get_filename_component(rukatoEmscriptenRoot ${rukatoEmscriptenBin} DIRECTORY)
include(${rukatoEmscriptenRoot}/cmake/Modules/Platform/Emscripten.cmake)

set(rukatoNodePath /usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${rukatoNodePath})
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${rukatoNodePath})
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${rukatoNodePath})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${rukatoNodePath})

# libc++ 14 lacks a few C++20 library functions the framework uses.
get_filename_component(rukatoLibcxxCompat ${CMAKE_CURRENT_LIST_DIR}/../../platform/web/libcxxcompat.h
                       ABSOLUTE)
set(CMAKE_CXX_FLAGS_INIT "-include ${rukatoLibcxxCompat}")
