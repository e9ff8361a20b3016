// The game's one source of chance, so that a game is a pure function of the
// seed given to std::srand and of the input.
#pragma once

namespace Morvane {

// A uniform integer in [0, n): the next value of std::rand() modulo n.
// Needs n > 0; for n <= 0 it returns 0 without drawing.
int random(int n);

} // namespace Morvane
