/*
 * Shows a collected item for a limited time: construction resets its state, setKind() must then
 * supply size and picture, and update() ages it.
 */
#include "game/recentitem.h"

#include "game/item.h"

RecentItem::RecentItem(GamePhase* owner) : phase(owner) {
  init();
}

RecentItem::~RecentItem() {
  release();
}

void RecentItem::init() {
  alive = true;
  visible = true;
  collidable = true;
  age = 0;
}

void RecentItem::release() {}

void RecentItem::setKind(int newKind) {
  kind = newKind;
  const ItemLook& look = Item::look(kind);
  width = look.width;
  height = look.height;
  frames.clear();
  frames.push_back(look.frame);
  currentFrame = 0;
}

void RecentItem::update() {
  ++age;
  if (age > lifetime) {
    alive = false;
  }
  // Ages 171 to 200 toggle it thirty times; 201 ends it.
  if (age > blinkingFrom) {
    visible = !visible;
  }
}
