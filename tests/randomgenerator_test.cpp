// The generators against the C library this test runs on: its own flavour
// must give what its rand() gives, a million draws for each seed (natively
// glibc, under Wine the Microsoft C runtime, in the browser musl).
#include "framework/random.h"
#include "framework/randomgenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using Morvane::RandomFlavour;
using Morvane::RandomGenerator;

constexpr int drawsPerSeed = 1000000;

class PlatformRandTest : public testing::TestWithParam<std::uint32_t> {};

TEST_P(PlatformRandTest, TheFlavourOfThisSystemDrawsWhatItsRandDraws) {
  const std::uint32_t seed = GetParam();
  RandomGenerator generator(Morvane::platformRandomFlavour);
  generator.seed(seed);
  std::srand(seed);
  for (int draw = 0; draw < drawsPerSeed; ++draw) {
    const int expected = std::rand();
    const int got = generator.next();
    ASSERT_EQ(got, expected) << "seed " << seed << ", draw " << draw;
  }
}

// 0 (which glibc takes for 1), small seeds, seeds with the top bit set
// (negative in glibc's signed word), and clock seconds of today.
INSTANTIATE_TEST_SUITE_P(Seeds, PlatformRandTest,
                         testing::Values(0u, 1u, 2u, 12345u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                         1798934400u));

TEST(RandomGeneratorTest, UnseededIsSeededWithOne) {
  for (const RandomFlavour flavour :
       {RandomFlavour::glibc, RandomFlavour::msvcrt, RandomFlavour::musl}) {
    RandomGenerator unseeded(flavour);
    RandomGenerator seeded(flavour);
    seeded.seed(1);
    for (int draw = 0; draw < 100; ++draw) {
      ASSERT_EQ(unseeded.next(), seeded.next()) << Morvane::randomFlavourName(flavour);
    }
  }
}

// The game's generator: random(n) is the next value modulo n, and
// seedRandom starts the flavour's sequence over.
TEST(GameRandomTest, DrawsTheFlavoursValuesModuloTheRange) {
  for (const RandomFlavour flavour :
       {RandomFlavour::glibc, RandomFlavour::msvcrt, RandomFlavour::musl}) {
    RandomGenerator reference(flavour);
    reference.seed(777);
    Morvane::seedRandom(777, flavour);
    EXPECT_EQ(Morvane::randomFlavour(), flavour);
    for (const int range : {1, 7, 1000, 32768, 2147483647}) {
      EXPECT_EQ(Morvane::random(range), reference.next() % range)
          << Morvane::randomFlavourName(flavour) << " range " << range;
    }
    const int following = reference.next();
    EXPECT_EQ(Morvane::random(0), 0);
    EXPECT_EQ(Morvane::random(-5), 0);
    EXPECT_EQ(Morvane::nextRandom(), following) << "an empty range draws nothing";
  }
}

} // namespace
