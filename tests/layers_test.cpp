/*
 * Checks how a layer turns a source picture into an image and a mask, and how it draws sprites
 * from them. The source comes first, by copy, by adoption or shared with another layer; then lists
 * are appended, sprites are added to a list by its index, and draw paints them onto a target.
 * Adding a sprite hands it pointers to the layer's image and mask, so these have to outlive its
 * use. The drawing tests build the expected picture pixel by pixel and compare the whole target,
 * so a stray pixel fails them too.
 */
#include "framework/graphiclayer.h"
#include "framework/spritelayer.h"

#include "framework/dibitmap.h"
#include "framework/sprite.h"
#include "framework/spritelist.h"
#include "tests/surfacetestsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using Morvane::DIBitmap;
using Morvane::Point;
using Morvane::Sprite;
using Morvane::SpriteLayer;
using SurfaceTestSupport::differences;
using SurfaceTestSupport::fillRectangle;
using SurfaceTestSupport::makeSurface;
using SurfaceTestSupport::pixelsOf;

// Not 0, the transparent index, so a transparent pixel that was wrongly copied would show up
// against it.
constexpr int background = 3;

// Compares 256 entries of 4 bytes right after the header. The length is fixed, so both surfaces
// must carry a full 256-colour palette.
bool samePalette(const DIBitmap& first, const DIBitmap& second) {
  return std::memcmp(first.info + Platform::bitmapInfoHeaderSize,
                     second.info + Platform::bitmapInfoHeaderSize, 1024) == 0;
}

TEST(GraphicLayerTest, PaletteIndexZeroBecomesTheMaskAndTheImageIsAnExactCopy) {
  auto source = makeSurface(8, 6, 17);
  source->setPixel(3, 4, 0);
  source->setPixel(7, 0, 0);
  // Changes the first byte of entry 17, the colour this surface is filled with. Image and mask
  // must both carry the change, so neither may be given a freshly built palette.
  source->info[Platform::bitmapInfoHeaderSize + 4 * 17] =
      0x5A; // a colour of its own, not the default
  SpriteLayer layer;

  layer.setSource(source.get());

  ASSERT_TRUE(layer.image && layer.mask);
  EXPECT_EQ(pixelsOf(*layer.image), pixelsOf(*source));
  EXPECT_TRUE(samePalette(*layer.image, *source));
  EXPECT_TRUE(samePalette(*layer.mask, *source));
  EXPECT_EQ(layer.mask->getPixel(3, 4), 255);
  EXPECT_EQ(layer.mask->getPixel(5, 4), 0);
  // The mask is 255 where the source is 0 and 0 elsewhere. Pixels are listed row by row, so (3, 4)
  // is at 4 * 8 + 3 = 35 and (7, 0) at 7.
  std::vector<int> expectedMask(8 * 6, 0);
  expectedMask[4 * 8 + 3] = 255;
  expectedMask[0 * 8 + 7] = 255;
  EXPECT_EQ(pixelsOf(*layer.mask), expectedMask);
}

TEST(GraphicLayerTest, BlackBecomesAWhiteMaskInATrueColourSource) {
  DIBitmap source;
  source.create(4, 3, 32);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      source.setPixelColor(x, y, 0x123456);
    }
  }
  source.setPixelColor(1, 2, 0);
  SpriteLayer layer;

  layer.setSource(&source);

  ASSERT_TRUE(layer.mask);
  // The mask keeps the depth of its source, so its marked pixels hold the colour white here and
  // not the index 255.
  EXPECT_EQ(layer.mask->bitCount(), 32);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(layer.mask->getPixelColor(x, y), x == 1 && y == 2 ? 0xFFFFFF : 0) << x << "," << y;
      EXPECT_EQ(layer.image->getPixelColor(x, y), source.getPixelColor(x, y));
    }
  }
}

TEST(GraphicLayerTest, ASecondSourceReplacesImageAndMask) {
  // All transparent and larger than the second picture, so anything left of it would show as extra
  // pixels or as 255 in the mask.
  auto first = makeSurface(8, 8, 0);
  auto second = makeSurface(4, 2, 9);
  second->setPixel(0, 1, 0);
  SpriteLayer layer;
  layer.setSource(first.get());

  layer.setSource(second.get());

  EXPECT_EQ(pixelsOf(*layer.image), pixelsOf(*second));
  EXPECT_EQ(pixelsOf(*layer.mask), (std::vector<int>{0, 0, 0, 0, 255, 0, 0, 0}));
}

