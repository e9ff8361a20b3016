/*
 * Reduces std::rand to a range: random(6) gives 0 to 5.
 */
#include "framework/random.h"

#include <cstdlib>

namespace Morvane {

int random(int n) {
  if (n <= 0) {
    return 0;
  }
  return std::rand() % n;
}

} // namespace Morvane
