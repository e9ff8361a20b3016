/*
 * Drops a background star: init() picks a random column and one of four looks, which ties picture
 * to speed, and update() moves it down until it has passed the bottom edge.
 */
#include "game/star.h"

#include "framework/random.h"
#include "game/screen.h"

namespace {

struct StarLook {
  Morvane::Point frame;
  double speed;
};

// White, yellow, blue and red: the four quarters of one sheet cell.
constexpr StarLook looks[] = {
    {{480, 0}, 1.0},
    {{480, 16}, 2.0},
    {{496, 0}, 3.0},
    {{496, 16}, 4.0},
};

} // namespace

Star::Star(GamePhase* owner) : phase(owner) {
  init();
}

Star::~Star() {
  release();
}

void Star::init() {
  width = 16;
  height = 16;
  // Spans -16 to 479, so a star may start partly beyond either side.
  x = Morvane::random(width + Screen::width) - width;
  y = 0;
  alive = true;
  visible = true;
  collidable = true;
  const StarLook& look = looks[Morvane::random(4)];
  frames.clear();
  frames.push_back(look.frame);
  vy = look.speed;
  currentFrame = 0;
}

void Star::release() {}

void Star::update() {
  y = static_cast<int>(y + vy);
  if (y > Screen::height) {
    alive = false;
  }
}
