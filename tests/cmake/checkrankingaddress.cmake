# cmake -DBUILD_TYPE=... -DADDRESS=... -P checkrankingaddress.cmake: the
# configure-time check of the built ranking address, on its own, for its
# tests (which read the warning, or its absence, in the output).
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/rankingaddress.cmake)
rukato_check_ranking_address("${BUILD_TYPE}" "${ADDRESS}")
message(STATUS "checked ${BUILD_TYPE} ${ADDRESS}")