TEST(GraphicLayerTest, AnAdoptedPictureIsTheImageItselfWithTheMaskACopyGets) {
  auto picture = makeSurface(8, 6, 17);
  picture->setPixel(2, 1, 0);
  picture->setPixel(6, 5, 0);
  picture->info[Platform::bitmapInfoHeaderSize + 4 * 17] = 0x5A;
  SpriteLayer copied;
  copied.setSource(picture.get());
  // The address is noted before the move, which leaves picture null. Finding it again in the layer
  // proves that no copy was made.
  const DIBitmap* adoptedPicture = picture.get();
  SpriteLayer adopted;

  adopted.adoptSource(std::move(picture));

  ASSERT_TRUE(adopted.image && adopted.mask);
  EXPECT_EQ(adopted.image.get(), adoptedPicture);
  EXPECT_EQ(pixelsOf(*adopted.image), pixelsOf(*copied.image));
  EXPECT_EQ(pixelsOf(*adopted.mask), pixelsOf(*copied.mask));
  EXPECT_TRUE(samePalette(*adopted.mask, *copied.mask));

  // A null picture drops the old one but leaves image and mask as empty bitmaps, not as null
  // pointers.
  adopted.adoptSource(nullptr);

  ASSERT_TRUE(adopted.image && adopted.mask);
  EXPECT_TRUE(adopted.image->empty());
  EXPECT_TRUE(adopted.mask->empty());
}

// Two layers over one picture, as the sprites and their smashed pieces are:
// each draws the same pixels, and a sprite of the sharing layer keeps its
// pictures when the owner is given another source.
TEST(GraphicLayerTest, ASharingLayerDrawsTheOwnersPicturesAndKeepsThemWhenTheOwnerMovesOn) {
  auto picture = makeSurface(32, 16, 0);
  fillRectangle(*picture, 4, 2, 8, 10, 40);
  fillRectangle(*picture, 20, 0, 6, 16, 50);
  SpriteLayer owner;
  owner.setSource(picture.get());
  SpriteLayer sharer;
  // The pointers compare equal, so the sharer holds the same bitmaps and not copies of them.
  sharer.shareSource(owner);
  EXPECT_EQ(sharer.image, owner.image);
  EXPECT_EQ(sharer.mask, owner.mask);

  // The sprite lives only inside this lambda, so the lists are dropped before it goes. The clear
  // at the start makes sure that index 0 means the one list appended here.
  const auto drawn = [](SpriteLayer& layer) {
    Sprite sprite;
    sprite.frames = {Point{0, 0}};
    sprite.x = 3;
    sprite.y = 5;
    sprite.width = 32;
    sprite.height = 16;
    sprite.alive = true;
    sprite.visible = true;
    layer.clearLists();
    layer.appendList();
    layer.addSprite(0, &sprite);
    auto target = makeSurface(40, 24, background);
    layer.draw(target.get());
    layer.clearLists();
    return pixelsOf(*target);
  };
  const std::vector<int> byOwner = drawn(owner);
  std::vector<int> expected(40 * 24, background);
  // Moves each opaque pixel by the sprite's position, 3 right and 5 down: (4, 2) in the picture
  // lands at (7, 7), index 7 * 40 + 7 = 287. Zero pixels leave the background.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (picture->getPixel(x, y) != 0) {
        expected[static_cast<std::size_t>((y + 5) * 40 + x + 3)] = picture->getPixel(x, y);
      }
    }
  }
  EXPECT_EQ(byOwner, expected);
  EXPECT_EQ(drawn(sharer), byOwner);

  // The temporary surface is gone after this statement, so the owner needs its own copy. It must
  // also make new bitmaps: writing into the old ones would change what the sharer draws.
  owner.setSource(makeSurface(4, 4, 9).get());

  EXPECT_EQ(drawn(sharer), byOwner);
  EXPECT_EQ(pixelsOf(*sharer.image), pixelsOf(*picture));
}

