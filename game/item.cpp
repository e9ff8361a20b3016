/*
 * Drops one random kind of food from the top edge. init picks the kind and takes size, picture and
 * points from the looks table; update moves the item and ends it on a catch or below the screen,
 * leaving the deletion to the phase.
 */
#include "game/item.h"

#include "framework/random.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/player.h"
#include "game/screen.h"

namespace {

constexpr int fallSpeed = 3;

// Cheese, cake, then the two glasses side by side in one cell. Red wine
// is worth 2, not 20.
constexpr ItemLook looks[Item::kindCount] = {
    {32, 32, {512, 0}, 20},
    {32, 32, {544, 0}, 30},
    {16, 32, {576, 0}, 2},
    {16, 32, {592, 0}, 40},
};

} // namespace

const ItemLook& Item::look(int kind) {
  return looks[kind];
}

Item::Item(GamePhase* owner) : phase(owner) {
  init();
}

Item::~Item() {
  release();
}

void Item::init() {
  alive = true;
  visible = true;
  collidable = true;
  kind = Morvane::random(kindCount);
  const ItemLook& itemLook = look(kind);
  width = itemLook.width;
  height = itemLook.height;
  frames.clear();
  frames.push_back(itemLook.frame);
  // Needs the width set above: a 16-wide glass starts between -16 and 479.
  x = Morvane::random(Screen::width + width) - width;
  y = 0;
  currentFrame = 0;
}

void Item::release() {}

void Item::update() {
  y += fallSpeed;
  if (hitTest(phase->player.get(), 0, false)) {
    phase->gameCore()->addScore(look(kind).points);
    phase->addRecentItem(kind);
    alive = false;
  }
  // With steps of 3 from 0, y = 639 still lives and 642, the 214th update, ends it.
  if (y > Screen::height) {
    alive = false;
  }
}
