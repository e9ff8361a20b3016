/*
 * Draws text with a made-up font picture and compares every pixel with a picture worked out
 * separately from a list of glyph placements. Each glyph has its own pixel value and a pattern of
 * holes, so a wrong glyph, a wrong place or a wrongly drawn transparent pixel all show. Text drawn
 * to a device context leaves no such surface to read, so there the recorded draw calls are checked
 * instead.
 */
#include "framework/fontlayer.h"

#include "framework/dibitmap.h"
#include "platform/headless/headless.h"
#include "tests/surfacetestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Morvane::DIBitmap;
using Morvane::FontLayer;
using SurfaceTestSupport::differences;
using SurfaceTestSupport::makeSurface;
using SurfaceTestSupport::pixelsOf;

constexpr int targetWidth = 120;
constexpr int targetHeight = 80;
// Not 0, so a transparent pixel wrongly copied as index 0 can be told from one left alone.
constexpr int background = 3;

// Pixel (cx, cy) of glyph g's cell: the glyph's own value g + 1, with a
// diagonal pattern of transparent pixels that shows any misplacement.
int glyphPixel(int glyph, int cx, int cy) {
  // In the top row the holes are at columns 0, 5, 10 and 15, in the next at 3, 8 and 13. The
  // letter A is glyph 33 and so has the value 34.
  return (cx + 2 * cy) % 5 == 0 ? 0 : glyph + 1;
}

// A font picture of 32 glyphs per row, `rows` rows of 16 by 16 cells.
std::unique_ptr<DIBitmap> makeFont(int rows) {
  // 32 cells of 16 pixels make the width of 512. Three rows hold 96 glyphs, enough for the codes
  // 32 to 127.
  auto font = makeSurface(512, 16 * rows, 0);
  for (int glyph = 0; glyph < 32 * rows; ++glyph) {
    for (int cy = 0; cy < 16; ++cy) {
      for (int cx = 0; cx < 16; ++cx) {
        // Glyph 33 lies in column 1 of row 1, so its cell starts at (16, 16).
        font->setPixel(16 * (glyph % 32) + cx, 16 * (glyph / 32) + cy, glyphPixel(glyph, cx, cy));
      }
    }
  }
  return font;
}

// The glyph number is the character code less 32, and x and y give the top-left corner of its cell
// on the target, which may lie outside.
struct Placement {
  int glyph, x, y;
};

std::vector<int> expectedPicture(const std::vector<Placement>& placements) {
  std::vector<int> picture(targetWidth * targetHeight, background);
  for (const Placement& placed : placements) {
    for (int cy = 0; cy < 16; ++cy) {
      for (int cx = 0; cx < 16; ++cx) {
        const int x = placed.x + cx;
        const int y = placed.y + cy;
        const int value = glyphPixel(placed.glyph, cx, cy);
        // Holes and pixels off the target leave the background, which is how the expected picture
        // models both transparency and clipping.
        if (value != 0 && x >= 0 && x < targetWidth && y >= 0 && y < targetHeight) {
          picture[static_cast<std::size_t>(y * targetWidth + x)] = value;
        }
      }
    }
  }
  return picture;
}

class FontLayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Headless::reset();
    auto font = makeFont(3);
    layer.setSource(font.get());
    target = makeSurface(targetWidth, targetHeight, background);
  }
  void TearDown() override { Headless::reset(); }

  FontLayer layer;
  std::unique_ptr<DIBitmap> target;
};

struct TextCase {
  const char* name;
  std::string text;
  int x, y;
  std::vector<Placement> placements;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class TextPlacementTest : public FontLayerTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextPlacementTest, EachCharacterTakesOneCell) {
  const TextCase& c = GetParam();
  layer.drawText(target.get(), c.x, c.y, c.text.c_str());
  EXPECT_EQ(differences(*target, expectedPicture(c.placements)), std::vector<std::string>{})
      << c.name;
}

// A line feed goes back to the starting x and down 16 rows, so in "A\nB" the B stands at (10, 36),
// and two line feeds from y = 4 lead to 36. A code outside the font draws nothing but still moves
// on by one cell, which puts the A after it at 26. The literals with \x01 and \xC8 are split
// before the A, since A is a hexadecimal digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextPlacementTest,
    ::testing::Values(
        TextCase{"one letter", "A", 10, 20, {{33, 10, 20}}},
        TextCase{"two letters", "AB", 10, 20, {{33, 10, 20}, {34, 26, 20}}},
        TextCase{"line feed", "A\nB", 10, 20, {{33, 10, 20}, {34, 10, 36}}},
        TextCase{"empty line", "AB\n\nC", 10, 4, {{33, 10, 4}, {34, 26, 4}, {35, 10, 36}}},
        TextCase{"space is cell 0", " ", 0, 0, {{0, 0, 0}}},
        TextCase{"tilde is the last row", "~", 0, 0, {{94, 0, 0}}},
        TextCase{"code 127 is in the font", "\x7F", 0, 0, {{95, 0, 0}}},
        TextCase{"empty text", "", 10, 20, {}},
        TextCase{"clipped at the top left", "AB", -8, -12, {{33, -8, -12}, {34, 8, -12}}},
        TextCase{"clipped at the right", "XYZ", 90, 70, {{56, 90, 70}, {57, 106, 70}}},
        TextCase{"control code takes an empty cell",
                 "\x01"
                 "A",
                 10,
                 20,
                 {{33, 26, 20}}},
        TextCase{"code above 127 takes an empty cell",
                 "\xC8"
                 "A\xFF",
                 10,
                 20,
                 {{33, 26, 20}}}));

