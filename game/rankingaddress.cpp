#include "game/rankingaddress.h"
#include "ranking/scorecheck.h"

#include <cstdio>

namespace RankingAddress {

std::string forScore(std::uint32_t hiScore) {
  // "%d" of the largest and smallest 32-bit numbers: at most 11 characters
  // each in place of the two 2-character placeholders.
  char query[128];
  std::snprintf(query, sizeof query, pathAndQuery,
                static_cast<int>(static_cast<std::int32_t>(ScoreCheck::cryptScore(hiScore))),
                static_cast<int>(static_cast<std::int32_t>(ScoreCheck::checksum(hiScore))));
  return std::string(rankingBaseAddress) + query;
}

} // namespace RankingAddress
