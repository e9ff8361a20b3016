/*
 * Sends a sprite in from a random side until it meets the player or leaves the screen. The
 * constructor runs init, which leaves the speed at zero, so place must follow before update can
 * move anything. An ended cloud only has alive cleared; it does not delete itself.
 */
#include "game/cloud.h"

#include "framework/random.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/player.h"
#include "game/screen.h"

namespace {

constexpr int lowestTop = 300;
constexpr int heightRange = 340;
constexpr int slowestSpeed = 2;
constexpr int speedCount = 3;

} // namespace

Cloud::Cloud(GamePhase* owner) : phase(owner) {
  init();
}

Cloud::~Cloud() {
  release();
}

void Cloud::init() {
  x = 0;
  y = 0;
  width = 64;
  height = 32;
  frames.clear();
  frames.push_back(Morvane::Point{256, 0});
  currentFrame = 0;
  alive = true;
  visible = true;
  collidable = true;
  vx = 0.0;
  vy = 0.0;
}

void Cloud::release() {}

void Cloud::place() {
  const bool fromRight = Morvane::random(2) == 0;
  x = fromRight ? Screen::width : -width;
  // With a height of 32 this draws from 372 values: 300 to 671.
  y = Morvane::random(height + heightRange) + lowestTop;
  const int speed = Morvane::random(speedCount) + slowestSpeed;
  vx = fromRight ? -speed : speed;
  vy = 0.0;
}

void Cloud::update() {
  x = static_cast<int>(x + vx);
  y = static_cast<int>(y + vy);

  Player* player = phase->player.get();
  if (hitTest(player, 0, false)) {
    player->bounce();
    phase->gameCore()->addScore(points);
    alive = false;
  }

  // Strict comparisons: a cloud placed just outside either edge does not count as gone.
  if (x + width < 0 || x > Screen::width) {
    alive = false;
  }
}
