#include "framework/smashentry.h"

#include <cmath>
#include <limits>

namespace Morvane {

namespace {

double sign(double value) {
  if (value > 0.0) {
    return 1.0;
  }
  if (value < 0.0) {
    return -1.0;
  }
  return 0.0;
}

// Truncation toward zero, held inside the int range so that a piece flung
// absurdly far stays defined instead of overflowing the conversion.
int truncateToInt(double value) {
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  if (std::isnan(value)) {
    return 0;
  }
  if (value <= lowest) {
    return std::numeric_limits<int>::min();
  }
  if (value >= highest) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(value);
}

} // namespace

SmashEntry::SmashEntry() {
  alive = true;
  visible = true;
  collidable = false;
}

void SmashEntry::move(double accelerationX, double accelerationY) {
  if (!alive) {
    return;
  }
  constexpr double friction = 0.02;
  vx = (-sign(vx) * friction + accelerationX) + vx;
  vy = (-sign(vy) * friction + accelerationY) + vy;
  // The fraction is dropped every frame.
  x = truncateToInt(x + vx);
  y = truncateToInt(y + vy);
  if (life > 0) {
    --life;
    if (life == 0) {
      alive = false;
    }
  }
}

} // namespace Morvane
