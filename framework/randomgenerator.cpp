/*
 * Computes rand() sequences by one of three algorithms, picked by the flavour: seed() prepares the
 * state, and next() advances it one step and takes the result from it. The glibc case works on a
 * ring of words with two positions, while the other two share `state_`. Each draw moves the state,
 * so two runs agree only if they draw equally often.
 */
#include "framework/randomgenerator.h"

namespace Morvane {

namespace {

constexpr std::int64_t parkMillerModulus = 2147483647;
constexpr std::int64_t parkMillerMultiplier = 16807;
// Schrage's split of the modulus: 127773 * 16807 + 2836.
constexpr std::int64_t parkMillerQuotient = 127773;
constexpr std::int64_t parkMillerRemainder = 2836;
constexpr int glibcDiscarded = 310;

constexpr std::uint32_t msvcrtMultiplier = 214013;
constexpr std::uint32_t msvcrtIncrement = 2531011;

constexpr std::uint64_t muslMultiplier = 6364136223846793005ULL;

} // namespace

const char* randomFlavourName(RandomFlavour flavour) {
  switch (flavour) {
  case RandomFlavour::glibc:
    return "glibc";
  case RandomFlavour::msvcrt:
    return "msvcrt";
  case RandomFlavour::musl:
    return "musl";
  }
  return "unknown";
}

RandomGenerator::RandomGenerator(RandomFlavour flavour) : flavour_(flavour) {
  // Without this the glibc words would all be 0, and so would every draw.
  seed(1);
}

void RandomGenerator::seed(std::uint32_t seed) {
  switch (flavour_) {
  case RandomFlavour::glibc: {
    // glibc keeps the seed in a signed 32-bit word; 0 would make every word 0.
    std::int64_t word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
    words_[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < additiveWords; ++i) {
      // Division and remainder truncate towards zero, as C's do.
      const std::int64_t high = word / parkMillerQuotient;
      const std::int64_t low = word % parkMillerQuotient;
      // Gives 16807 * word modulo 2^31 - 1 from small products. Word 127774 splits into high 1 and
      // low 1, giving 16807 - 2836 = 13971; word 127773 gives -2836, which the next step lifts to
      // 2147480811.
      word = parkMillerMultiplier * low - parkMillerRemainder * high;
      if (word < 0) {
        word += parkMillerModulus;
      }
      words_[i] = static_cast<std::uint32_t>(word);
    }
    front_ = additiveSeparation;
    rear_ = 0;
    // Must follow the setting of both positions, since next() uses them; 310 draws rewrite each of
    // the 31 words ten times.
    for (int i = 0; i < glibcDiscarded; ++i) {
      next();
    }
    return;
  }
  case RandomFlavour::msvcrt:
    state_ = seed;
    return;
  case RandomFlavour::musl:
    // seed - 1 in unsigned int: seed 0 starts from 2^32 - 1.
    state_ = seed - 1u;
    return;
  }
}

int RandomGenerator::next() {
  switch (flavour_) {
  case RandomFlavour::glibc: {
    words_[front_] += words_[rear_];
    // Only the output loses the lowest bit; the stored word keeps it for later sums.
    const std::uint32_t result = words_[front_] >> 1;
    front_ = front_ + 1 == additiveWords ? 0 : front_ + 1;
    rear_ = rear_ + 1 == additiveWords ? 0 : rear_ + 1;
    return static_cast<int>(result);
  }
  case RandomFlavour::msvcrt: {
    const std::uint32_t next =
        static_cast<std::uint32_t>(state_) * msvcrtMultiplier + msvcrtIncrement;
    state_ = next;
    // Seed 1 gives 2745024, whose upper half is 41, the first value.
    return static_cast<int>((next >> 16) & 0x7fff);
  }
  case RandomFlavour::musl:
    state_ = state_ * muslMultiplier + 1;
    return static_cast<int>(state_ >> 33);
  }
  return 0;
}

} // namespace Morvane
