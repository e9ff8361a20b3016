// The title screen: the game's name, a credit line and two prompts. Space,
// Z or joystick button 1 start a game, H opens the net ranking page for the
// best score, Escape asks to quit.
#pragma once

#include "framework/phase.h"

#include <memory>

namespace Morvane {
class Input;
}

class GameCore;

class OpenPhase : public Morvane::Phase {
public:
  // The lines of the title screen, each centred for 16-pixel glyphs.
  struct TitleLine {
    int x;
    int y;
    const char* text;
  };
  static constexpr TitleLine titleLines[] = {
      {192, 120, "RuKaTo"},
      {112, 200, "(c) Morvane Team"},
      {136, 300, "Press [Z] Key"},
      {40, 500, "Press [H] for Net Ranking"},
  };

  explicit OpenPhase(GameCore* core);

  void draw(Morvane::DIBitmap* target) override;
  // Acts on the press edges of the ranking, start and quit buttons, in that
  // order.
  void update() override;
  // A fresh input object, polled once so that a key already held gives no
  // press until it is released.
  void start() override;
  ~OpenPhase() override;

  std::unique_ptr<Morvane::Input> input;
  int startButton = 0;
  int quitButton = 0;
  int rankingButton = 0;

private:
  bool pressedThisFrame(int button) const;
};
