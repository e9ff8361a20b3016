// The food that drifts down from the top: cheese, cake, a glass of red wine
// and a glass of white wine. Collecting one scores and puts a copy of it into
// the row of recent items.
#pragma once

#include "framework/sprite.h"

#include <cstdint>

class GamePhase;

// What every kind of food looks like and is worth, shared with the row of
// recent items.
struct ItemLook {
  int width;
  int height;
  Morvane::Point frame;
  std::uint32_t points;
};

class Item final : public Morvane::Sprite {
public:
  static constexpr int cheese = 0;
  static constexpr int cake = 1;
  static constexpr int redWine = 2;
  static constexpr int whiteWine = 3;
  static constexpr int kindCount = 4;

  // The look of a kind, 0 to kindCount - 1.
  static const ItemLook& look(int kind);

  explicit Item(GamePhase* phase);
  ~Item() override;

  virtual void update();
  virtual void init();
  virtual void release();

  int kind = cheese;
  GamePhase* phase;
};
