// The browser's C library against the framework's musl generator: for each
// seed, srand and the generator seeded alike, a million draws compared. One
// console line a seed ("seed S draws N differs-at D", D -1 when all were
// equal), then "done"; web-rand.test.js reads them in Chromium.
#include "framework/randomgenerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main() {
  constexpr long draws = 1000000;
  // 0, small seeds, the top bit set, clock seconds of today.
  constexpr std::uint32_t seeds[] = {0u,          1u,          2u,          12345u,
                                     0x7fffffffu, 0x80000000u, 0xffffffffu, 1798934400u};
  for (const std::uint32_t seed : seeds) {
    Morvane::RandomGenerator generator(Morvane::RandomFlavour::musl);
    generator.seed(seed);
    std::srand(seed);
    long differsAt = -1;
    for (long draw = 0; draw < draws && differsAt < 0; ++draw) {
      if (generator.next() != std::rand()) {
        differsAt = draw;
      }
    }
    std::printf("seed %u draws %ld differs-at %ld\n", static_cast<unsigned>(seed), draws,
                differsAt);
  }
  std::printf("done\n");
  return 0;
}
