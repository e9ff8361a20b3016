/*
 * Walks the lists in index order and blits the current cell of each sprite that can be shown from
 * the layer's one image. appendList has to create a list before addSprite can fill it.
 */
#include "framework/spritelayer.h"

#include <cstddef>

namespace Morvane {

void SpriteLayer::draw(DIBitmap* target) {
  if (target == nullptr || !image || !mask) {
    return;
  }
  for (const std::unique_ptr<SpriteList>& list : lists) {
    forEachEntry(*list, [&](SpriteListEntry& entry) {
      const Sprite* sprite = entry.sprite;
      // A frame index outside the sprite's frames skips the sprite instead of reading past the
      // vector.
      if (sprite == nullptr || !sprite->alive || !sprite->visible || sprite->currentFrame < 0 ||
          static_cast<std::size_t>(sprite->currentFrame) >= sprite->frames.size()) {
        return;
      }
      const Point cell = sprite->frames[static_cast<std::size_t>(sprite->currentFrame)];
      image->blitTransparent(target, sprite->x, sprite->y, sprite->width, sprite->height, cell.x,
                             cell.y);
    });
  }
}

void SpriteLayer::clearLists() {
  lists.clear();
}

void SpriteLayer::addSprite(int listIndex, Sprite* sprite) {
  if (sprite == nullptr || listIndex < 0 || static_cast<std::size_t>(listIndex) >= lists.size()) {
    return;
  }
  lists[static_cast<std::size_t>(listIndex)]->add(sprite);
  // These are plain pointers to the pictures held now, so the layer needs its source before
  // sprites are added.
  sprite->image = image.get();
  sprite->mask = mask.get();
}

SpriteList* SpriteLayer::appendList() {
  lists.push_back(std::make_unique<SpriteList>());
  return lists.back().get();
}

} // namespace Morvane
