// The bands a surface names as written: every row and column a drawing call
// may have changed, and no row that a fill leaves as it was. The game shows
// only the bands named, so a pixel missed would leave a stale picture on the
// screen, and a fill skipped wrongly would leave stale pixels in the back
// buffer.
#include "framework/dibitmap.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace Morvane {

// GoogleTest finds a printer by argument-dependent lookup, so this one has to stand in the
// namespace of RowBand and not in the unnamed one below. A failed comparison then prints the four
// numbers of each band.
void PrintTo(const RowBand& band, std::ostream* out) {
  *out << "rows " << band.top << " to " << band.bottom << ", columns " << band.left << " to "
       << band.right;
}

} // namespace Morvane

namespace {

using Morvane::DIBitmap;
using Morvane::RowBand;
using Morvane::RasterOperation::blackness;
using Morvane::RasterOperation::sourceAnd;
using Morvane::RasterOperation::sourceCopy;
using Morvane::RasterOperation::sourcePaint;
using Morvane::RasterOperation::whiteness;

constexpr int width = 24;
constexpr int height = 20;

// Every test starts from a target that is black all over and has no band waiting to be taken, so
// what a test takes comes from its own drawing alone.
class WrittenRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Headless::reset();
    target.create(width, height, 8);
    sprite.create(8, 6, 8);
    mask.create(8, 6, 8);
    // Sprite values run from 3 at the top left to 3 + 7 + 5 = 15 at the bottom right. None is 0,
    // so a sprite pixel left behind on the black surface always shows. The mask is a checkerboard,
    // so a masked drawing changes some pixels of its rectangle and leaves others.
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        sprite.setPixel(x, y, 3 + x + y);
        mask.setPixel(x, y, (x + y) % 2 == 0 ? 0xFF : 0);
      }
    }
    // The order matters: creating the surface already names every row, so the bands are taken and
    // dropped only after the clear. What remains is a surface known to be black, with an empty
    // list.
    clear();
    target.takeWrittenRows();
  }

  void clear() { target.blit(nullptr, 0, 0, width, height, 0, 0, blackness); }

  // Taking empties the list as well as returning it, so a second call with no drawing between
  // gives no bands.
  std::vector<RowBand> taken() { return target.takeWrittenRows(); }

  DIBitmap target;
  DIBitmap sprite;
  DIBitmap mask;
};

TEST_F(WrittenRowsTest, ANewSurfaceNamesEveryRowOnceAndAClearedOneNoneWhenClearedAgain) {
  DIBitmap fresh;
  fresh.create(width, height, 8);
  EXPECT_EQ(fresh.takeWrittenRows(), (std::vector<RowBand>{{0, height, 0, width}}));
  EXPECT_TRUE(fresh.takeWrittenRows().empty());

  // SetUp has cleared these rows already, so this fill has nothing to change and must name
  // nothing. The white fill after it covers the same rectangle but in another colour, so it must
  // not be skipped.
  clear();
  EXPECT_TRUE(taken().empty()) << "the rows were black already";
  target.blit(nullptr, 0, 0, width, height, 0, 0, whiteness);
  EXPECT_EQ(taken(), (std::vector<RowBand>{{0, height, 0, width}}));
}

// One drawing and the bands it must name. A band is written top, bottom, left, right, with bottom
// and right one past the last: rows 5 to 10 and columns 2 to 9 read {5, 11, 2, 10}.
struct DrawingCase {
  std::string name;
  std::function<void(DIBitmap& target, DIBitmap& sprite, DIBitmap& mask)> draw;
  std::vector<RowBand> written;
};

void PrintTo(const DrawingCase& drawing, std::ostream* out) {
  *out << drawing.name;
}

class WrittenRowsOfDrawingTest : public WrittenRowsTest,
                                 public ::testing::WithParamInterface<DrawingCase> {};

