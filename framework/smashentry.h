// One piece of a shattered sprite: a small rectangle of its picture that
// flies, slows, falls and runs out of life.
#pragma once

#include "framework/sprite.h"

namespace Morvane {

class SmashEntry : public Sprite {
public:
  // Alive and visible, not collidable; vx, vy and life are set by smash.
  SmashEntry();

  // One frame: friction of 0.02 towards zero, then the acceleration, then
  // the move (truncated toward zero); the life running out ends the piece.
  virtual void move(double accelerationX, double accelerationY);

  double vx = 0.0;
  double vy = 0.0; // positive downwards
  int life = 0;    // frames left
};

} // namespace Morvane
