/*
 * Draws a sprite's current cell, tests two rectangles for contact and keeps the sprite in step
 * with its list entries. An entry points to its sprite and the sprite points back to the entry, so
 * whichever goes first has to clear the other's pointer; leaveAllLists does this from the sprite's
 * side and runs in the destructor.
 */
#include "framework/sprite.h"

#include "framework/spritelist.h"

#include <cstddef>

namespace Morvane {

Sprite::Sprite() {
  reset();
}

Sprite::~Sprite() {
  frames.clear();
  Sprite::leaveAllLists();
}

void Sprite::reset() {
  image = nullptr;
  mask = nullptr;
  frames.clear();
  currentFrame = 0;
  x = 0;
  y = 0;
  width = 0;
  height = 0;
  alive = false;
  visible = false;
  collidable = false;
}

void Sprite::drawToBitmap(Platform::BitmapHandle bitmap) const {
  if (image == nullptr || mask == nullptr || currentFrame < 0 ||
      static_cast<std::size_t>(currentFrame) >= frames.size()) {
    return;
  }
  const Point cell = frames[static_cast<std::size_t>(currentFrame)];
  Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  Platform::DeviceContextHandle memory = Platform::createMemoryDeviceContext(screen);
  Platform::BitmapHandle previous = Platform::selectBitmap(memory, bitmap);
  // ANDing the mask keeps the surroundings and clears the opaque pixels, which ORing the image
  // then fills in. In the reverse order the mask would wipe out the picture just drawn.
  mask->drawToDC(memory, x, y, width, height, cell.x, cell.y, RasterOperation::sourceAnd);
  image->drawToDC(memory, x, y, width, height, cell.x, cell.y, RasterOperation::sourcePaint);
  // The context gets its former bitmap back before it is deleted, so the caller's bitmap is no
  // longer selected anywhere here.
  Platform::selectBitmap(memory, previous);
  Platform::deleteDeviceContext(memory);
  Platform::releaseDeviceContext(nullptr, screen);
}

bool Sprite::hitTest(const Sprite* other, int margin, bool force) const {
  if (other == nullptr) {
    return false;
  }
  if (!force && (!collidable || !other->collidable)) {
    return false;
  }
  // Widened to 64 bits: positions near the int limits must not wrap.
  const auto overlaps = [margin](long long start, long long size, long long otherStart,
                                 long long otherSize) {
    // With a start of 0 and a size of 10, another start of 10 touches, and 11 needs a margin of 1.
    return (start + margin >= otherStart && start - margin <= otherStart + otherSize) ||
           (otherStart + margin >= start && otherStart - margin <= start + size);
  };
  return overlaps(x, width, other->x, other->width) && overlaps(y, height, other->y, other->height);
}

void Sprite::leaveAllLists() {
  for (SpriteListEntry*& slot : memberships) {
    if (slot == nullptr) {
      continue;
    }
    SpriteListEntry* entry = slot;
    slot = nullptr;
    // The slot is already clear, so the entry's destructor only unlinks it.
    entry->sprite = nullptr;
    delete entry;
  }
}

} // namespace Morvane
