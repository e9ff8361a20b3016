#include "game/rankingaddress.h"
#include "ranking/protocol/address.h"

namespace RankingAddress {

std::string forScore(std::uint32_t hiScore) {
  return rankingBaseAddress + RankingProtocol::registryAddress(hiScore);
}

} // namespace RankingAddress
