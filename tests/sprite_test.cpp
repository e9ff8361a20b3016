/*
 * Checks sprites and the lists they stand in: blank state and reset, hit tests, joining and
 * leaving lists, deletion, and drawing. List and sprite refer to each other, the list through an
 * entry and the sprite through its memberships, so whichever goes first must undo the link on the
 * other side. The list tests therefore look at both ends after each removal and count
 * destructions. The drawing tests read the calls and pixels that the headless platform records,
 * which is shared state reset around each of them.
 */
#include "framework/sprite.h"
#include "framework/spritelist.h"

#include "framework/dibitmap.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace {

using Morvane::Point;
using Morvane::Sprite;
using Morvane::SpriteList;
using Morvane::SpriteListEntry;

// A sprite that counts its destructions, to prove each is destroyed once.
class CountedSprite : public Sprite {
public:
  explicit CountedSprite(int& destroyed) : destroyed(destroyed) {}
  ~CountedSprite() override { ++destroyed; }

private:
  // A reference, so that the count can still be read once the sprite is gone. The int must outlive
  // the sprite.
  int& destroyed;
};

// Collects sprites from front to back, so results compare by address and order, newest first.
std::vector<const Sprite*> walk(const SpriteList& list) {
  std::vector<const Sprite*> visited;
  Morvane::forEachEntry(list, [&](SpriteListEntry& entry) { visited.push_back(entry.sprite); });
  return visited;
}

// Following prev from the tail must mirror the forward walk.
std::vector<const Sprite*> walkBackwards(const SpriteList& list) {
  std::vector<const Sprite*> visited;
  // The head marker is the entry without a prev, and the loop stops before adding it. In an empty
  // list tail->prev is the head, so nothing is visited. The null check ends the walk if the chain
  // is broken.
  for (SpriteListEntry* entry = list.tail->prev; entry != nullptr && entry->prev != nullptr;
       entry = entry->prev) {
    visited.push_back(entry->sprite);
  }
  return visited;
}

// The markers carry no sprite and close the chain at both ends, whatever stands between them.
void expectEndMarkers(const SpriteList& list) {
  EXPECT_EQ(list.head->sprite, nullptr);
  EXPECT_EQ(list.tail->sprite, nullptr);
  EXPECT_EQ(list.head->prev, nullptr);
  EXPECT_EQ(list.tail->next, nullptr);
}

TEST(SpriteTest, NewSpriteIsBlankAndDoesNotHitAnotherNewSprite) {
  Sprite first;
  Sprite second;
  EXPECT_TRUE(first.frames.empty());
  EXPECT_TRUE(first.memberships.empty());
  EXPECT_EQ(first.currentFrame, 0);
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 0);
  EXPECT_EQ(first.width, 0);
  EXPECT_EQ(first.height, 0);
  EXPECT_FALSE(first.alive);
  EXPECT_FALSE(first.visible);
  EXPECT_FALSE(first.collidable);
  EXPECT_EQ(first.image, nullptr);
  EXPECT_EQ(first.mask, nullptr);
  // Two empty sprites at the same place would count as touching, so it is the missing collidable
  // flags that prevent the hit. A null partner is no hit even when forced.
  EXPECT_FALSE(first.hitTest(&second, 0, false));
  EXPECT_FALSE(first.hitTest(nullptr, 100, true));
}

TEST(SpriteTest, ResetClearsEverythingButTheMemberships) {
  Morvane::DIBitmap picture;
  SpriteList list;
  Sprite sprite;
  list.add(&sprite);
  sprite.frames = {{32, 0}, {64, 0}};
  sprite.currentFrame = 1;
  sprite.x = 5;
  sprite.y = 6;
  sprite.width = 32;
  sprite.height = 32;
  sprite.alive = sprite.visible = sprite.collidable = true;
  sprite.image = sprite.mask = &picture;

  sprite.reset();

  EXPECT_TRUE(sprite.frames.empty());
  EXPECT_EQ(sprite.currentFrame, 0);
  EXPECT_EQ(sprite.x + sprite.y + sprite.width + sprite.height, 0);
  EXPECT_FALSE(sprite.alive || sprite.visible || sprite.collidable);
  EXPECT_EQ(sprite.image, nullptr);
  EXPECT_EQ(sprite.mask, nullptr);
  // The list still holds an entry pointing at this sprite. Dropping the membership in reset()
  // would leave the sprite unable to take itself out of the list later.
  EXPECT_EQ(sprite.memberships.size(), 1U);
  EXPECT_EQ(walk(list), std::vector<const Sprite*>{&sprite});
}

