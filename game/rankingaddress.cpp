#include "game/rankingaddress.h"
#include "platform/platform.h"
#include "ranking/protocol/address.h"

#include <algorithm>

namespace RankingAddress {

namespace {

// Longer than any token the server makes, short enough for any address.
constexpr std::size_t longestToken = 64;

bool isTokenCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The one the player chose when starting the program, or else the built one.
std::string baseAddress() {
  const std::string chosen = Platform::chosenRankingAddress();
  return chosen.empty() ? std::string(rankingBaseAddress) : chosen;
}

} // namespace

std::string forScore(std::uint32_t hiScore, std::string_view replayToken) {
  return baseAddress() + RankingProtocol::registryAddress(hiScore, replayToken);
}

std::string replaysAddress() {
  return baseAddress() + std::string(RankingProtocol::replaysPath);
}

std::optional<std::string> replayTokenOf(std::string_view answer) {
  if (answer.ends_with('\n')) {
    answer.remove_suffix(1);
  }
  if (answer.ends_with('\r')) {
    answer.remove_suffix(1);
  }
  if (answer.empty() || answer.size() > longestToken ||
      !std::all_of(answer.begin(), answer.end(), isTokenCharacter)) {
    return std::nullopt;
  }
  return std::string(answer);
}

} // namespace RankingAddress
