// The four enemies: a mousetrap and a rock that fall faster and faster, and
// two icicles that sweep along the top edge until they are lined up with the
// player and then dive at it. Touching the player bursts them and hurts it.
#pragma once

#include "framework/sprite.h"

class GamePhase;

class Enemy final : public Morvane::Sprite {
public:
  static constexpr int mousetrap = 0;
  static constexpr int paleIcicle = 1;
  static constexpr int violetIcicle = 2;
  static constexpr int rock = 3;
  static constexpr int kindCount = 4;

  explicit Enemy(GamePhase* phase);
  ~Enemy() override;

  virtual void update();
  virtual void init();
  virtual void release();

  GamePhase* phase;
  int kind = mousetrap;
  // Fall speed of the falling kinds, sweep position of the icicles.
  int counter = 0;
  bool diving = false;

private:
  void fall();
  void sweepOrDive();
};
