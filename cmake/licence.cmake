# The project's licence, LICENSE, where the copyright line is written once.
# It gives RUKATO_COPYRIGHT_YEARS, RUKATO_COPYRIGHT_HOLDER and
# RUKATO_LICENCE_TERMS (the text after the copyright line) to the package
# files and the Windows program's version resource.
set(RUKATO_LICENCE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${RUKATO_LICENCE_FILE} licence)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${RUKATO_LICENCE_FILE})
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([0-9][-0-9, ]*[0-9]) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "${RUKATO_LICENCE_FILE} is not the MIT licence with one copyright line")
endif()
set(RUKATO_COPYRIGHT_YEARS ${CMAKE_MATCH_1})
set(RUKATO_COPYRIGHT_HOLDER ${CMAKE_MATCH_2})
set(RUKATO_LICENCE_TERMS ${CMAKE_MATCH_3})
unset(licence)
