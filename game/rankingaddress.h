// The address of the online ranking page for a best score: the server's base
// address, then the ranking script's path with the score in two derived
// forms by which the server recognises an untouched score.
#pragma once

#include <cstdint>
#include <string>

namespace RankingAddress {

// The scheme and host of the ranking server, chosen when the game is built.
inline constexpr const char* rankingBaseAddress = RUKATO_RANKING_BASE_ADDRESS;
inline constexpr const char* pathAndQuery =
    "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&cryptscore=%d&checksum=%d";

// Shared with the ranking server.
inline constexpr std::uint32_t cryptScoreFactor = 7;
inline constexpr std::uint32_t cryptScoreAddend = 1234;
inline constexpr std::uint32_t checksumDivisor = 13;
inline constexpr std::uint32_t checksumModulus = 97;
inline constexpr std::uint32_t checksumAddend = 42;

// hiScore x factor + addend, wrapping modulo 2^32.
std::uint32_t cryptScore(std::uint32_t hiScore);
// hiScore / divisor + hiScore mod modulus + addend.
std::uint32_t checksum(std::uint32_t hiScore);
// The whole address, both numbers written as signed 32-bit decimals.
std::string forScore(std::uint32_t hiScore);

} // namespace RankingAddress
