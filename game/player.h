// The mouse the user steers: falls under gravity, steers sideways, flies
// while it has wings, blinks after a hit and ends the game below the screen
// or on its last life.
#pragma once

#include "framework/sprite.h"

#include <memory>

namespace Morvane {
class Input;
}

class GamePhase;

class Player final : public Morvane::Sprite {
public:
  explicit Player(GamePhase* phase);
  ~Player() override;

  // One frame: input, drag, push and gravity, move, speed limit,
  // invulnerability, picture, wrapping at the sides and the bottom edge.
  virtual void update();
  // A cloud throws the mouse upwards with the bounce strength.
  virtual void bounce();
  // An enemy hurts the mouse: a life lost unless still invulnerable.
  virtual void hit();
  virtual void init();
  virtual void release();

  static constexpr int flightTime = 300;
  static constexpr int invulnerableTime = 30;
  static constexpr int strongestJumpPower = -30;

  int jumpPower = -15;
  int lives = 5;
  int hurtTime = 0;
  int wingTime = 0;
  GamePhase* phase;
  std::unique_ptr<Morvane::Input> input;
  int leftButton = 0;
  int rightButton = 1;
  int upButton = 2;
  int downButton = 3;
  double vx = 0.0;
  double vy = 0.0;

private:
  bool held(int button) const;
  void choosePicture();
};