TEST_F(FontLayerTest, TransparentGlyphPixelsKeepWhatLiesBeneath) {
  layer.drawText(target.get(), 10, 20, "A");
  EXPECT_EQ(target->getPixel(10, 20), background); // cell pixel (0, 0) is index 0
  // Column 1 of the top row is no hole, so the value of glyph 33 shows, 33 + 1.
  EXPECT_EQ(target->getPixel(11, 20), 34);
}

TEST_F(FontLayerTest, NullTargetOrTextAndTheLayerDrawChangeNothing) {
  layer.drawText(nullptr, 0, 0, "A");
  layer.drawText(target.get(), 0, 0, nullptr);
  // The layer has a font set here, so drawing it as a layer must show nothing of the font picture
  // itself.
  layer.draw(target.get());
  EXPECT_EQ(pixelsOf(*target), std::vector<int>(targetWidth * targetHeight, background));
}

TEST_F(FontLayerTest, CodesBeyondTheFontPictureDrawNothing) {
  auto twoRows = makeFont(2); // codes 32 to 95 only
  layer.setSource(twoRows.get());
  // The underscore is code 95, glyph 63, the last cell of two rows. The backquote and the tilde
  // are glyphs 64 and 94 and would lie below the picture.
  layer.drawText(target.get(), 0, 0, "_`~");
  EXPECT_EQ(differences(*target, expectedPicture({{63, 0, 0}})), std::vector<std::string>{});
}

TEST_F(FontLayerTest, OtherCellSizesAndFirstCharacter) {
  layer.glyphWidth = 8;
  layer.glyphHeight = 8;
  layer.firstChar = 65; // 'A' is cell 0: the top-left 8 by 8 of glyph 0
  layer.drawText(target.get(), 0, 0, "AB");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // B is the next 8 columns of the picture: the right half of glyph 0.
      const int value = glyphPixel(0, x, y);
      // Both letters together show the upper half of glyph 0, 16 columns by 8 rows, so one formula
      // covers them across the seam.
      ASSERT_EQ(target->getPixel(x, y), value == 0 ? background : value) << x << "," << y;
    }
  }
  // The first pixel below and the first to the right must be untouched, or the cells were drawn
  // larger than 8 by 8.
  EXPECT_EQ(target->getPixel(0, 8), background);
  EXPECT_EQ(target->getPixel(16, 0), background);
}

TEST_F(FontLayerTest, DrawTextToDCAdvancesBeforeEachGlyph) {
  Platform::DeviceContextHandle dc = Platform::windowDeviceContext(nullptr);
  // Drops the calls recorded so far, so that the list holds those of the text alone.
  Headless::clearDrawCalls();

  // The x moves on by 16 before a glyph is drawn, so the A lands at 26 and not at 10. After the
  // line feed the B lands at 26 again, the control code moves on to 42 without drawing, and the
  // tilde lands at 58.
  layer.drawTextToDC(dc, 10, 20, "A\nB\x01~");

  struct Expected {
    int xDest, yDest, xSrc, gdiYSrc;
  };
  // GDI counts the source y from the bottom row: 48 - cell y - 16.
  const std::vector<Expected> glyphs{{26, 20, 16, 16}, {26, 36, 32, 16}, {58, 36, 480, 0}};
  const std::vector<Headless::DrawCall>& calls = Headless::drawCalls();
  ASSERT_EQ(calls.size(), 2 * glyphs.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Headless::DrawCall& call = calls[i];
    const Expected& glyph = glyphs[i / 2];
    EXPECT_EQ(call.context, dc);
    // Each glyph takes two calls in a fixed order: the AND clears its shape on the target, then
    // the OR puts the colours there. The other way round, the AND would act on the colours just
    // drawn.
    EXPECT_EQ(call.rop, i % 2 == 0 ? Morvane::RasterOperation::sourceAnd
                                   : Morvane::RasterOperation::sourcePaint);
    EXPECT_EQ(call.xDest, glyph.xDest) << "call " << i;
    EXPECT_EQ(call.yDest, glyph.yDest) << "call " << i;
    EXPECT_EQ(call.destWidth, 16);
    EXPECT_EQ(call.destHeight, 16);
    EXPECT_EQ(call.xSrc, glyph.xSrc) << "call " << i;
    EXPECT_EQ(call.ySrc, glyph.gdiYSrc) << "call " << i;
    EXPECT_EQ(call.sourceWidth, 512);
    EXPECT_EQ(call.sourceHeight, 48);
  }
  Platform::releaseDeviceContext(nullptr, dc);
}

} // namespace
