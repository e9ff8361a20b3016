# The sheet tool draws the artwork while the program is built, so it has to
# run on the build machine. A cross build therefore builds it a second time
# natively: this project configured again for the build machine (headless,
# no tests) in <build>/native-tools, of which only the tools are built.
# `sheettool` is then that native program, imported, and the artwork's
# custom command in resources/ runs it as in any native build. With tests,
# the native replay tool is built there too, as `native_replay`: the Windows
# program's checks under Wine take the pictures it must show from it, and the
# native verifier, `native_verify`, proves the replays it records. A web
# build's tests also take the native ranking server, `native_ranking`, that
# serves the web game; a Windows build's, the server its post reaches.
include(ExternalProject)

set(nativeToolsDirectory ${CMAKE_BINARY_DIR}/native-tools)
set(nativeSheetTool ${nativeToolsDirectory}/tools/sheettool/sheettool${CMAKE_HOST_EXECUTABLE_SUFFIX})
set(nativeReplayTool ${nativeToolsDirectory}/tools/replay/rukato-replay${CMAKE_HOST_EXECUTABLE_SUFFIX})
set(nativeVerifier ${nativeToolsDirectory}/tools/verify/rukato-verify-replay${CMAKE_HOST_EXECUTABLE_SUFFIX})
set(nativeRankingServer ${nativeToolsDirectory}/ranking/rukato-ranking${CMAKE_HOST_EXECUTABLE_SUFFIX})
set(nativeTools sheettool)
set(nativeToolFiles ${nativeSheetTool})
if(BUILD_TESTING)
  list(APPEND nativeTools rukato-replay rukato-verify-replay)
  list(APPEND nativeToolFiles ${nativeReplayTool} ${nativeVerifier})
endif()
set(nativeRankingWanted OFF)
if(BUILD_TESTING AND RUKATO_PLATFORM MATCHES "^(web|win32)$")
  set(nativeRankingWanted ON)
  list(APPEND nativeTools rukato-ranking)
  list(APPEND nativeToolFiles ${nativeRankingServer})
endif()

ExternalProject_Add(native_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${nativeToolsDirectory}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DRUKATO_PLATFORM=headless -DBUILD_TESTING=OFF
             -DRUKATO_RANKING_SERVER=${nativeRankingWanted}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${nativeToolsDirectory} --target ${nativeTools}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${nativeToolFiles}
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
)

add_executable(sheettool IMPORTED GLOBAL)
set_target_properties(sheettool PROPERTIES IMPORTED_LOCATION ${nativeSheetTool})
add_dependencies(sheettool native_tools)

if(BUILD_TESTING)
  add_executable(native_replay IMPORTED GLOBAL)
  set_target_properties(native_replay PROPERTIES IMPORTED_LOCATION ${nativeReplayTool})
  add_dependencies(native_replay native_tools)
  add_executable(native_verify IMPORTED GLOBAL)
  set_target_properties(native_verify PROPERTIES IMPORTED_LOCATION ${nativeVerifier})
  add_dependencies(native_verify native_tools)
endif()

if(nativeRankingWanted)
  add_executable(native_ranking IMPORTED GLOBAL)
  set_target_properties(native_ranking PROPERTIES IMPORTED_LOCATION ${nativeRankingServer})
  add_dependencies(native_ranking native_tools)
endif()
