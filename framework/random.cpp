/*
 * Keeps one generator and, separately, a default flavour that matters only when seedRandom() is
 * next called without one.
 */
#include "framework/random.h"

namespace Morvane {

namespace {

RandomGenerator& gameGenerator() {
  static RandomGenerator generator;
  return generator;
}

RandomFlavour& chosenFlavour() {
  static RandomFlavour flavour = platformRandomFlavour;
  return flavour;
}

} // namespace

void chooseRandomFlavour(RandomFlavour flavour) {
  chosenFlavour() = flavour;
}

RandomFlavour chosenRandomFlavour() {
  return chosenFlavour();
}

void seedRandom(std::uint32_t seed, RandomFlavour flavour) {
  // A generator's flavour is fixed when it is built, so changing it means replacing the whole
  // generator before seeding.
  gameGenerator() = RandomGenerator(flavour);
  gameGenerator().seed(seed);
}

RandomFlavour randomFlavour() {
  return gameGenerator().flavour();
}

int nextRandom() {
  return gameGenerator().next();
}

int random(int n) {
  if (n <= 0) {
    return 0;
  }
  return nextRandom() % n;
}

} // namespace Morvane
