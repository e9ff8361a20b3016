# The ranking server's address built into the game, and the warning of a
# release built with the example's, whose host cannot exist: H would open
# no ranking unless each player set one (--ranking-address,
# RUKATO_RANKING_ADDRESS).
set(RUKATO_EXAMPLE_RANKING_HOST "ranking.rukato.example")

function(rukato_check_ranking_address buildType address)
  string(FIND "${address}" "${RUKATO_EXAMPLE_RANKING_HOST}" exampleAt)
  if(buildType STREQUAL "Release" AND NOT exampleAt EQUAL -1)
    message(WARNING "RUKATO_RANKING_BASE_ADDRESS is the example ${address}, whose host does "
                    "not exist: H opens no ranking unless the player sets --ranking-address or "
                    "RUKATO_RANKING_ADDRESS. Configure with "
                    "-DRUKATO_RANKING_BASE_ADDRESS=https://your.ranking.server")
  endif()
endfunction()
