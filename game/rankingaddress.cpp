#include "game/rankingaddress.h"
#include "platform/platform.h"
#include "ranking/protocol/address.h"

namespace RankingAddress {

std::string forScore(std::uint32_t hiScore) {
  const std::string chosen = Platform::chosenRankingAddress();
  return (chosen.empty() ? rankingBaseAddress : chosen) + RankingProtocol::registryAddress(hiScore);
}

} // namespace RankingAddress