// A layer over a 96 by 32 picture of three cells: cell 0 is all 10 with a
// transparent left half, cell 1 all 20, cell 2 holds its column number + 1.
class SpriteLayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto picture = makeSurface(96, 32, 0);
    fillRectangle(*picture, 16, 0, 16, 32, 10);
    fillRectangle(*picture, 32, 0, 32, 32, 20);
    for (int column = 0; column < 32; ++column) {
      fillRectangle(*picture, 64 + column, 0, 1, 32, column + 1);
    }
    layer.setSource(picture.get());
    target = makeSurface(64, 48, background);
  }

  // The list has to be appended first, because adding to a missing index does nothing and the
  // sprite would silently not be drawn. Sprites are held by pointer so that their addresses stay
  // put when the vector grows, since the list entries point at them.
  Sprite& makeSprite(int cell, int x, int y, int listIndex) {
    sprites.push_back(std::make_unique<Sprite>());
    Sprite& sprite = *sprites.back();
    sprite.frames = {Point{32 * cell, 0}};
    sprite.x = x;
    sprite.y = y;
    sprite.width = 32;
    sprite.height = 32;
    sprite.alive = true;
    sprite.visible = true;
    layer.addSprite(listIndex, &sprite);
    return sprite;
  }

  std::vector<int> untouched() const { return std::vector<int>(64 * 48, background); }

  // Drops what falls outside the 64 by 48 target, so a rectangle may hang over an edge as a sprite
  // may.
  static void paint(std::vector<int>& picture, int left, int top, int width, int height,
                    int value) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        if (x >= 0 && x < 64 && y >= 0 && y < 48) {
          picture[static_cast<std::size_t>(y * 64 + x)] = value;
        }
      }
    }
  }

  // Sprites are destroyed before the layer, as the game core orders it.
  SpriteLayer layer;
  // Members are destroyed in reverse order of declaration, so this has to stay below the layer.
  std::vector<std::unique_ptr<Sprite>> sprites;
  std::unique_ptr<DIBitmap> target;
};

TEST_F(SpriteLayerTest, NoListsOrEmptyListsDrawNothing) {
  layer.draw(target.get());
  EXPECT_EQ(pixelsOf(*target), untouched());
  layer.appendList();
  layer.appendList();
  layer.draw(target.get());
  EXPECT_EQ(pixelsOf(*target), untouched());
  // A null target must be accepted and simply end the call.
  layer.draw(nullptr);
}

TEST_F(SpriteLayerTest, LaterListsOverEarlierOnesAndEarlierAddedSpritesOnTop) {
  layer.appendList();
  layer.appendList();
  makeSprite(1, 0, 0, 1);   // 20, added first to list 1: on top of list 1
  makeSprite(2, 16, 8, 1);  // the column ramp, under it
  makeSprite(1, 30, 16, 0); // list 0: under both where they overlap
  layer.draw(target.get());

  // Painted from back to front. At (40, 20) the ramp's column 24 puts 25 over the 20 of list 0,
  // which shows that the list index outranks the order of adding.
  std::vector<int> expected = untouched();
  paint(expected, 30, 16, 32, 32, 20);
  for (int column = 0; column < 32; ++column) {
    paint(expected, 16 + column, 8, 1, 32, column + 1);
  }
  paint(expected, 0, 0, 32, 32, 20);
  EXPECT_EQ(differences(*target, expected), std::vector<std::string>{});
}

TEST_F(SpriteLayerTest, TransparentPixelsLeaveTheTargetAndTheLeftEdgeClips) {
  layer.appendList();
  makeSprite(0, 20, 4, 0);   // left half transparent
  makeSprite(2, -10, 10, 0); // right-hand 22 columns show at 0 to 21
  makeSprite(1, 64, 0, 0);   // wholly to the right: not drawn
  makeSprite(1, 0, 48, 0);   // wholly below
  layer.draw(target.get());

  // Column 10 of the ramp lands at x 0 with value 11, and column 31 at x 21 with value 32. The
  // sprite on top starts at x 20 but is opaque only from 36 to 51, so the ramp must show through
  // it at 20 and 21.
  std::vector<int> expected = untouched();
  for (int column = 10; column < 32; ++column) {
    paint(expected, column - 10, 10, 1, 32, column + 1);
  }
  paint(expected, 36, 4, 16, 32, 10);
  EXPECT_EQ(differences(*target, expected), std::vector<std::string>{});
}

