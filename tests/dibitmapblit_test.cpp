// The blits: clipping, raster operations, the masked blit, the integer
// stretch, and the device-context blits as the headless backend sees them.
#include "framework/dibitmap.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Morvane::DIBitmap;
namespace Rop = Morvane::RasterOperation;

// Never 0, so a copied pixel always differs from a cleared destination.
int patternAt(int x, int y) {
  // Values run from 1 to 255: (0, 0) gives 1 and (14, 15) gives 255. Within 16 x 16 only (15, 15)
  // repeats an earlier value, so a pixel from the wrong place is nearly always seen; on larger
  // surfaces the values recur.
  return 1 + (x + 16 * y) % 255;
}

std::unique_ptr<DIBitmap> makeSurface(int width, int height,
                                      const std::function<int(int, int)>& valueAt) {
  // Always 8 bits deep, with the values as palette indices; setPixel keeps the low byte only, so
  // valueAt should stay within 0 to 255 for matches to compare equal.
  auto surface = std::make_unique<DIBitmap>();
  surface->create(width, height, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      surface->setPixel(x, y, valueAt(x, y));
    }
  }
  return surface;
}

std::unique_ptr<DIBitmap> makeFilled(int width, int height, int value) {
  return makeSurface(width, height, [value](int, int) { return value; });
}

std::vector<std::uint8_t> pixelBytes(const DIBitmap& surface) {
  return {surface.pixels, surface.pixels + surface.imageSize};
}

// The pixels of `surface` that differ from `expected(x, y)`, reported once
// with the first few places.
::testing::AssertionResult matches(const DIBitmap& surface,
                                   const std::function<int(int, int)>& expected) {
  // getPixel gives 0 at 24 and 32 bits, so this works for 8-bit surfaces only; true-colour rows
  // are compared as bytes.
  int wrong = 0;
  std::string places;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      const int want = expected(x, y);
      const int have = surface.getPixel(x, y);
      if (have != want && ++wrong <= 5) {
        places += " (" + std::to_string(x) + ", " + std::to_string(y) +
                  "): " + std::to_string(have) + " instead of " + std::to_string(want);
      }
    }
  }
  if (wrong == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << wrong << " pixels differ;" << places;
}

