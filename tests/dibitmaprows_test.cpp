// The rows a surface names as written: every row a drawing call may have
// changed, and no row that a fill leaves as it was. The game shows only the
// rows named, so a row missed would leave a stale picture on the screen,
// and a fill skipped wrongly would leave stale pixels in the back buffer.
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

void PrintTo(const RowBand& band, std::ostream* out) {
  *out << "rows " << band.top << " to " << band.bottom;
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

class WrittenRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Headless::reset();
    target.create(width, height, 8);
    sprite.create(8, 6, 8);
    mask.create(8, 6, 8);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        sprite.setPixel(x, y, 3 + x + y);
        mask.setPixel(x, y, (x + y) % 2 == 0 ? 0xFF : 0);
      }
    }
    clear();
    target.takeWrittenRows();
  }

  void clear() { target.blit(nullptr, 0, 0, width, height, 0, 0, blackness); }

  std::vector<RowBand> taken() { return target.takeWrittenRows(); }

  DIBitmap target;
  DIBitmap sprite;
  DIBitmap mask;
};

TEST_F(WrittenRowsTest, ANewSurfaceNamesEveryRowOnceAndAClearedOneNoneWhenClearedAgain) {
  DIBitmap fresh;
  fresh.create(width, height, 8);
  EXPECT_EQ(fresh.takeWrittenRows(), (std::vector<RowBand>{{0, height}}));
  EXPECT_TRUE(fresh.takeWrittenRows().empty());

  clear();
  EXPECT_TRUE(taken().empty()) << "the rows were black already";
  target.blit(nullptr, 0, 0, width, height, 0, 0, whiteness);
  EXPECT_EQ(taken(), (std::vector<RowBand>{{0, height}}));
}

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