struct HitCase {
  int firstX, firstY, secondX, secondY, margin;
  // Both sprites must be collidable for a hit, unless force is set; force skips the flags but not
  // the overlap.
  bool firstCollidable, secondCollidable, force;
  bool expected;
};

void PrintTo(const HitCase& c, std::ostream* out) {
  *out << "x " << c.firstX << "," << c.secondX << " y " << c.firstY << "," << c.secondY
       << " margin " << c.margin << " collidable " << c.firstCollidable << c.secondCollidable
       << (c.force ? " forced" : "");
}

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, OverlapOfTwo32By32Sprites) {
  const HitCase& c = GetParam();
  Sprite first;
  Sprite second;
  for (Sprite* sprite : {&first, &second}) {
    sprite->width = 32;
    sprite->height = 32;
  }
  first.x = c.firstX;
  first.y = c.firstY;
  second.x = c.secondX;
  second.y = c.secondY;
  first.collidable = c.firstCollidable;
  second.collidable = c.secondCollidable;
  EXPECT_EQ(first.hitTest(&second, c.margin, c.force), c.expected);
  // The test is symmetric in its two sprites.
  EXPECT_EQ(second.hitTest(&first, c.margin, c.force), c.expected);
}

// Touching edges count: the first sprite ends at 0 + 32 = 32, so a second at 32 is hit and one at
// 33 is not. The margin is added once, not per sprite: with 2 the reach is 34, so 35 is missed.
// Both axes have to overlap.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTest,
    ::testing::Values(HitCase{0, 0, 32, 0, 0, true, true, false, true},    // edges touch
                      HitCase{0, 0, 33, 0, 0, true, true, false, false},   // one pixel apart
                      HitCase{0, 0, 34, 0, 2, true, true, false, true},    // margin reaches
                      HitCase{0, 0, 35, 0, 2, true, true, false, false},   // margin falls short
                      HitCase{0, 0, 0, 32, 0, true, true, false, true},    // touching below
                      HitCase{0, 0, 0, 33, 0, true, true, false, false},   // apart below
                      HitCase{0, 0, 32, 33, 0, true, true, false, false},  // only x overlaps
                      HitCase{0, 0, 10, 10, 0, false, true, false, false}, // one not collidable
                      HitCase{0, 0, 10, 10, 0, true, false, false, false},
                      HitCase{0, 0, 10, 10, 0, false, false, true, true}, // forced
                      HitCase{0, 0, 40, 0, 0, false, false, true, false}, // forced, apart
                      HitCase{-20, -20, 0, 0, 0, true, true, false, true}));

TEST(SpriteListTest, NewSpritesGoToTheFrontBetweenTheEndMarkers) {
  SpriteList list;
  expectEndMarkers(list);
  // Empty means that the two markers are linked directly to each other.
  EXPECT_EQ(list.head->next, list.tail.get());
  EXPECT_EQ(list.tail->prev, list.head.get());
  EXPECT_TRUE(walk(list).empty());
  EXPECT_EQ(list.count(), 0U);

  Sprite a, b, c;
  SpriteListEntry* entryA = list.add(&a);
  list.add(&b);
  SpriteListEntry* entryC = list.add(&c);

  EXPECT_EQ(walk(list), (std::vector<const Sprite*>{&c, &b, &a}));
  EXPECT_EQ(walkBackwards(list), (std::vector<const Sprite*>{&a, &b, &c}));
  EXPECT_EQ(list.head->next, entryC);
  EXPECT_EQ(list.tail->prev, entryA);
  EXPECT_EQ(list.count(), 3U);
  expectEndMarkers(list);
  EXPECT_EQ(a.memberships, std::vector<SpriteListEntry*>{entryA});
  // Adding null is refused: it returns null and leaves the count at 3.
  EXPECT_EQ(list.add(nullptr), nullptr);
  EXPECT_EQ(list.count(), 3U);
}

// A sprite standing in a phase list and a layer list, deleted through the
// entry of either.
class DeleteThroughEitherList : public ::testing::TestWithParam<int> {};

