// The two numbers that travel with a best score in the ranking address, and
// their check: shared by the game, which writes them, and the ranking
// server, which reads them, so that the two can never disagree. They catch a
// mistyped or truncated address, not a determined cheat: anyone who reads
// this file can forge a pair.
#pragma once

#include <cstdint>
#include <optional>

namespace ScoreCheck {

inline constexpr std::uint32_t cryptScoreFactor = 7;
inline constexpr std::uint32_t cryptScoreAddend = 1234;
inline constexpr std::uint32_t checksumDivisor = 13;
inline constexpr std::uint32_t checksumModulus = 97;
inline constexpr std::uint32_t checksumAddend = 42;

// score x factor + addend, wrapping modulo 2^32.
std::uint32_t cryptScore(std::uint32_t score);
// score / divisor + score mod modulus + addend.
std::uint32_t checksum(std::uint32_t score);

// The score these two numbers (as the address writes them, signed 32-bit)
// stand for, when they agree; empty otherwise. The factor is odd, so
// cryptscore determines the score, and the checksum must then match it.
std::optional<std::uint32_t> scoreFromNumbers(std::int32_t cryptScoreNumber,
                                              std::int32_t checksumNumber);

} // namespace ScoreCheck
