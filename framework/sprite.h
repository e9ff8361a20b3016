// A positioned, animated rectangle whose pictures are cells of a shared
// image. A sprite remembers every list entry through which it stands in a
// list, so that destroying it takes it out of all of them.
#pragma once

#include "framework/dibitmap.h"
#include "framework/point.h"
#include "platform/platform.h"

#include <vector>

namespace Morvane {

class SpriteListEntry;

class Sprite {
public:
  Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;
  // Leaves every list (through this class's leaveAllLists, whatever a
  // derived class made of it).
  virtual ~Sprite();

  // Draws the current frame, mask then image, into a device bitmap at (x, y).
  // Draws nothing when the sprite lacks a picture, a mask or that frame.
  virtual void drawToBitmap(Platform::BitmapHandle bitmap) const;
  // Rectangle contact, edges included, widened by margin on every side.
  // Both sprites must be collidable unless force is set. False for null.
  virtual bool hitTest(const Sprite* other, int margin, bool force) const;
  // Takes the sprite out of every list it is in and releases those entries;
  // the membership slots become null and keep their number.
  virtual void leaveAllLists();

  // Back to the state of a new sprite; memberships are kept.
  void reset();

  std::vector<Point> frames; // top-left corners of the cells in image
  int currentFrame = 0;
  std::vector<SpriteListEntry*> memberships; // null once that list is left
  bool alive = false;
  bool visible = false;
  bool collidable = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  DIBitmap* image = nullptr; // the drawing layer's picture, not owned
  DIBitmap* mask = nullptr;  // its transparency mask, not owned
};

} // namespace Morvane
