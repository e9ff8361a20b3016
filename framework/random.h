// The game's one source of chance, so that a game is a pure function of the
// generator's flavour, the seed and the input: one RandomGenerator, of the
// flavour of the system the program runs on unless a replay or a tool says
// otherwise.
#pragma once

#include "framework/randomgenerator.h"

#include <cstdint>

namespace Morvane {

// The flavour seedRandom takes when none is named: the system's, unless a
// tool chose another, to play as the game plays on that system.
void chooseRandomFlavour(RandomFlavour flavour);
RandomFlavour chosenRandomFlavour();

// Reseeds the game's generator, as srand(seed) with that flavour's library.
void seedRandom(std::uint32_t seed, RandomFlavour flavour = chosenRandomFlavour());
// The flavour the game's generator has now.
RandomFlavour randomFlavour();
// The generator's next value, as rand() gives it.
int nextRandom();

// A uniform integer in [0, n): the next value of the generator modulo n.
// Needs n > 0; for n <= 0 it returns 0 without drawing.
int random(int n);

} // namespace Morvane
