// The address of the online ranking page for a best score: the server's base
// address, then the ranking script's path with the score in two derived
// forms by which the server recognises an untouched score (written by
// RankingProtocol, which the server reads with).
#pragma once

#include <cstdint>
#include <string>

namespace RankingAddress {

// The scheme and host of the ranking server, chosen when the game is built.
inline constexpr const char* rankingBaseAddress = RUKATO_RANKING_BASE_ADDRESS;

// The whole address, under the one the player chose when starting the
// program, or else under the built one.
std::string forScore(std::uint32_t hiScore);

} // namespace RankingAddress
