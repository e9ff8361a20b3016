# rukato_embed_migrations(ENGINE OUTPUT): writes OUTPUT, a C++ source that
# defines Ranking::migrations_ENGINE() with the versioned migration files of
# migrations/ENGINE/ (NNNN_what.sql) in order, so a server binary carries its
# schema. Editing or adding a file reconfigures the build.
function(rukato_embed_migrations engine output)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR}/migrations/${engine})
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*.sql)
  list(SORT files)
  set(entries "")
  foreach(file IN LISTS files)
    get_filename_component(name ${file} NAME_WE)
    if(NOT name MATCHES "^([0-9][0-9][0-9][0-9])_[a-z0-9_]+$")
      message(FATAL_ERROR "Migration ${file} is not named NNNN_what.sql")
    endif()
    math(EXPR version "${CMAKE_MATCH_1}")
    file(READ ${file} sql)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    string(APPEND entries "    {${version}, \"${name}\", R\"rukato_sql(${sql})rukato_sql\"},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "// Generated from migrations/${engine}/ by cmake/embedmigrations.cmake.
#include \"ranking/migration.h\"

namespace Ranking {

std::span<const Migration> migrations_${engine}() {
  static const Migration migrations[] = {
${entries}  };
  return migrations;
}

} // namespace Ranking
")
endfunction()
