// A small star falling in the background at one of four speeds; it touches
// nothing.
#pragma once

#include "framework/sprite.h"

class GamePhase;

class Star final : public Morvane::Sprite {
public:
  explicit Star(GamePhase* phase);
  ~Star() override;

  virtual void update();
  virtual void init();
  virtual void release();

  GamePhase* phase;
  double vy = 0.0;
};
