// One place of the row of the last things collected, at the bottom of the
// screen: it blinks during its last 30 frames and goes after 200.
#pragma once

#include "framework/sprite.h"

class GamePhase;

class RecentItem final : public Morvane::Sprite {
public:
  static constexpr int lifetime = 200;
  static constexpr int blinkingFrom = 170;

  explicit RecentItem(GamePhase* phase);
  ~RecentItem() override;

  // Ages the recent item; the phase then gives it its place in the row.
  virtual void update();
  // Gives it the kind and the picture of the item it stands for.
  virtual void setKind(int kind);
  virtual void init();
  virtual void release();

  int kind = 0;
  int age = 0;
  GamePhase* phase;
};
