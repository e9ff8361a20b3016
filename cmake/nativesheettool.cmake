# The sheet tool draws the artwork while the program is built, so it has to
# run on the build machine. A cross build therefore builds it a second time
# natively: this project configured again for the build machine (headless,
# no tests) in <build>/native-tools, of which only the sheet tool is built.
# `sheettool` is then that native program, imported, and the artwork's
# custom command in resources/ runs it as in any native build.
include(ExternalProject)

set(nativeToolsDirectory ${CMAKE_BINARY_DIR}/native-tools)
set(nativeSheetTool ${nativeToolsDirectory}/tools/sheettool/sheettool${CMAKE_HOST_EXECUTABLE_SUFFIX})

ExternalProject_Add(native_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${nativeToolsDirectory}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DRUKATO_PLATFORM=headless -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${nativeToolsDirectory} --target sheettool
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${nativeSheetTool}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
)

add_executable(sheettool IMPORTED GLOBAL)
set_target_properties(sheettool PROPERTIES IMPORTED_LOCATION ${nativeSheetTool})
add_dependencies(sheettool native_tools)