enum class Skip { notAlive, notVisible, noSprite, missingFrame };

// The names are indexed by the enum's value, so both must keep the same order. GoogleTest finds
// this function through the namespace of Skip and uses it to print the parameter.
void PrintTo(Skip skip, std::ostream* out) {
  const char* names[] = {"not alive", "not visible", "no sprite", "missing frame"};
  *out << names[static_cast<int>(skip)];
}

// The fixture is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class SkippedSpriteTest : public SpriteLayerTest, public ::testing::WithParamInterface<Skip> {};

TEST_P(SkippedSpriteTest, IsNotDrawn) {
  layer.appendList();
  Sprite& sprite = makeSprite(1, 0, 0, 0);
  switch (GetParam()) {
  case Skip::notAlive:
    sprite.alive = false;
    break;
  case Skip::notVisible:
    sprite.visible = false;
    break;
  case Skip::noSprite:
    // The entry stays linked, but without its sprite.
    layer.lists[0]->head->next->sprite = nullptr;
    // The sprite's own link to the entry is cut as well, so neither side refers to the other any
    // more.
    sprite.memberships[0] = nullptr;
    break;
  case Skip::missingFrame:
    // The sprite has one frame, at index 0, so 1 is the first index past the end.
    sprite.currentFrame = 1;
    break;
  }
  layer.draw(target.get());
  EXPECT_EQ(pixelsOf(*target), untouched());
}

INSTANTIATE_TEST_SUITE_P(Reasons, SkippedSpriteTest,
                         ::testing::Values(Skip::notAlive, Skip::notVisible, Skip::noSprite,
                                           Skip::missingFrame));

TEST_F(SpriteLayerTest, ClearListsDropsTheListsButNotTheirSprites) {
  layer.appendList();
  layer.appendList();
  Sprite& first = makeSprite(1, 0, 0, 0);
  Sprite& second = makeSprite(2, 8, 8, 1);
  // A list outside the layer that holds the same sprite. Clearing the layer must unlink only the
  // layer's own entries, so this one still counts 1 afterwards.
  Morvane::SpriteList phaseList;
  phaseList.add(&second);

  layer.clearLists();

  EXPECT_TRUE(layer.lists.empty());
  layer.draw(target.get());
  EXPECT_EQ(pixelsOf(*target), untouched());
  EXPECT_TRUE(first.alive && second.alive);
  // The slot in the sprite's memberships stays and becomes null; it is not erased.
  EXPECT_EQ(first.memberships, std::vector<Morvane::SpriteListEntry*>{nullptr});
  EXPECT_EQ(second.memberships[0], nullptr);
  EXPECT_EQ(phaseList.count(), 1U);

  // Fresh lists draw again, and a sprite added to one is drawn once more.
  layer.appendList();
  layer.addSprite(0, &first);
  layer.draw(target.get());
  std::vector<int> expected = untouched();
  // The second sprite is alive and visible but in no list of the layer, so only the first one's 20
  // appears.
  paint(expected, 0, 0, 32, 32, 20);
  EXPECT_EQ(pixelsOf(*target), expected);
}

TEST_F(SpriteLayerTest, AddSpriteGivesThePictureAndPutsTheSpriteAtTheFront) {
  layer.appendList();
  layer.appendList();
  Sprite& earlier = makeSprite(0, 0, 0, 1);
  Sprite sprite;

  layer.addSprite(1, &sprite);

  EXPECT_EQ(sprite.image, layer.image.get());
  EXPECT_EQ(sprite.mask, layer.mask.get());
  // The first sprite is at head->next, not at head itself, and each new one goes in before those
  // already there.
  EXPECT_EQ(layer.lists[1]->head->next->sprite, &sprite);
  EXPECT_EQ(layer.lists[1]->head->next->next->sprite, &earlier);
  EXPECT_EQ(layer.lists[0]->count(), 0U);

  // The layer has lists 0 and 1, so 2 is just past the end. A refused add changes nothing at all:
  // the sprite isn't even given the picture.
  Sprite outsider;
  layer.addSprite(2, &outsider);
  layer.addSprite(-1, &outsider);
  EXPECT_TRUE(outsider.memberships.empty());
  EXPECT_EQ(outsider.image, nullptr);
}

} // namespace