std::string testName(const char* text) {
  std::string name;
  for (const char* c = text; *c != '\0'; ++c) {
    // GoogleTest names may hold only letters, digits and underscores, so "over the left edge"
    // becomes over_the_left_edge. The cast is needed because isalnum is undefined for a negative
    // char.
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

class BlitTest : public ::testing::Test {
protected:
  void SetUp() override { Headless::reset(); }
};

// ---- Clipping ----------------------------------------------------------------

struct ClipCase {
  const char* name;
  int destWidth;
  int destHeight;
  // The arguments as passed to the blit, before any clipping; the source surface is 16 x 16 in
  // every case.
  int xDest, yDest, width, height, xSrc, ySrc;
  // What is drawn: a destination rectangle and the source pixel of its
  // top-left corner; width 0 when nothing is.
  int drawnX, drawnY, drawnWidth, drawnHeight, fromX, fromY;
};

void PrintTo(const ClipCase& clip, std::ostream* out) {
  *out << clip.name;
}

// Cutting the destination on the left or top moves the source by the same amount, and the other
// way round. In "moved source past its edge" x = -4 moves source column 4 to 8, where only 16 - 8
// = 8 of the remaining 12 columns exist. In "source before its top left" source x = -3 moves the
// destination from 5 to 8 and leaves 5 of 8 columns. The extreme cases need sums wider than an
// int: x = -1 moves source column INT_MAX one further, which int cannot hold.
const ClipCase clipCases[] = {
    {"inside", 20, 16, 2, 3, 5, 4, 1, 2, 2, 3, 5, 4, 1, 2},
    {"over the left edge", 20, 16, -5, 0, 16, 16, 0, 0, 0, 0, 11, 16, 5, 0},
    {"over the top edge", 20, 16, 0, -3, 8, 8, 0, 0, 0, 0, 8, 5, 0, 3},
    {"over the right edge", 20, 16, 14, 0, 16, 16, 0, 0, 14, 0, 6, 16, 0, 0},
    {"over the bottom edge", 20, 16, 0, 12, 8, 8, 0, 0, 0, 12, 8, 4, 0, 0},
    {"corner of the back buffer", 480, 640, 470, 630, 16, 16, 0, 0, 470, 630, 10, 10, 0, 0},
    {"at the right edge", 20, 16, 20, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {"past the right edge", 20, 16, 21, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {"at the bottom edge", 20, 16, 0, 16, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {"wholly left", 20, 16, -16, 0, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0},
    {"zero width", 20, 16, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0},
    {"negative height", 20, 16, 0, 0, 4, -1, 0, 0, 0, 0, 0, 0, 0, 0},
    {"source past its right edge", 20, 16, 0, 0, 16, 16, 8, 0, 0, 0, 8, 16, 8, 0},
    {"source before its top left", 20, 16, 5, 5, 8, 8, -3, -2, 8, 7, 5, 6, 0, 0},
    {"moved source past its edge", 20, 16, -4, 0, 16, 16, 4, 0, 0, 0, 8, 16, 8, 0},
    {"source below the surface", 20, 16, 0, 0, 4, 4, 0, 16, 0, 0, 0, 0, 0, 0},
    {"largest rectangle", 20, 16, 0, 0, INT_MAX, INT_MAX, 0, 0, 0, 0, 16, 16, 0, 0},
    {"most negative corner", 20, 16, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0, 0, 0, 0, 0},
    {"source x beyond int", 20, 16, -1, 0, INT_MAX, 1, INT_MAX, 0, 0, 0, 0, 0, 0, 0},
    {"largest x", 20, 16, INT_MAX, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
};

enum class Drawing { blit, blitMasked, blitTransparent };

std::string drawingName(Drawing drawing) {
  switch (drawing) {
  case Drawing::blit:
    return "_blit";
  case Drawing::blitMasked:
    return "_blitMasked";
  case Drawing::blitTransparent:
    return "_blitTransparent";
  }
  return "";
}

// Every rectangle runs with every kind of drawing, 20 * 3 = 60 cases, since the three blits must
// clip alike.
class ClipTest : public ::testing::TestWithParam<std::tuple<ClipCase, Drawing>> {
protected:
  void SetUp() override { Headless::reset(); }
};

TEST_P(ClipTest, DrawsExactlyTheClippedRectangle) {
  const ClipCase& clip = std::get<0>(GetParam());
  const Drawing drawing = std::get<1>(GetParam());
  const auto source = makeSurface(16, 16, patternAt);
  const auto destination = makeFilled(clip.destWidth, clip.destHeight, 0);
  if (drawing == Drawing::blit) {
    source->blit(destination.get(), clip.xDest, clip.yDest, clip.width, clip.height, clip.xSrc,
                 clip.ySrc, Rop::sourceCopy);
  } else if (drawing == Drawing::blitMasked) {
    // An all-opaque mask makes the masked blit a plain copy.
    const auto mask = makeFilled(16, 16, 0);
    source->blitMasked(destination.get(), clip.xDest, clip.yDest, clip.width, clip.height,
                       clip.xSrc, clip.ySrc, mask.get());
  } else {
    // Source pixels of 0 would be skipped here; the pattern has none, so this too comes out as a
    // plain copy.
    source->blitTransparent(destination.get(), clip.xDest, clip.yDest, clip.width, clip.height,
                            clip.xSrc, clip.ySrc);
  }
  EXPECT_TRUE(matches(*destination, [&clip](int x, int y) {
    const bool drawn = x >= clip.drawnX && x < clip.drawnX + clip.drawnWidth && y >= clip.drawnY &&
                       y < clip.drawnY + clip.drawnHeight;
    return drawn ? patternAt(x - clip.drawnX + clip.fromX, y - clip.drawnY + clip.fromY) : 0;
  }));
}

INSTANTIATE_TEST_SUITE_P(Rectangles, ClipTest,
                         ::testing::Combine(::testing::ValuesIn(clipCases),
                                            ::testing::Values(Drawing::blit, Drawing::blitMasked,
                                                              Drawing::blitTransparent)),
                         [](const auto& info) {
                           return testName(std::get<0>(info.param).name) +
                                  drawingName(std::get<1>(info.param));
                         });

// ---- Raster operations ---------------------------------------------------------

enum class Effect { copy, andWith, orWith, none };

// A raster operation code and the effect it must have on the destination bytes; the codes for
// black and white are left to FillTest, since they change the calling surface instead.
struct ModeCase {
  const char* name;
  std::uint32_t rop;
  Effect effect;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
  *out << mode.name;
}

class ModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
  void SetUp() override { Headless::reset(); }
};

TEST_P(ModeTest, CombinesEachByteAsTheModeSays) {
  const ModeCase& mode = GetParam();
  // Source and destination need different formulas: with equal bytes, copy, and, or and no effect
  // would all give the same result.
  auto destinationAt = [](int x, int y) { return (x * 29 + y * 7) & 0xFF; };
  auto sourceAt = [](int x, int y) { return (x * 11 + y * 53 + 3) & 0xFF; };
  const auto source = makeSurface(40, 3, sourceAt);
  const auto destination = makeSurface(40, 3, destinationAt);
  // 37 columns: whole blocks of the row loops and a remainder.
  source->blit(destination.get(), 1, 1, 37, 2, 2, 0, mode.rop);
  EXPECT_TRUE(matches(*destination, [&](int x, int y) {
    const int d = destinationAt(x, y);
    if (x < 1 || x > 37 || y < 1) {
      return d;
    }
    // Destination (1, 1) comes from source (2, 0), hence one column on and one row back.
    const int s = sourceAt(x + 1, y - 1);
    switch (mode.effect) {
    case Effect::copy:
      return s;
    case Effect::andWith:
      return d & s;
    case Effect::orWith:
      return d | s;
    case Effect::none:
      break;
    }
    return d;
  }));
  EXPECT_TRUE(matches(*source, sourceAt));
}

// Codes that blit does not handle, 0 among them, leave the destination as it is and are not
// treated as a copy.
INSTANTIATE_TEST_SUITE_P(Codes, ModeTest,
                         ::testing::Values(ModeCase{"SRCCOPY", Rop::sourceCopy, Effect::copy},
                                           ModeCase{"SRCAND", Rop::sourceAnd, Effect::andWith},
                                           ModeCase{"SRCPAINT", Rop::sourcePaint, Effect::orWith},
                                           ModeCase{"NOTSRCCOPY", 0x00330008, Effect::none},
                                           ModeCase{"SRCINVERT", 0x00660046, Effect::none},
                                           ModeCase{"MERGEPAINT", 0x00BB0226, Effect::none},
                                           ModeCase{"zero", 0, Effect::none}),
                         [](const auto& info) { return testName(info.param.name); });

TEST_F(BlitTest, CombiningModesNeedADestination) {
  const auto source = makeSurface(8, 8, patternAt);
  for (const std::uint32_t rop : {Rop::sourceCopy, Rop::sourceAnd, Rop::sourcePaint}) {
    // A null destination is valid for the fills only, which work on the calling surface. Here the
    // calls have to do nothing and leave the source as it was.
    source->blit(nullptr, 0, 0, 8, 8, 0, 0, rop);
    source->stretchBlit(nullptr, 0, 0, 8, 8, 0, 0, 4, 4, rop);
  }
  EXPECT_TRUE(matches(*source, patternAt));
}

// ---- Fills ---------------------------------------------------------------------

enum class FillDestination { none, smaller, larger };

// The rectangle asked for and the part of the calling surface that must be filled. The destination
// serves only as a second limit: its size clips the fill, its pixels stay.
struct FillCase {
  const char* name;
  FillDestination destination;
  int x, y, width, height;
  std::uint32_t rop;
  int filledX, filledY, filledWidth, filledHeight;
};

void PrintTo(const FillCase& fill, std::ostream* out) {
  *out << fill.name;
}

enum class Filling { blit, stretchBlit };

class FillTest : public ::testing::TestWithParam<std::tuple<FillCase, Filling>> {
protected:
  void SetUp() override { Headless::reset(); }
};

TEST_P(FillTest, FillsTheCallingSurfaceClippedToDestinationAndItself) {
  const FillCase& fill = std::get<0>(GetParam());
  const Filling filling = std::get<1>(GetParam());
  // Three values keep the surfaces apart: 9 and 4 are the untouched pixels of the calling surface
  // and of the destination, 0 or 1 the fill.
  const auto self = makeFilled(16, 16, 9);
  std::unique_ptr<DIBitmap> destination;
  if (fill.destination == FillDestination::smaller) {
    destination = makeFilled(8, 8, 4);
  } else if (fill.destination == FillDestination::larger) {
    destination = makeFilled(480, 640, 4);
  }
  if (filling == Filling::blit) {
    // The source position 3, 3 must not move the fill. stretchBlit gets source sizes of 0 as well,
    // which for a fill may not count as an empty rectangle.
    self->blit(destination.get(), fill.x, fill.y, fill.width, fill.height, 3, 3, fill.rop);
  } else {
    self->stretchBlit(destination.get(), fill.x, fill.y, fill.width, fill.height, 3, 3, 0, 0,
                      fill.rop);
  }
  // The fill for whiteness is index 1 and not 255.
  const int value = fill.rop == Rop::blackness ? 0 : 1;
  EXPECT_TRUE(matches(*self, [&fill, value](int x, int y) {
    const bool filled = x >= fill.filledX && x < fill.filledX + fill.filledWidth &&
                        y >= fill.filledY && y < fill.filledY + fill.filledHeight;
    return filled ? value : 9;
  }));
  if (destination) {
    EXPECT_TRUE(matches(*destination, [](int, int) { return 4; }));
  }
}

// In "clipped to itself" columns -2 to 97 shrink to 0 to 15 and rows 10 to 109 to 10 to 15.
// "everything" fills nothing: INT_MIN + INT_MAX is -1, so the rectangle ends left of the surface.
// With the smaller destination 4 to 13 stops at 7, and with the larger one the calling surface
// sets the limit, 16 - 10 = 6.
const FillCase fillCases[] = {
    {"black whole surface", FillDestination::none, 0, 0, 16, 16, Rop::blackness, 0, 0, 16, 16},
    {"white whole surface", FillDestination::none, 0, 0, 16, 16, Rop::whiteness, 0, 0, 16, 16},
    {"inside", FillDestination::none, 3, 4, 5, 6, Rop::whiteness, 3, 4, 5, 6},
    {"clipped to itself", FillDestination::none, -2, 10, 100, 100, Rop::blackness, 0, 10, 16, 6},
    {"past its right edge", FillDestination::none, 16, 0, 4, 4, Rop::blackness, 0, 0, 0, 0},
    {"everything", FillDestination::none, INT_MIN, INT_MIN, INT_MAX, INT_MAX, Rop::blackness, 0, 0,
     0, 0},
    {"clipped to a smaller destination", FillDestination::smaller, 4, 4, 10, 10, Rop::whiteness, 4,
     4, 4, 4},
    {"past a smaller destination", FillDestination::smaller, 9, 0, 4, 4, Rop::whiteness, 0, 0, 0,
     0},
    {"within a larger destination", FillDestination::larger, 10, 10, 100, 100, Rop::blackness, 10,
     10, 6, 6},
};

INSTANTIATE_TEST_SUITE_P(Rectangles, FillTest,
                         ::testing::Combine(::testing::ValuesIn(fillCases),
                                            ::testing::Values(Filling::blit, Filling::stretchBlit)),
                         [](const auto& info) {
                           return testName(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Filling::blit ? "_blit"
                                                                            : "_stretchBlit");
                         });

TEST_F(BlitTest, ClearingTheBackBufferSetsEveryPixel) {
  const auto backBuffer = makeSurface(480, 640, patternAt);
  backBuffer->blit(nullptr, 0, 0, 480, 640, 0, 0, Rop::blackness);
  EXPECT_TRUE(matches(*backBuffer, [](int, int) { return 0; }));
  backBuffer->blit(nullptr, 0, 0, 480, 640, 0, 0, Rop::whiteness);
  EXPECT_TRUE(matches(*backBuffer, [](int, int) { return 1; }));
}

// ---- Depths --------------------------------------------------------------------

TEST_F(BlitTest, TrueColourSourceDrawsNothing) {
  // A 32-bit caller is refused for all modes, so neither the destination nor, with the fills, the
  // source itself may change.
  DIBitmap source;
  source.create(8, 8, 32);
  std::memset(source.pixels, 0x5A, std::size_t(source.imageSize));
  const auto mask = makeFilled(8, 8, 0);
  const auto destination = makeFilled(8, 8, 3);
  for (const std::uint32_t rop :
       {Rop::sourceCopy, Rop::sourceAnd, Rop::sourcePaint, Rop::blackness, Rop::whiteness}) {
    source.blit(destination.get(), 0, 0, 8, 8, 0, 0, rop);
    source.blit(nullptr, 0, 0, 8, 8, 0, 0, rop);
    source.stretchBlit(destination.get(), 0, 0, 8, 8, 0, 0, 4, 4, rop);
  }
  source.blitMasked(destination.get(), 0, 0, 8, 8, 0, 0, mask.get());
  EXPECT_TRUE(matches(*destination, [](int, int) { return 3; }));
  // Compared as bytes, since getPixel returns 0 for every pixel of a 32-bit surface and would hide
  // a change.
  EXPECT_EQ(pixelBytes(source), std::vector<std::uint8_t>(std::size_t(source.imageSize), 0x5A));
}

TEST_F(BlitTest, DestinationOfAnotherDepthIsWrittenAsBytesWithinItsRows) {
  const auto source = makeSurface(16, 2, patternAt);

  DIBitmap trueColour;
  trueColour.create(4, 2, 32);
  std::memset(trueColour.pixels, 0xEE, std::size_t(trueColour.imageSize));
  // The source's 8-bit pixels go over one byte each, without conversion: four pixels fill 4 of the
  // row's 16 bytes, which is one 32-bit pixel, and the other 12 keep 0xEE.
  source->blit(&trueColour, 0, 0, 4, 2, 0, 0, Rop::sourceCopy);
  for (int y = 0; y < 2; ++y) {
    const std::uint8_t* row = trueColour.pixels + (1 - y) * trueColour.stride;
    for (int x = 0; x < trueColour.stride; ++x) {
      EXPECT_EQ(row[x], x < 4 ? patternAt(x, y) : 0xEE) << x << ", " << y;
    }
  }

  // 40 pixels of one bit are 8 bytes a row: nothing may land beyond them.
  DIBitmap monochrome;
  monochrome.create(40, 2, 1);
  std::memset(monochrome.pixels, 0, std::size_t(monochrome.imageSize));
  source->blit(&monochrome, 0, 0, 16, 2, 0, 0, Rop::sourceCopy);
  // With the source as its own mask each byte becomes (d & s) | s = s, so the row keeps the copied
  // values. The stretch then has 8 bytes for 16 source pixels, factor 0, and draws nothing; a
  // factor taken from the 40 pixels would be 2 and would show as doubled values.
  source->blitMasked(&monochrome, 0, 0, 16, 2, 0, 0, source.get());
  source->stretchBlit(&monochrome, 0, 0, 40, 2, 0, 0, 16, 2, Rop::sourceCopy);
  for (int y = 0; y < 2; ++y) {
    const std::uint8_t* row = monochrome.pixels + (1 - y) * monochrome.stride;
    for (int x = 0; x < monochrome.stride; ++x) {
      EXPECT_EQ(row[x], patternAt(x, y)) << x << ", " << y;
    }
  }
}

// ---- Onto itself ---------------------------------------------------------------

TEST_F(BlitTest, OverlappingBlitOntoItselfFollowsTheRowAndColumnOrder) {
  auto row = [](std::initializer_list<int> values) {
    const std::vector<int> pixels(values);
    return makeSurface(int(pixels.size()), 1, [pixels](int x, int) { return pixels[x]; });
  };
  const auto right = row({1, 2, 3, 4, 5, 6, 7, 8});
  // Columns go from left to right and the source is read as it is being written: pixel 1 takes the
  // 1 from pixel 0, pixel 2 then takes that 1, and so on, until the first value fills the whole
  // stretch.
  right->blit(right.get(), 1, 0, 4, 1, 0, 0, Rop::sourceCopy);
  const std::vector<int> rightExpected = {1, 1, 1, 1, 1, 6, 7, 8};
  EXPECT_TRUE(matches(*right, [&](int x, int) { return rightExpected[x]; }));

  const auto left = row({1, 2, 3, 4, 5, 6, 7, 8});
  // Moving to the left reads each pixel before it is overwritten, so the values arrive intact.
  left->blit(left.get(), 0, 0, 4, 1, 1, 0, Rop::sourceCopy);
  const std::vector<int> leftExpected = {2, 3, 4, 5, 5, 6, 7, 8};
  EXPECT_TRUE(matches(*left, [&](int x, int) { return leftExpected[x]; }));

  const auto keyed = row({1, 0, 3, 0, 5, 6, 7, 8});
  // Pixels 1 and 3 are 0 and are skipped as sources: pixel 0 keeps 1, pixel 1 takes 3, pixel 2
  // keeps 3, pixel 3 takes 5.
  keyed->blitTransparent(keyed.get(), 0, 0, 4, 1, 1, 0);
  const std::vector<int> keyedExpected = {1, 3, 3, 5, 5, 6, 7, 8};
  EXPECT_TRUE(matches(*keyed, [&](int x, int) { return keyedExpected[x]; }));

  const auto column = makeSurface(2, 4, patternAt);
  column->blit(column.get(), 0, 1, 2, 3, 0, 0, Rop::sourceCopy);
  EXPECT_TRUE(matches(*column, [](int x, int) { return patternAt(x, 0); }));

  const auto stretched = row({1, 2, 3, 4, 0, 0, 0, 0});
  // Writing from left to right would put the first 1 over the 2 before it is read. The expected
  // result needs the row done from right to left, or read in full before it is written.
  stretched->stretchBlit(stretched.get(), 0, 0, 8, 1, 0, 0, 4, 1, Rop::sourceCopy);
  const std::vector<int> stretchedExpected = {1, 1, 2, 2, 3, 3, 4, 4};
  EXPECT_TRUE(matches(*stretched, [&](int x, int) { return stretchedExpected[x]; }));
}

// ---- Masked blit ---------------------------------------------------------------

TEST_F(BlitTest, MaskKeepsTheDestinationWhereTheImageIsTransparent) {
  // Each byte becomes (destination & mask) | image. Where the mask is 255 and the image 0 the
  // destination stays; where the mask is 0 the image replaces it. The last column mixes both: 0xAB
  // & 0x0F = 0x0B, and 0x0B | 0x30 = 0x3B.
  const std::vector<int> image = {0, 7, 0, 9, 0x30};
  const std::vector<int> maskValues = {255, 0, 255, 0, 0x0F};
  const auto source = makeSurface(5, 1, [&](int x, int) { return image[x]; });
  const auto mask = makeSurface(5, 1, [&](int x, int) { return maskValues[x]; });
  const auto destination = makeFilled(5, 1, 0xAB);
  source->blitMasked(destination.get(), 0, 0, 5, 1, 0, 0, mask.get());
  const std::vector<int> expected = {0xAB, 7, 0xAB, 9, 0x3B};
  EXPECT_TRUE(matches(*destination, [&](int x, int) { return expected[x]; }));
}

TEST_F(BlitTest, MaskedRowsCombineEveryByte) {
  auto imageAt = [](int x, int y) { return (x * 37 + y) % 3 == 0 ? 0 : (x * 5 + y * 17) & 0xFF; };
  auto maskAt = [&](int x, int y) { return imageAt(x, y) == 0 ? 255 : 0; };
  auto destinationAt = [](int x, int y) { return (x * 3 + y * 101) & 0xFF; };
  const auto source = makeSurface(40, 4, imageAt);
  const auto mask = makeSurface(40, 4, maskAt);
  const auto destination = makeSurface(40, 4, destinationAt);
  source->blitMasked(destination.get(), 2, 1, 37, 3, 1, 0, mask.get());
  EXPECT_TRUE(matches(*destination, [&](int x, int y) {
    if (x < 2 || x > 38 || y < 1) {
      return destinationAt(x, y);
    }
    const int image = imageAt(x - 1, y - 1);
    return image == 0 ? destinationAt(x, y) : image;
  }));
}

TEST_F(BlitTest, MaskedBlitDrawsOnlyWhereTheMaskReaches) {
  const auto source = makeFilled(8, 8, 7);
  // The mask is a third limit besides source and destination, so only its 4 x 4 pixels are drawn
  // and the rest keeps 5.
  const auto mask = makeFilled(4, 4, 0);
  const auto destination = makeFilled(8, 8, 5);
  source->blitMasked(destination.get(), 0, 0, 8, 8, 0, 0, mask.get());
  EXPECT_TRUE(matches(*destination, [](int x, int y) { return x < 4 && y < 4 ? 7 : 5; }));

  // Without a mask nothing is drawn at all; it does not fall back to a plain copy.
  source->blitMasked(destination.get(), 0, 0, 8, 8, 0, 0, nullptr);
  source->blitMasked(nullptr, 0, 0, 8, 8, 0, 0, mask.get());
  EXPECT_TRUE(matches(*destination, [](int x, int y) { return x < 4 && y < 4 ? 7 : 5; }));
}

// ---- Stretch -------------------------------------------------------------------

struct StretchCase {
  const char* name;
  int srcWidth, srcHeight;
  // destWidth and destHeight are what the call asks for, surfaceWidth and surfaceHeight what the
  // destination has; a factor of 0 stands for a call that draws nothing.
  int surfaceWidth, surfaceHeight;
  int destWidth, destHeight;
  int xFactor, yFactor;
};

void PrintTo(const StretchCase& stretch, std::ostream* out) {
  *out << stretch.name;
}

class StretchTest : public ::testing::TestWithParam<StretchCase> {
protected:
  void SetUp() override { Headless::reset(); }
};

TEST_P(StretchTest, EverySourcePixelBecomesABlock) {
  const StretchCase& stretch = GetParam();
  const auto source = makeSurface(stretch.srcWidth, stretch.srcHeight, patternAt);
  const auto destination = makeFilled(stretch.surfaceWidth, stretch.surfaceHeight, 0);
  source->stretchBlit(destination.get(), 0, 0, stretch.destWidth, stretch.destHeight, 0, 0,
                      stretch.srcWidth, stretch.srcHeight, Rop::sourceCopy);
  EXPECT_TRUE(matches(*destination, [&stretch](int x, int y) {
    // Tested first, so that the divisions below never run with a factor of 0.
    const bool drawn = stretch.xFactor > 0 && stretch.yFactor > 0 &&
                       x < stretch.xFactor * stretch.srcWidth &&
                       y < stretch.yFactor * stretch.srcHeight;
    return drawn ? patternAt(x / stretch.xFactor, y / stretch.yFactor) : 0;
  }));
}

// The factor is the clipped destination size divided by the source size, without the remainder. 14
// / 4 and 7 / 2 both give 3, so two columns and one row stay clear; 500 / 512 gives 0 and nothing
// is drawn. In the last case 8 is asked for but the surface has 6, and 6 / 4 = 1 where 8 / 4 would
// be 2.
INSTANTIATE_TEST_SUITE_P(
    Factors, StretchTest,
    ::testing::Values(StretchCase{"sprite strip doubled", 512, 16, 1024, 32, 1024, 32, 2, 2},
                      StretchCase{"odd width doubled", 37, 2, 74, 4, 74, 4, 2, 2},
                      StretchCase{"factor three with a remainder", 4, 2, 14, 7, 14, 7, 3, 3},
                      StretchCase{"mixed factors", 5, 1, 10, 3, 10, 3, 2, 3},
                      StretchCase{"wider destination at factor one", 512, 16, 1000, 16, 1000, 16, 1,
                                  1},
                      StretchCase{"narrower destination", 512, 16, 500, 16, 500, 16, 0, 0},
                      StretchCase{"lower destination", 3, 3, 3, 2, 3, 2, 0, 0},
                      StretchCase{"factor from the clipped width", 4, 4, 6, 8, 8, 8, 1, 2}),
    [](const auto& info) { return testName(info.param.name); });

TEST_F(BlitTest, TheGamesTwoStretchCalls) {
  const auto sheet = makeSurface(512, 64, patternAt);
  const auto sprites = makeFilled(1024, 32, 0);
  const auto font = makeFilled(512, 48, 0);
  sheet->stretchBlit(sprites.get(), 0, 0, 1024, 32, 0, 0, 512, 16, Rop::sourceCopy);
  sheet->stretchBlit(font.get(), 0, 0, 512, 48, 0, 16, 512, 48, Rop::sourceCopy);
  EXPECT_TRUE(matches(*sprites, [](int x, int y) { return patternAt(x / 2, y / 2); }));
  EXPECT_TRUE(matches(*font, [](int x, int y) { return patternAt(x, y + 16); }));
}

TEST_F(BlitTest, StretchCombinesByTheMode) {
  const auto source = makeSurface(20, 3, patternAt);
  const auto painted = makeFilled(40, 6, 0x40);
  const auto masked = makeFilled(40, 6, 0x0F);
  source->stretchBlit(painted.get(), 0, 0, 40, 6, 0, 0, 20, 3, Rop::sourcePaint);
  source->stretchBlit(masked.get(), 0, 0, 40, 6, 0, 0, 20, 3, Rop::sourceAnd);
  EXPECT_TRUE(matches(*painted, [](int x, int y) { return 0x40 | patternAt(x / 2, y / 2); }));
  EXPECT_TRUE(matches(*masked, [](int x, int y) { return 0x0F & patternAt(x / 2, y / 2); }));
}

// A 4 by 4 source at factor 4: source column (or row) c lands at 4c
// whether or not its neighbours exist.
TEST_F(BlitTest, StretchSkipsSourcePixelsOutsideTheSurface) {
  struct Case {
    const char* name;
    int xSrc;
    int ySrc;
  };
  // With xSrc = 2, columns 2 and 3 fill 0 to 7, and 8 to 15 stay clear. With -1, column 0 still
  // begins at 4 and does not slide to the edge. The last case leaves a single block: source column
  // 0 at 12 to 15, row 3 at 0 to 3.
  const Case cases[] = {{"past the right", 2, 0},
                        {"before the left", -1, 0},
                        {"above the top", 0, -1},
                        {"past the bottom", 0, 2},
                        {"past both corners", -3, 3}};
  const auto source = makeSurface(4, 4, patternAt);
  for (const Case& c : cases) {
    const auto destination = makeFilled(16, 16, 0);
    source->stretchBlit(destination.get(), 0, 0, 16, 16, c.xSrc, c.ySrc, 4, 4, Rop::sourceCopy);
    EXPECT_TRUE(matches(*destination, [&c](int x, int y) {
      const int column = c.xSrc + x / 4;
      const int row = c.ySrc + y / 4;
      const bool exists = column >= 0 && column < 4 && row >= 0 && row < 4;
      return exists ? patternAt(column, row) : 0;
    })) << c.name;
  }

  const auto untouched = makeFilled(16, 16, 0);
  // None of these has a source pixel to draw: no width, a negative height, a start just past the
  // right edge, and a rectangle that ends before column 0. A width of 0 must also be sorted out
  // before it is used as a divisor.
  source->stretchBlit(untouched.get(), 0, 0, 16, 16, 0, 0, 0, 4, Rop::sourceCopy);
  source->stretchBlit(untouched.get(), 0, 0, 16, 16, 0, 0, 4, -4, Rop::sourceCopy);
  source->stretchBlit(untouched.get(), 0, 0, 16, 16, 4, 0, 4, 4, Rop::sourceCopy);
  source->stretchBlit(untouched.get(), 0, 0, 16, 16, INT_MIN, INT_MIN, INT_MAX, INT_MAX,
                      Rop::sourceCopy);
  EXPECT_TRUE(matches(*untouched, [](int, int) { return 0; }));
}

// ---- Device contexts ------------------------------------------------------------

TEST_F(BlitTest, DrawToDCAsksForTheRowsCountedFromTheBottom) {
  struct Case {
    int ySrc;
    int height;
    // The row that reaches the device call: rows are counted from the bottom there, so it is 64 -
    // ySrc - height; for 10 and 5 that is 49.
    int gdiY;
  };
  const Case cases[] = {{0, 64, 0}, {0, 16, 48}, {16, 48, 0}, {10, 5, 49}};
  const auto surface = makeFilled(32, 64, 1);
  const Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  for (const Case& c : cases) {
    Headless::clearDrawCalls();
    surface->drawToDC(screen, 3, 4, 32, c.height, 2, c.ySrc, Rop::sourceCopy);
    ASSERT_EQ(Headless::drawCalls().size(), 1u);
    const Headless::DrawCall& call = Headless::drawCalls()[0];
    EXPECT_EQ(call.context, screen);
    EXPECT_EQ(call.xDest, 3);
    EXPECT_EQ(call.yDest, 4);
    EXPECT_EQ(call.destWidth, 32);
    EXPECT_EQ(call.destHeight, c.height);
    EXPECT_EQ(call.xSrc, 2);
    EXPECT_EQ(call.ySrc, c.gdiY) << "ySrc " << c.ySrc << ", height " << c.height;
    EXPECT_EQ(call.srcWidth, 32);
    EXPECT_EQ(call.srcHeight, c.height);
    EXPECT_EQ(call.usage, Platform::colorsFromTable);
    EXPECT_EQ(call.rop, Rop::sourceCopy);
    EXPECT_EQ(call.sourceWidth, 32);
    EXPECT_EQ(call.sourceHeight, 64);
    EXPECT_EQ(call.sourceBitCount, 8);
  }
}

TEST_F(BlitTest, DrawToDCShowsTheTopRowsOfThePicture) {
  // Each row of the source is one palette index: 4 + y.
  const auto source = makeSurface(6, 4, [](int, int y) { return 4 + y; });
  DIBitmap target;
  target.create(6, 2, 8);
  const Platform::DeviceContextHandle memory = Platform::createMemoryDeviceContext(nullptr);
  // Selecting target's handle makes the drawing land in a bitmap whose pixels can be read back, so
  // this test covers the picture and not just the recorded arguments.
  Platform::selectBitmap(memory, target.handle);
  auto colourOf = [&source](int index) {
    const std::uint8_t* quad = source->info + 40 + 4 * index;
    return std::uint32_t{quad[2]} << 16 | std::uint32_t{quad[1]} << 8 | quad[0];
  };

  source->drawToDC(memory, 0, 0, 6, 2, 0, 0, Rop::sourceCopy);
  std::vector<std::uint32_t> shown = Headless::bitmapPixels(target.handle);
  ASSERT_EQ(shown.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(shown[i], colourOf(4 + i / 6)) << "pixel " << i;
  }

  // Source rows 2 and 3 hold indices 6 and 7. A call that took ySrc as counted from the bottom
  // would show 4 and 5.
  source->drawToDC(memory, 0, 0, 6, 2, 0, 2, Rop::sourceCopy);
  shown = Headless::bitmapPixels(target.handle);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(shown[i], colourOf(6 + i / 6)) << "pixel " << i;
  }
  // The context lets go of the bitmap first, because target deletes its handle at the end of the
  // test and GDI does not delete a bitmap that is still selected.
  Platform::selectBitmap(memory, nullptr);
  Platform::deleteDeviceContext(memory);
}

TEST_F(BlitTest, DrawMaskedToDCDrawsTheMaskThenTheImageEachWithItsOwnHeight) {
  const auto image = makeFilled(16, 32, 7);
  // Its height differs from the image's so that a row taken from the wrong surface shows: counted
  // from the bottom, the same part starts at 40 - 4 - 8 = 28 in the mask and 32 - 4 - 8 = 20 in
  // the image.
  const auto mask = makeFilled(16, 40, 0);
  const Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  image->drawMaskedToDC(screen, 5, 6, 16, 8, 1, 4, nullptr);
  EXPECT_TRUE(Headless::drawCalls().empty());

  image->drawMaskedToDC(screen, 5, 6, 16, 8, 1, 4, mask.get());
  ASSERT_EQ(Headless::drawCalls().size(), 2u);
  const Headless::DrawCall& maskCall = Headless::drawCalls()[0];
  const Headless::DrawCall& imageCall = Headless::drawCalls()[1];
  // The order matters: the mask first clears the places where the image will go, and the image is
  // then or-ed in. The other way round the mask would clear the image again.
  EXPECT_EQ(maskCall.rop, Rop::sourceAnd);
  EXPECT_EQ(maskCall.sourceHeight, 40);
  EXPECT_EQ(maskCall.ySrc, 40 - 4 - 8);
  EXPECT_EQ(imageCall.rop, Rop::sourcePaint);
  EXPECT_EQ(imageCall.sourceHeight, 32);
  EXPECT_EQ(imageCall.ySrc, 32 - 4 - 8);
  for (const Headless::DrawCall& call : Headless::drawCalls()) {
    EXPECT_EQ(call.context, screen);
    EXPECT_EQ(call.xDest, 5);
    EXPECT_EQ(call.yDest, 6);
    EXPECT_EQ(call.destWidth, 16);
    EXPECT_EQ(call.destHeight, 8);
    EXPECT_EQ(call.xSrc, 1);
    EXPECT_EQ(call.srcWidth, 16);
    EXPECT_EQ(call.srcHeight, 8);
    EXPECT_EQ(call.usage, Platform::colorsFromTable);
  }
}

TEST_F(BlitTest, StretchToDCLetsTheDeviceScale) {
  const auto surface = makeFilled(32, 64, 1);
  DIBitmap trueColour;
  trueColour.create(32, 64, 32);
  const Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  // A single call with both sizes goes to the device, 16 x 12 to 32 x 24, with no integer factor
  // worked out before. The source row is again counted from the bottom, 64 - 4 - 12 = 48.
  surface->stretchToDC(screen, 1, 2, 32, 24, 3, 4, 16, 12, Rop::sourcePaint);
  trueColour.stretchToDC(screen, 1, 2, 32, 24, 3, 4, 16, 12, Rop::sourceCopy);
  ASSERT_EQ(Headless::drawCalls().size(), 2u);
  for (const Headless::DrawCall& call : Headless::drawCalls()) {
    EXPECT_EQ(call.xDest, 1);
    EXPECT_EQ(call.yDest, 2);
    EXPECT_EQ(call.destWidth, 32);
    EXPECT_EQ(call.destHeight, 24);
    EXPECT_EQ(call.xSrc, 3);
    EXPECT_EQ(call.ySrc, 64 - 4 - 12);
    EXPECT_EQ(call.srcWidth, 16);
    EXPECT_EQ(call.srcHeight, 12);
  }
  // The 8-bit surface has its colours looked up in its own table; the 32-bit one has no such table
  // and passes the other constant.
  EXPECT_EQ(Headless::drawCalls()[0].usage, Platform::colorsFromTable);
  EXPECT_EQ(Headless::drawCalls()[0].rop, Rop::sourcePaint);
  EXPECT_EQ(Headless::drawCalls()[1].usage, Platform::colorsFromPalette);
  EXPECT_EQ(Headless::drawCalls()[1].sourceBitCount, 32);
}

} // namespace
