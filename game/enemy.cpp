/*
 * Moves one of four kinds of falling hazard and hits the player on contact. init draws the kind,
 * which fixes the look and the movement: two kinds fall with growing speed, the other two sweep
 * sideways until lined up with the player and then dive. Both movements share counter, as a speed
 * in one and a sweep position in the other.
 */
#include "game/enemy.h"

#include "framework/random.h"
#include "framework/smashlayer.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/player.h"
#include "game/screen.h"

namespace {

constexpr int fastestFall = 10;
constexpr int sweepStep = 5;
constexpr int sweepLength = 480;
constexpr int sweepSpan = 460;
constexpr int sweepMargin = 10;
constexpr int diveSpeed = 5;
constexpr double driftShare = 0.01;

struct EnemyLook {
  int width;
  int height;
  Morvane::Point frame;
};

// Mousetrap, pale blue icicle, violet icicle, grey rock.
constexpr EnemyLook looks[Enemy::kindCount] = {
    {32, 32, {640, 0}},
    {16, 32, {672, 0}},
    {16, 32, {688, 0}},
    {32, 32, {704, 0}},
};

} // namespace

Enemy::Enemy(GamePhase* owner) : phase(owner) {
  init();
}

Enemy::~Enemy() {
  release();
}

void Enemy::init() {
  kind = Morvane::random(kindCount);
  const EnemyLook& look = looks[kind];
  // The kind is the index into looks, so the table must keep the order of the kinds.
  width = look.width;
  height = look.height;
  frames.clear();
  frames.push_back(look.frame);
  x = Morvane::random(Screen::width - width);
  y = 0;
  currentFrame = 0;
  alive = true;
  visible = true;
  collidable = true;
  counter = 0;
  diving = false;
}

void Enemy::release() {}

void Enemy::update() {
  if (kind == mousetrap || kind == rock) {
    fall();
  } else {
    sweepOrDive();
  }

  Player* player = phase->player.get();
  if (hitTest(player, 0, false)) {
    phase->gameCore()->smashLayer->smash(this, 3, 3);
    player->hit();
    alive = false;
  }
}

void Enemy::fall() {
  // Moves by 0, 1, 2 and so on, up to 10 pixels a frame.
  y += counter;
  if (counter < fastestFall) {
    ++counter;
  }
  if (y > Screen::height) {
    alive = false;
  }
}

void Enemy::sweepOrDive() {
  counter += sweepStep;
  if (counter >= sweepLength) {
    counter = 0;
  }

  // Lined up by the position before this frame's move, touching included.
  const Player* player = phase->player.get();
  if (x <= player->x + player->width && player->x <= x + width) {
    // Stays set until init, so a dive is not broken off when the player moves away.
    diving = true;
  }

  if (diving) {
    y += diveSpeed;
    // One hundredth of the distance, truncated: from 100 towards 300 gives 102, but towards 150
    // stays at 100.
    x = static_cast<int>(x + (player->x - x) * driftShare);
  } else {
    // Runs from 10 to 465, then jumps back to 10. Counters 460 to 475 give 10 to 25, which repeat
    // after the wrap at 480.
    x = counter % sweepSpan + sweepMargin;
  }

  if (y > Screen::height) {
    alive = false;
  }
}