TEST_P(DeleteThroughEitherList, RemovesItFromBothAndDestroysItOnce) {
  SpriteList lists[2];
  int destroyed = 0;
  Sprite before, after;
  lists[0].add(&before);
  lists[1].add(&before);
  // Allocated with new because deleteSprite() destroys it; the neighbours live on the stack and
  // must never be deleted through a list.
  auto* doomed = new CountedSprite(destroyed);
  // Added between the two neighbours, so that its removal has to relink an entry on either side in
  // both lists.
  SpriteListEntry* entries[2] = {lists[0].add(doomed), lists[1].add(doomed)};
  lists[0].add(&after);
  lists[1].add(&after);
  ASSERT_EQ(doomed->memberships.size(), 2U);

  // From here doomed and both entries must not be used again.
  entries[GetParam()]->deleteSprite();

  EXPECT_EQ(destroyed, 1);
  for (const SpriteList& list : lists) {
    EXPECT_EQ(walk(list), (std::vector<const Sprite*>{&after, &before}));
    EXPECT_EQ(walkBackwards(list), (std::vector<const Sprite*>{&before, &after}));
  }
  EXPECT_EQ(before.memberships.size(), 2U);
}

// The parameter is the index of the list whose entry does the deleting.
INSTANTIATE_TEST_SUITE_P(Lists, DeleteThroughEitherList, ::testing::Values(0, 1));

TEST(SpriteListTest, LeaveAllListsTwiceChangesNothingTheSecondTime) {
  SpriteList first, second;
  Sprite neighbour, leaving;
  first.add(&neighbour);
  first.add(&leaving);
  second.add(&leaving);
  // The leaving sprite is at the front of the first list and at the back of the second, so both
  // ends next to a marker are tried.
  second.add(&neighbour);

  leaving.leaveAllLists();
  // Leaving empties the slots but keeps them, so a second call meets nulls and has to skip them.
  EXPECT_EQ(leaving.memberships, (std::vector<SpriteListEntry*>{nullptr, nullptr}));
  EXPECT_EQ(walk(first), std::vector<const Sprite*>{&neighbour});
  EXPECT_EQ(walk(second), std::vector<const Sprite*>{&neighbour});

  leaving.leaveAllLists();
  EXPECT_EQ(leaving.memberships, (std::vector<SpriteListEntry*>{nullptr, nullptr}));
  EXPECT_EQ(walk(first), std::vector<const Sprite*>{&neighbour});
  EXPECT_EQ(walkBackwards(second), std::vector<const Sprite*>{&neighbour});
  // The neighbour's own memberships are untouched by another sprite leaving.
  EXPECT_EQ(neighbour.memberships.size(), 2U);
}

TEST(SpriteListTest, DestroyedListLeavesItsSpritesAliveWithNullMemberships) {
  auto doomedList = std::make_unique<SpriteList>();
  SpriteList keptList;
  int destroyed = 0;
  auto* sprite = new CountedSprite(destroyed);
  sprite->alive = true;
  doomedList->add(sprite);
  SpriteListEntry* kept = keptList.add(sprite);

  // Destroying a list removes its entries but not the sprites, which the list does not own here.
  doomedList.reset();

  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(sprite->alive);
  // Only the slot of the destroyed list becomes null; the other keeps its place and its entry.
  EXPECT_EQ(sprite->memberships, (std::vector<SpriteListEntry*>{nullptr, kept}));
  // The sprite never touches the destroyed entry again (the sanitizer build
  // would stop on it), and still leaves the list it remains in.
  delete sprite;
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(walk(keptList).empty());
}

TEST(SpriteListTest, WalkMayDeleteTheEntryItVisits) {
  SpriteList list;
  SpriteList layerList;
  int destroyed = 0;
  std::vector<Sprite*> sprites;
  for (int i = 0; i < 6; ++i) {
    auto* sprite = new CountedSprite(destroyed);
    // Sprites 0, 2 and 4 are alive. As new ones go to the front, the walk runs from 5 to 0 and
    // deletes its very first entry, then every second one.
    sprite->alive = i % 2 == 0;
    list.add(sprite);
    layerList.add(sprite);
    sprites.push_back(sprite);
  }

  // The callback destroys the sprite and with it the entry being visited, so forEachEntry must not
  // read that entry afterwards to find the next.
  Morvane::forEachEntry(list, [](SpriteListEntry& entry) {
    if (!entry.sprite->alive) {
      entry.deleteSprite();
    }
  });

  EXPECT_EQ(destroyed, 3);
  const std::vector<const Sprite*> survivors{sprites[4], sprites[2], sprites[0]};
  EXPECT_EQ(walk(list), survivors);
  // Deleting through one list also takes the sprites out of the other, where no walk was running.
  EXPECT_EQ(walk(layerList), survivors);

  // The three survivors bring the count to 6, and they leave the layer list as well.
  list.deleteAllSprites();
  EXPECT_EQ(destroyed, 6);
  EXPECT_TRUE(walk(list).empty());
  EXPECT_TRUE(walk(layerList).empty());
}

