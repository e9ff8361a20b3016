#include "ranking/protocol/scorecheck.h"

namespace ScoreCheck {

namespace {

// The inverse of an odd number modulo 2^32 by Newton's iteration: each step
// doubles the count of correct low bits, and x = a is right in three.
constexpr std::uint32_t inverseModulo2To32(std::uint32_t odd) {
  std::uint32_t inverse = odd;
  for (int step = 0; step < 4; ++step) {
    inverse *= 2u - odd * inverse;
  }
  return inverse;
}

constexpr std::uint32_t cryptScoreInverse = inverseModulo2To32(cryptScoreFactor);
static_assert(cryptScoreFactor % 2 == 1, "cryptscore must determine the score");
static_assert(cryptScoreFactor * cryptScoreInverse == 1u);

} // namespace

std::uint32_t cryptScore(std::uint32_t score) {
  return score * cryptScoreFactor + cryptScoreAddend;
}

std::uint32_t checksum(std::uint32_t score) {
  return score / checksumDivisor + score % checksumModulus + checksumAddend;
}

std::optional<std::uint32_t> scoreFromNumbers(std::int32_t cryptScoreNumber,
                                              std::int32_t checksumNumber) {
  const std::uint32_t score =
      (static_cast<std::uint32_t>(cryptScoreNumber) - cryptScoreAddend) * cryptScoreInverse;
  if (checksum(score) != static_cast<std::uint32_t>(checksumNumber)) {
    return std::nullopt;
  }
  return score;
}

} // namespace ScoreCheck
