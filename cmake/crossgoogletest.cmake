# GoogleTest for a cross build. Nothing of it is installed for the target
# system, so it is compiled here from the sources of Debian's googletest
# package, and the GTest:: names point at those targets. The cases of each
# test program are listed when ctest runs (under Wine through the emulator)
# rather than right after linking, so that building needs no Wine.
set(RUKATO_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources built for the target of a cross build")
if(NOT EXISTS ${RUKATO_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${RUKATO_GOOGLETEST_SOURCE_DIR} "
                      "(Debian's googletest package installs them there)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${RUKATO_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