// The two entries of one sprite stand side by side. Deleting through the first takes the second
// away too, so an entry noted beforehand as the next one would be gone. Two destructions for three
// entries show that the sprite is not deleted twice.
TEST(SpriteListTest, DeleteAllSpritesCopesWithASpriteListedTwice) {
  SpriteList list;
  int destroyed = 0;
  auto* twice = new CountedSprite(destroyed);
  list.add(twice);
  list.add(twice);
  list.add(new CountedSprite(destroyed));

  list.deleteAllSprites();

  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(list.count(), 0U);
}

// Recorded calls outlive a single test, so the platform is reset on both sides to keep tests
// independent of their order.
class DrawToBitmapTest : public ::testing::Test {
protected:
  void SetUp() override { Headless::reset(); }
  void TearDown() override { Headless::reset(); }
};

TEST_F(DrawToBitmapTest, DrawsMaskThenImageOfTheCurrentFrameThroughAMemoryContext) {
  Morvane::DIBitmap image;
  Morvane::DIBitmap mask;
  image.create(64, 16, 8);
  mask.create(64, 16, 8);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool opaque = x >= 32 && x < 40; // frame 1: its left 8 columns
      // Image and mask are opposites: mask 0 clears the target under an opaque pixel for the image
      // to fill, while mask 255 with image 0 leaves the target as it was.
      image.setPixel(x, y, opaque ? 255 : 0);
      mask.setPixel(x, y, opaque ? 0 : 255);
    }
  }
  Morvane::DIBitmap target;
  target.create(40, 30, 8);
  // The screen context is needed only to create the bitmap and is released straight after.
  Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  Platform::BitmapHandle bitmap = Platform::createDeviceBitmap(screen, target.header);
  Platform::releaseDeviceContext(nullptr, screen);
  // Drops whatever the preparation recorded, so that the two calls counted below come from
  // drawToBitmap alone.
  Headless::clearDrawCalls();

  Sprite sprite;
  sprite.frames = {Point{0, 0}, Point{32, 0}};
  sprite.currentFrame = 1;
  sprite.x = 3;
  sprite.y = 4;
  sprite.width = 16;
  sprite.height = 16;
  sprite.image = &image;
  sprite.mask = &mask;
  sprite.drawToBitmap(bitmap);

  const std::vector<Headless::DrawCall>& calls = Headless::drawCalls();
  ASSERT_EQ(calls.size(), 2U);
  // The mask has to go first: AND clears the shape, then OR puts the picture in. In the other
  // order the mask would wipe out the opaque pixels just painted.
  EXPECT_EQ(calls[0].rop, Morvane::RasterOperation::sourceAnd);
  EXPECT_EQ(calls[1].rop, Morvane::RasterOperation::sourcePaint);
  for (const Headless::DrawCall& call : calls) {
    EXPECT_EQ(call.context, calls[0].context);
    EXPECT_EQ(call.xDest, 3);
    EXPECT_EQ(call.yDest, 4);
    EXPECT_EQ(call.destWidth, 16);
    EXPECT_EQ(call.destHeight, 16);
    // The source x is that of frame 1, not of frame 0.
    EXPECT_EQ(call.xSrc, 32);
    EXPECT_EQ(call.ySrc, 0); // 16 high, from the top: the bottom-up origin is 0
  }

  // White where frame 1 is opaque, the bitmap's black elsewhere.
  const std::vector<std::uint32_t> pixels = Headless::bitmapPixels(bitmap);
  ASSERT_EQ(pixels.size(), 40U * 30U);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Source columns 32 to 39 land on x 3 to 10, and the 16 rows on y 4 to 19. The other 8
      // columns of the 16 wide sprite are transparent.
      const bool inFrame = x >= 3 && x < 3 + 8 && y >= 4 && y < 4 + 16;
      ASSERT_EQ(pixels[static_cast<std::size_t>(y * 40 + x)], inFrame ? 0xFFFFFFU : 0U)
          << "at " << x << ", " << y;
    }
  }
  // The test made this bitmap and has to delete it; the sprite only draws into it.
  Platform::deleteBitmap(bitmap);
}

TEST_F(DrawToBitmapTest, SpriteWithoutThatFrameDrawsNothing) {
  Morvane::DIBitmap image;
  image.create(32, 32, 8);
  Sprite sprite;
  sprite.image = &image;
  sprite.mask = &image;
  sprite.frames = {Point{0, 0}};
  // Index 1 is past the end of a single frame, so drawing must stop before frames is read. Image
  // and mask are set so that a missing picture cannot be why nothing is drawn.
  sprite.currentFrame = 1;
  sprite.drawToBitmap(nullptr);
  EXPECT_TRUE(Headless::drawCalls().empty());
}

} // namespace
