// A sprite layer of particles: smash bursts a sprite into falling pieces,
// update moves them and removes the finished ones. The layer owns every
// particle in its lists; put nothing else into them.
#pragma once

#include "framework/smashentry.h"
#include "framework/spritelayer.h"

namespace Morvane {

class SmashLayer : public SpriteLayer {
public:
  SmashLayer() = default;
  // Destroys the particles still flying.
  ~SmashLayer() override;

  // Destroys the particles and lists held, then appends one empty list,
  // list 0, where new particles go.
  void clearLists() override;
  // Moves every live, visible particle one frame; destroys the finished.
  virtual void update();
  // Breaks frame 0 of sprite into pieceWidth by pieceHeight particles at the
  // front of list 0; leftover strips at the right and bottom make none. Does
  // nothing for a null or frameless sprite, a piece size below 1, or when
  // the layer has no list.
  virtual void smash(const Sprite* sprite, int pieceWidth, int pieceHeight);

  double gravity = 0.0;       // vertical acceleration per frame
  double accelerationX = 0.0; // horizontal acceleration per frame
  double accelerationY = 0.0; // added to gravity
  double maxVelocityX = 0.0;  // starting vx in [minVelocityX, maxVelocityX)
  double minVelocityX = 0.0;
  double maxVelocityY = 0.0; // starting vy in [minVelocityY, maxVelocityY)
  double minVelocityY = 0.0;
};

} // namespace Morvane
