/*
 * Moves the mouse by a velocity that outlives the frame: update() damps it, adds steering and
 * gravity, and then moves by it. bounce() and hit() act between those steps by changing vy, lives
 * and hurtTime, which the next update() takes up. The end of the game is only reported, through
 * the phase's gameOver flag.
 */
#include "game/player.h"

#include "framework/input.h"
#include "framework/smashlayer.h"
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/screen.h"

namespace {

constexpr double drag = 0.96;
constexpr double gravity = 0.7;
constexpr double push = 1.0;
constexpr double speedLimit = 10.0;

// The pictures: walking left, walking right, flying left, flying right,
// two steps each.
constexpr int walkLeft = 0;
constexpr int walkRight = 2;
constexpr int flyLeft = 4;
constexpr int flyRight = 6;

// The picture after one step with a direction held: the second step when
// the first is shown, otherwise the first.
int nextStep(int frame, int firstStep) {
  return frame == firstStep ? firstStep + 1 : firstStep;
}

} // namespace

Player::Player(GamePhase* owner) : phase(owner) {
  init();
}

Player::~Player() {
  release();
}

void Player::init() {
  width = 32;
  height = 32;
  frames.clear();
  // Eight pictures side by side, in the order of the constants above: frame 5, the second step of
  // flying left, starts at x 160.
  for (int k = 0; k < 8; ++k) {
    frames.push_back(Morvane::Point{width * k, 0});
  }
  currentFrame = 0;
  x = (Screen::width - width) / 2;
  y = 160;
  alive = true;
  visible = true;
  collidable = true;

  input = std::make_unique<Morvane::Input>();
  using Morvane::Input;
  leftButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::left, 0);
  input->bind(leftButton, Input::deviceJoystick, Input::joyLeft, 0);
  rightButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::right, 0);
  input->bind(rightButton, Input::deviceJoystick, Input::joyRight, 0);
  upButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::up, 0);
  input->bind(upButton, Input::deviceJoystick, Input::joyUp, 0);
  downButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::down, 0);
  input->bind(downButton, Input::deviceJoystick, Input::joyDown, 0);

  vx = 0.0;
  vy = 0.0;
  hurtTime = 0;
  lives = 5;
  jumpPower = -15;
  wingTime = 0;
}

void Player::release() {
  input.reset();
}

bool Player::held(int button) const {
  return input->records[button].pressed;
}

void Player::update() {
  // A pad plugged in since the game began steers from now on.
  input->bindPluggedJoystick();
  input->poll(1);

  vx *= drag;
  vy *= drag;

  // Opposite keys held together cancel to 0.
  const int horizontal = (held(rightButton) ? 1 : 0) - (held(leftButton) ? 1 : 0);
  const int vertical = (held(downButton) ? 1 : 0) - (held(upButton) ? 1 : 0);
  if (wingTime > 0) {
    --wingTime;
    vx += horizontal * push;
    vy += vertical * push;
  } else {
    vx += horizontal * push;
    // Without wings the up and down keys do nothing. Only drag bounds the fall, which tends to 0.7
    // / 0.04 = 17.5 pixels a frame.
    vy += gravity;
  }

  // Positions are whole pixels and the fraction is dropped: at the limit, 10 * 0.96 + 1 = 10.6
  // moves x from 100 to 110.
  x = static_cast<int>(x + vx);
  y = static_cast<int>(y + vy);

  // After the move: the move of this frame used the unlimited speed.
  if (vx < -speedLimit) {
    vx = -speedLimit;
  }
  if (vx > speedLimit) {
    vx = speedLimit;
  }

  if (hurtTime > 0) {
    --hurtTime;
  }
  // Hides one frame in three: a hit sets 30, so 29, 26 and so on down to 2 are hidden, and 0
  // leaves the mouse visible.
  visible = hurtTime % 3 != 2;

  choosePicture();

  if (x + width < 0) {
    x = Screen::width - width;
  }
  if (x > Screen::width) {
    x = 0;
  }

  if (y > Screen::height) {
    phase->gameOver = true;
  }
}

void Player::choosePicture() {
  // wingTime has already been lowered in this frame, so the last frame of flight counts as walking
  // here.
  const bool flying = wingTime != 0;
  if (flying) {
    if (currentFrame == walkLeft) {
      currentFrame = flyLeft;
    } else if (currentFrame == walkRight) {
      currentFrame = flyRight;
    }
  } else {
    if (currentFrame == flyLeft) {
      currentFrame = walkLeft;
    } else if (currentFrame == flyRight) {
      currentFrame = walkRight;
    }
  }
  const int left = flying ? flyLeft : walkLeft;
  const int right = flying ? flyRight : walkRight;
  if (held(leftButton)) {
    currentFrame = nextStep(currentFrame, left);
  }
  if (held(rightButton)) {
    currentFrame = nextStep(currentFrame, right);
  }
}

void Player::bounce() {
  // Replaces the falling speed, so the bounce is equally strong after any fall.
  vy = jumpPower;
}

void Player::hit() {
  if (hurtTime == 0) {
    --lives;
  }
  // Renewed even by a hit that costs no life, so lasting contact prolongs the protection.
  hurtTime = invulnerableTime;
  if (lives > 0) {
    return;
  }
  phase->gameCore()->smashLayer->smash(this, 4, 4);
  alive = false;
  phase->gameOver = true;
}
