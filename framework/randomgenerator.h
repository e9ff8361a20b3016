// The pseudo-random generators of the three C libraries the game runs on,
// written from their published algorithms so that a run made on any system
// can be played again on any other, number for number:
//   glibc   the TYPE_3 additive feedback generator of glibc's random(), which
//           its rand() is: 31 words seeded by the LCG 16807 mod 2^31 - 1,
//           310 values discarded, r[i] = r[i-31] + r[i-3], output r >> 1;
//   msvcrt  the Microsoft C runtime: x = x * 214013 + 2531011 (32 bits),
//           output (x >> 16) & 0x7fff;
//   musl    musl (Emscripten's C library): x = x * 6364136223846793005 + 1
//           (64 bits, seeded with seed - 1 in 32 bits), output x >> 33.
// next() returns what rand() would after srand(seed) with that library.
#pragma once

#include <array>
#include <cstdint>

namespace Morvane {

// The numbers are the replay file's: they never change.
enum class RandomFlavour : std::uint8_t { glibc = 0, msvcrt = 1, musl = 2 };
inline constexpr int randomFlavourCount = 3;

// The C library of the system this program was built for.
inline constexpr RandomFlavour platformRandomFlavour =
#if defined(_WIN32)
    RandomFlavour::msvcrt;
#elif defined(__EMSCRIPTEN__)
    RandomFlavour::musl;
#else
    RandomFlavour::glibc;
#endif

// "glibc", "msvcrt" or "musl".
const char* randomFlavourName(RandomFlavour flavour);

class RandomGenerator {
public:
  // As the library is before any srand: seeded with 1.
  explicit RandomGenerator(RandomFlavour flavour = platformRandomFlavour);

  // As srand(seed).
  void seed(std::uint32_t seed);
  // As rand(): 0 to 2^31 - 1 for glibc and musl, 0 to 32767 for msvcrt.
  int next();

  RandomFlavour flavour() const { return flavour_; }

private:
  static constexpr int additiveWords = 31;
  static constexpr int additiveSeparation = 3;

  RandomFlavour flavour_;
  // glibc: the 31 words and the two positions of the feedback.
  std::array<std::uint32_t, additiveWords> words_{};
  int front_ = additiveSeparation;
  int rear_ = 0;
  // msvcrt (its low 32 bits) and musl.
  std::uint64_t state_ = 0;
};

} // namespace Morvane