TEST_P(WrittenRowsOfDrawingTest, NamesTheRowsAndColumnsDrawnClippedToTheSurface) {
  // The drawing runs on the black target of SetUp, so the bands taken next belong to it alone.
  GetParam().draw(target, sprite, mask);
  EXPECT_EQ(taken(), GetParam().written);
  EXPECT_TRUE(taken().empty());
  // The next clear fills exactly those bands again, names them, and leaves
  // no pixel of the drawing behind, wherever in the rows it was.
  clear();
  // Taking the bands for display must not make the surface forget that those rows are no longer
  // black. If it did, the clear would skip them and the drawing would stay.
  EXPECT_EQ(taken(), GetParam().written);
  // The whole pixel buffer is looked at, not just the bands, so a pixel drawn outside the bands
  // named would be found here too.
  EXPECT_TRUE(std::all_of(target.pixels, target.pixels + target.imageSize,
                          [](std::uint8_t pixel) { return pixel == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, WrittenRowsOfDrawingTest,
    ::testing::Values(DrawingCase{"copy",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    // Six rows from 5 end before 11, and eight columns from 2 end
                                    // before 10.
                                    s.blit(&t, 2, 5, 8, 6, 0, 0, sourceCopy);
                                  },
                                  {{5, 11, 2, 10}}},
                      DrawingCase{"and, clipped at the bottom",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    // Rows 17 to 22 are asked for, but the surface ends at 20, so
                                    // the band is cut to rows 17 to 19.
                                    s.blit(&t, 2, 17, 8, 6, 0, 0, sourceAnd);
                                  },
                                  {{17, 20, 2, 10}}},
                      DrawingCase{"paint, clipped at the top",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    // The right edge is -3 + 8 = 5 and the bottom edge -4 + 6 = 2.
                                    // Only that corner lies on the surface.
                                    s.blit(&t, -3, -4, 8, 6, 0, 0, sourcePaint);
                                  },
                                  {{0, 2, 0, 5}}},
                      DrawingCase{"masked, two sprites",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    // Rows 7 to 11 lie untouched between the two sprites, so they
                                    // stay two bands, each with its own columns.
                                    s.blitMasked(&t, 0, 1, 8, 6, 0, 0, &m);
                                    s.blitMasked(&t, 10, 12, 8, 3, 0, 0, &m);
                                  },
                                  {{1, 7, 0, 8}, {12, 15, 10, 18}}},
                      DrawingCase{"transparent, clipped at the right",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    // The sprite starts at column 21 and would end at 29, so three
                                    // columns are left of it.
                                    s.blitTransparent(&t, width - 3, 8, 8, 6, 0, 0);
                                  },
                                  {{8, 14, width - 3, width}}},
                      DrawingCase{"masked, apart in the same rows, one clipped at the right",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    // The first sprite covers rows 4 to 9 and columns 1 to 8, the
                                    // second rows 6 to 11 and columns 20 to 23 after clipping.
                                    // They share rows 6 to 9, where one span of columns has to
                                    // hold both, and the rows above and below join the same band:
                                    // rows 4 to 11, columns 1 to 23.
                                    s.blitMasked(&t, 1, 4, 8, 6, 0, 0, &m);
                                    s.blitMasked(&t, 20, 6, 8, 6, 0, 0, &m);
                                  },
                                  {{4, 12, 1, width}}},
                      DrawingCase{"masked, then a pixel in the same row",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    // The masked row alone would name columns 0 to 7. A single
                                    // pixel names its row over the full width, so the row ends up
                                    // named whole.
                                    s.blitMasked(&t, 0, 2, 8, 1, 0, 0, &m);
                                    t.setPixel(20, 2, 5);
                                  },
                                  {{2, 3, 0, width}}},
                      DrawingCase{"stretched to twice the height",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    // A stretched drawing names whole rows, although this one
                                    // reaches only to column 15.
                                    s.stretchBlit(&t, 0, 3, 16, 12, 0, 0, 8, 6, sourceCopy);
                                  },
                                  {{3, 15, 0, width}}},
                      DrawingCase{"a pixel",
                                  [](DIBitmap& t, DIBitmap&, DIBitmap&) { t.setPixel(4, 9, 7); },
                                  {{9, 10, 0, width}}},
                      DrawingCase{"a fill of part of the rows",
                                  [](DIBitmap& t, DIBitmap&, DIBitmap&) {
                                    // Black on black changes no pixel, yet a fill narrower than
                                    // the surface is named like a drawing: its rows 6 and 7 at
                                    // full width, and the next clear fills them again.
                                    t.blit(nullptr, 4, 6, 5, 2, 0, 0, blackness);
                                  },
                                  {{6, 8, 0, width}}},
                      DrawingCase{"written through the pixels, and named",
                                  [](DIBitmap& t, DIBitmap&, DIBitmap&) {
                                    // A write straight into the pixels passes the surface by, so
                                    // the caller has to name the rows itself, by first row and
                                    // count. Rows are stored bottom-up, which makes byte 0 the
                                    // left pixel of row 19.
                                    t.pixels[0] = 9; // the bottom row
                                    t.noteRowsWritten(height - 1, 1);
                                  },
                                  {{height - 1, height, 0, width}}},
                      DrawingCase{"nothing, outside the surface",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    // Each of the three just misses the surface: one row below it,
                                    // one column to the right of it, one row above it.
                                    s.blitMasked(&t, 0, height, 8, 6, 0, 0, &m);
                                    s.blit(&t, width, 0, 8, 6, 0, 0, sourceCopy);
                                    t.setPixel(0, -1, 3);
                                  },
                                  {}}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, and each name
      // must be unique. "masked, two sprites" becomes masked__two_sprites, so two cases may not
      // differ in punctuation alone.
      std::string name;
      for (const char c : info.param.name) {
        // The cast is needed because isalnum is undefined for a negative char.
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

TEST_F(WrittenRowsTest, ANewColourTableNamesEveryRow) {
  DIBitmap other;
  other.create(width, height, 8);
  // Drops the bands that creation named. Without this the test would pass even if copyPalette
  // named nothing.
  other.takeWrittenRows();
  // No pixel value changes here, but the same indices may now show as other colours, so the whole
  // picture has to be shown again.
  other.copyPalette(&target);
  EXPECT_EQ(other.takeWrittenRows(), (std::vector<RowBand>{{0, height, 0, width}}));
}

// Random frames as the game draws them, cleared and drawn again: the
// pixels are those of a surface that fills every row every time, and every
// pixel that differs from the frame before lies in a band named.
TEST_F(WrittenRowsTest, FramesClearedAndDrawnAgainKeepTheirPixelsAndNameEveryPixelThatChanged) {
  DIBitmap reference;
  reference.create(width, height, 8);
  // A fixed seed repeats the same frames in every run, so a frame number in a failure message can
  // be found again.
  std::mt19937 numbers(7);
  // Both ends are included. At -8 a sprite lies wholly to the left of or above the surface, at 24
  // wholly to the right or below, and between them every kind of clipping occurs.
  std::uniform_int_distribution<int> place(-8, width);
  std::vector<std::uint8_t> before(target.pixels, target.pixels + target.imageSize);
  for (int frame = 0; frame < 400; ++frame) {
    clear();
    // Without this the reference would skip fills by the same rules as the target, and a fill
    // skipped wrongly would go wrong in both and compare equal.
    reference.noteRowsWritten(0, height); // nothing known: every row filled
    reference.blit(nullptr, 0, 0, width, height, 0, 0, blackness);
    // From none to three sprites. A frame with none still has to erase those of the frame before.
    const int sprites = static_cast<int>(numbers() % 4);
    for (int i = 0; i < sprites; ++i) {
      const int x = place(numbers);
      const int y = place(numbers);
      sprite.blitMasked(&target, x, y, 8, 6, 0, 0, &mask);
      sprite.blitMasked(&reference, x, y, 8, 6, 0, 0, &mask);
    }
    // One frame in five leaves white rows behind, which the next clear must turn black and not
    // take for rows already filled. The band may lie partly or wholly off the surface.
    if (frame % 5 == 4) { // a band of whole rows whitened now and then
      const int y = place(numbers);
      target.blit(nullptr, 0, y, width, 3, 0, 0, whiteness);
      reference.blit(nullptr, 0, y, width, 3, 0, 0, whiteness);
    }
    const std::vector<std::uint8_t> now(target.pixels, target.pixels + target.imageSize);
    ASSERT_EQ(now,
              std::vector<std::uint8_t>(reference.pixels, reference.pixels + reference.imageSize))
        << "frame " << frame;
    // One flag for each pixel, counted from the top row down as the bands are, unlike the pixel
    // buffer.
    std::vector<bool> named(static_cast<std::size_t>(width) * height, false);
    // Taken once a frame, after both the clear and the drawing, so the bands must cover the pixels
    // erased as well as those newly drawn.
    for (const RowBand& band : taken()) {
      for (int row = band.top; row < band.bottom; ++row) {
        std::fill_n(named.begin() + row * width + band.left, band.right - band.left, true);
      }
    }
    for (int row = 0; row < height; ++row) {
      // The buffer holds the bottom row first: row 0 starts at 19 times the stride, row 19 at 0.
      const std::size_t offset = static_cast<std::size_t>(height - 1 - row) * target.stride;
      for (int column = 0; column < width; ++column) {
        const bool changed = now[offset + column] != before[offset + column];
        // The check goes one way only. A band may name pixels that stayed the same, such as those
        // the mask leaves out, but a changed pixel may not be missing.
        ASSERT_TRUE(!changed || named[row * width + column])
            << "frame " << frame << ", row " << row << ", column " << column;
      }
    }
    before = now;
  }
}

// Rows written, one below the other, joined into bands: a row joins the
// band above it while widening the band costs fewer pixels than one more
// band (Morvane::bandCostPixels).
TEST(WrittenRowsJoined, JoinWhileWideningCostsLessThanABandOfTheirOwn) {
  struct Row {
    int row;
    int left;
    int right;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<RowBand> bands;
  };
  // Take the cost of joining as the pixels of the joined band beyond those of its parts. The
  // little wider row costs 120 - 100 = 20 and the half as wide one 800 - 700 = 100, and both join.
  // The tenth as wide row costs 800 - 620 = 180, the wider one 800 - 500 = 300 and the one far to
  // the side 880 - 80 = 800, and they stay apart. Rows 3 and 5 do not touch, so they stay apart
  // although their columns agree.
  const std::vector<Case> cases = {
      {"the same columns", {{3, 10, 50}, {4, 10, 50}, {5, 10, 50}}, {{3, 6, 10, 50}}},
      {"a row apart", {{3, 10, 50}, {5, 10, 50}}, {{3, 4, 10, 50}, {5, 6, 10, 50}}},
      {"a little wider", {{3, 10, 50}, {4, 0, 60}}, {{3, 5, 0, 60}}},
      {"far to the side", {{3, 0, 40}, {4, 400, 440}}, {{3, 4, 0, 40}, {4, 5, 400, 440}}},
      {"half as wide under a tall band",
       {{0, 0, 200}, {1, 0, 200}, {2, 0, 200}, {3, 0, 100}},
       {{0, 4, 0, 200}}},
      {"a tenth as wide under a tall band",
       {{0, 0, 200}, {1, 0, 200}, {2, 0, 200}, {3, 0, 20}},
       {{0, 3, 0, 200}, {3, 4, 0, 20}}},
      {"wider under a tall band",
       {{0, 0, 100}, {1, 0, 100}, {2, 0, 100}, {3, 0, 200}},
       {{0, 3, 0, 100}, {3, 4, 0, 200}}},
  };
  for (const Case& tried : cases) {
    std::vector<RowBand> bands;
    for (const Row& row : tried.rows) {
      // The rows go in from the top down, each measured against the bands built so far. That is
      // why a tall band is dearer to widen than a single row.
      Morvane::addWrittenRow(bands, row.row, row.left, row.right);
    }
    EXPECT_EQ(bands, tried.bands) << tried.name;
  }
}

} // namespace
