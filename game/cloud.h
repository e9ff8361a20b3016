// A cloud drifting sideways across the lower half of the screen: touching it
// throws the player upwards, scores 10 points and removes the cloud.
#pragma once

#include "framework/sprite.h"

class GamePhase;

class Cloud final : public Morvane::Sprite {
public:
  static constexpr int points = 10;

  explicit Cloud(GamePhase* phase);
  ~Cloud() override;

  virtual void update();
  // Chooses the side the cloud comes from, its height and its speed.
  virtual void place();
  virtual void init();
  virtual void release();

  GamePhase* phase;
  double vx = 0.0;
  double vy = 0.0;
};
