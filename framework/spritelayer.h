// Draws the live, visible sprites of its lists: list 0 first, each list from
// its front, so later lists and earlier-added sprites end up on top.
#pragma once

#include "framework/graphiclayer.h"
#include "framework/spritelist.h"

#include <memory>
#include <vector>

namespace Morvane {

class SpriteLayer : public GraphicLayer {
public:
  SpriteLayer() = default;

  // One transparent blit per live, visible sprite (its mask is made from
  // the image, so index 0 shows what lies beneath); allocates nothing.
  void draw(DIBitmap* target) override;
  // Destroys the layer's lists. Their sprites stay alive (their owners
  // delete them) with null membership slots for the destroyed lists.
  virtual void clearLists();
  // Puts the sprite at the front of list listIndex and gives it this
  // layer's image and mask. Does nothing for an index without a list.
  void addSprite(int listIndex, Sprite* sprite);
  // Appends a new empty list, the next index, and returns it.
  SpriteList* appendList();

  // The lists drawn, in index order. The layer owns them; owners append
  // with appendList.
  std::vector<std::unique_ptr<SpriteList>> lists;
};

} // namespace Morvane