TEST_P(WrittenRowsOfDrawingTest, NamesTheRowsDrawnClippedToTheSurface) {
  GetParam().draw(target, sprite, mask);
  EXPECT_EQ(taken(), GetParam().written);
  EXPECT_TRUE(taken().empty());
  // The next clear fills exactly those rows again, names them, and leaves
  // no pixel of the drawing behind, wherever in the rows it was.
  clear();
  EXPECT_EQ(taken(), GetParam().written);
  EXPECT_TRUE(std::all_of(target.pixels, target.pixels + target.imageSize,
                          [](std::uint8_t pixel) { return pixel == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Drawing, WrittenRowsOfDrawingTest,
    ::testing::Values(DrawingCase{"copy",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    s.blit(&t, 2, 5, 8, 6, 0, 0, sourceCopy);
                                  },
                                  {{5, 11}}},
                      DrawingCase{"and, clipped at the bottom",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    s.blit(&t, 2, 17, 8, 6, 0, 0, sourceAnd);
                                  },
                                  {{17, 20}}},
                      DrawingCase{"paint, clipped at the top",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    s.blit(&t, -3, -4, 8, 6, 0, 0, sourcePaint);
                                  },
                                  {{0, 2}}},
                      DrawingCase{"masked, two sprites",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    s.blitMasked(&t, 0, 1, 8, 6, 0, 0, &m);
                                    s.blitMasked(&t, 10, 12, 8, 3, 0, 0, &m);
                                  },
                                  {{1, 7}, {12, 15}}},
                      DrawingCase{"transparent, clipped at the right",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    s.blitTransparent(&t, width - 3, 8, 8, 6, 0, 0);
                                  },
                                  {{8, 14}}},
                      DrawingCase{"masked, apart in the same rows, one clipped at the right",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    s.blitMasked(&t, 1, 4, 8, 6, 0, 0, &m);
                                    s.blitMasked(&t, 20, 6, 8, 6, 0, 0, &m);
                                  },
                                  {{4, 12}}},
                      DrawingCase{"masked, then a pixel in the same row",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    s.blitMasked(&t, 0, 2, 8, 1, 0, 0, &m);
                                    t.setPixel(20, 2, 5);
                                  },
                                  {{2, 3}}},
                      DrawingCase{"stretched to twice the height",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap&) {
                                    s.stretchBlit(&t, 0, 3, 16, 12, 0, 0, 8, 6, sourceCopy);
                                  },
                                  {{3, 15}}},
                      DrawingCase{"a pixel",
                                  [](DIBitmap& t, DIBitmap&, DIBitmap&) { t.setPixel(4, 9, 7); },
                                  {{9, 10}}},
                      DrawingCase{"a fill of part of the rows",
                                  [](DIBitmap& t, DIBitmap&, DIBitmap&) {
                                    t.blit(nullptr, 4, 6, 5, 2, 0, 0, blackness);
                                  },
                                  {{6, 8}}},
                      DrawingCase{"written through the pixels, and named",
                                  [](DIBitmap& t, DIBitmap&, DIBitmap&) {
                                    t.pixels[0] = 9; // the bottom row
                                    t.noteRowsWritten(height - 1, 1);
                                  },
                                  {{height - 1, height}}},
                      DrawingCase{"nothing, outside the surface",
                                  [](DIBitmap& t, DIBitmap& s, DIBitmap& m) {
                                    s.blitMasked(&t, 0, height, 8, 6, 0, 0, &m);
                                    s.blit(&t, width, 0, 8, 6, 0, 0, sourceCopy);
                                    t.setPixel(0, -1, 3);
                                  },
                                  {}}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) {
      std::string name;
      for (const char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

TEST_F(WrittenRowsTest, ANewColourTableNamesEveryRow) {
  DIBitmap other;
  other.create(width, height, 8);
  other.takeWrittenRows();
  other.copyPalette(&target);
  EXPECT_EQ(other.takeWrittenRows(), (std::vector<RowBand>{{0, height}}));
}

// Random frames as the game draws them, cleared and drawn again: the
// pixels are those of a surface that fills every row every time, and every
// row that differs from the frame before is named.
TEST_F(WrittenRowsTest, FramesClearedAndDrawnAgainKeepTheirPixelsAndNameEveryRowThatChanged) {
  DIBitmap reference;
  reference.create(width, height, 8);
  std::mt19937 numbers(7);
  std::uniform_int_distribution<int> place(-8, width);
  std::vector<std::uint8_t> before(target.pixels, target.pixels + target.imageSize);
  for (int frame = 0; frame < 400; ++frame) {
    clear();
    reference.noteRowsWritten(0, height); // nothing known: every row filled
    reference.blit(nullptr, 0, 0, width, height, 0, 0, blackness);
    const int sprites = static_cast<int>(numbers() % 4);
    for (int i = 0; i < sprites; ++i) {
      const int x = place(numbers);
      const int y = place(numbers);
      sprite.blitMasked(&target, x, y, 8, 6, 0, 0, &mask);
      sprite.blitMasked(&reference, x, y, 8, 6, 0, 0, &mask);
    }
    if (frame % 5 == 4) { // a band of whole rows whitened now and then
      const int y = place(numbers);
      target.blit(nullptr, 0, y, width, 3, 0, 0, whiteness);
      reference.blit(nullptr, 0, y, width, 3, 0, 0, whiteness);
    }
    const std::vector<std::uint8_t> now(target.pixels, target.pixels + target.imageSize);
    ASSERT_EQ(now,
              std::vector<std::uint8_t>(reference.pixels, reference.pixels + reference.imageSize))
        << "frame " << frame;
    std::vector<bool> named(height, false);
    for (const RowBand& band : taken()) {
      for (int row = band.top; row < band.bottom; ++row) {
        named[row] = true;
      }
    }
    for (int row = 0; row < height; ++row) {
      const std::size_t offset = static_cast<std::size_t>(height - 1 - row) * target.stride;
      const bool changed =
          !std::equal(now.begin() + offset, now.begin() + offset + width, before.begin() + offset);
      ASSERT_TRUE(!changed || named[row]) << "frame " << frame << ", row " << row;
    }
    before = now;
  }
}

} // namespace
