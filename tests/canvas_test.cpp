// The software StretchDIBits: palette, bottom-up rows, clipping, raster
// operations and nearest-pixel scaling onto a 32-bit canvas.
#include "platform/frames/canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using PlatformFrames::Canvas;

namespace {

// Canvases start filled with this so that a pixel left alone can be told from a drawn one. No
// label in a picture of at most 255 pixels equals it: that would take x + 1 = 0xCDEF.
constexpr std::uint32_t sentinel = 0x00ABCDEF;
constexpr unsigned rgbColors = 0;
// Makes a valid source at 32 bits, where no table is consulted, but a refused one at 8 bits; the
// tests below cover both.
constexpr unsigned paletteColors = 1;

// A bottom-up DIB as the framework keeps it: header, colour table, rows.
struct TestDib {
  int width;
  int height;
  int bitCount;
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> pixels;

  // The info block ends right after the last colour entry, so its length follows colorsUsed. Zero
  // there means a full table of 256 entries at 8 bits, as in the header itself.
  TestDib(int width, int height, int bitCount, std::uint32_t colorsUsed = 0)
      : width(width), height(height), bitCount(bitCount) {
    // Other depths still get one entry, because CanvasRefusedSource calls setPaletteColor(0, ...)
    // on a 24-bit picture too and must not write past the block.
    const std::size_t entries = bitCount == 8 ? (colorsUsed ? colorsUsed : 256) : 1;
    info.assign(Platform::bitmapInfoHeaderSize + 4 * entries, 0);
    put32(0, Platform::bitmapInfoHeaderSize);
    put32(4, static_cast<std::uint32_t>(width));
    // A positive height marks the rows as bottom-up; the "topDown" case later overwrites this
    // field with -2.
    put32(8, static_cast<std::uint32_t>(height));
    info[12] = 1;
    info[14] = static_cast<std::uint8_t>(bitCount);
    put32(32, colorsUsed);
    pixels.assign(static_cast<std::size_t>(stride() * height), 0);
  }
  // Writes the low byte first whatever the host's byte order: put32(8, -2 as unsigned) stores FE
  // FF FF FF. The four bytes must lie inside info, as nothing checks the offset.
  void put32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
      info[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  // Rows are padded to a multiple of four bytes: 3 pixels at 8 bits give (24 + 31) / 32 * 4 = 4,
  // and 5 pixels give 8.
  int stride() const { return (width * bitCount + 31) / 32 * 4; }
  // y counts from the top row, as pictures are read.
  std::uint8_t* at(int x, int y) {
    // Row 0 is the last one in memory. In a 3 by 6 picture of 8 bits, at(1, 0) is byte 5 * 4 + 1 =
    // 21.
    return pixels.data() + (height - 1 - y) * stride() + x * bitCount / 8;
  }
  // Stores blue, green, red and leaves the fourth byte as it is. The index must be below the
  // number of entries the constructor made.
  void setPaletteColor(int index, std::uint32_t rgb) {
    std::uint8_t* entry = info.data() + Platform::bitmapInfoHeaderSize + 4 * index;
    entry[0] = static_cast<std::uint8_t>(rgb);
    entry[1] = static_cast<std::uint8_t>(rgb >> 8);
    entry[2] = static_cast<std::uint8_t>(rgb >> 16);
  }
  // Writes four bytes a pixel, so it fits 32-bit pictures only.
  void setTrueColor(int x, int y, std::uint32_t rgb) {
    std::uint8_t* pixel = at(x, y);
    pixel[0] = static_cast<std::uint8_t>(rgb);
    pixel[1] = static_cast<std::uint8_t>(rgb >> 8);
    pixel[2] = static_cast<std::uint8_t>(rgb >> 16);
    pixel[3] = 0x5A; // the unused byte must not show in the colour
  }
};

// The colour that tells which source pixel (x, y) a canvas pixel came from.
std::uint32_t labelOf(int x, int y) {
  // Adding one to both parts keeps every label away from 0, the colour of table entries nobody
  // set. Pixel (2, 1) gets 0x020003.
  return 0x010000u * static_cast<std::uint32_t>(y + 1) + static_cast<std::uint32_t>(x + 1);
}

// An 8-bit picture of at most 255 pixels whose pixel (x, y) shows labelOf(x, y).
TestDib labelledPicture(int width, int height) {
  TestDib dib(width, height, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Counting from 1 leaves entry 0 black, so a row's padding bytes, which stay 0, would show
      // as black if they were read as pixels. Beyond 255 pixels the byte would wrap and labels
      // would collide.
      const int index = y * width + x + 1;
      *dib.at(x, y) = static_cast<std::uint8_t>(index);
      dib.setPaletteColor(index, labelOf(x, y));
    }
  }
  return dib;
}

// Also serves as the expected value where a draw must change nothing: the test compares against a
// second, freshly filled canvas.
Canvas filledCanvas(int width, int height, std::uint32_t color = sentinel) {
  Canvas canvas(width, height);
  canvas.pixels.assign(canvas.pixels.size(), color);
  return canvas;
}

// Canvas rows run from the top without padding, the opposite order to the picture's, so a correct
// copy has to turn the rows over.
std::uint32_t pixelAt(const Canvas& canvas, int x, int y) {
  return canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)];
}

void draw(Canvas& canvas, const TestDib& dib, int xDest, int yDest, int destWidth, int destHeight,
          int xSrc, int ySrc, int srcWidth, int srcHeight,
          std::uint32_t rop = PlatformFrames::ropSourceCopy, unsigned usage = rgbColors) {
  PlatformFrames::stretchDibits(canvas, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                                srcHeight, dib.pixels.data(), dib.info.data(), usage, rop);
}

} // namespace

// The entry is written byte by byte instead of through setPaletteColor, so the check of the byte
// order does not lean on the helper.
TEST(CanvasStretch, ColoursComeFromTheTableAsBlueGreenRedQuads) {
  TestDib dib(2, 1, 8);
  dib.info[Platform::bitmapInfoHeaderSize + 4 * 7 + 0] = 0x11; // blue
  dib.info[Platform::bitmapInfoHeaderSize + 4 * 7 + 1] = 0x22; // green
  dib.info[Platform::bitmapInfoHeaderSize + 4 * 7 + 2] = 0x33; // red
  dib.info[Platform::bitmapInfoHeaderSize + 4 * 7 + 3] = 0x44; // reserved: not part of the colour
  // An index above 127 also catches a pixel byte taken as signed, where 200 would turn into -56
  // and point before the table.
  dib.setPaletteColor(200, 0xFF0000);
  *dib.at(0, 0) = 7;
  *dib.at(1, 0) = 200;
  Canvas canvas = filledCanvas(2, 1);
  draw(canvas, dib, 0, 0, 2, 1, 0, 0, 2, 1);
  EXPECT_EQ(pixelAt(canvas, 0, 0), 0x332211u);
  EXPECT_EQ(pixelAt(canvas, 1, 0), 0xFF0000u);
}

TEST(CanvasStretch, ShortColourTableIsReadOnlyAsFarAsItGoes) {
  TestDib dib(2, 1, 8, 2); // two entries; the block ends right behind them
  // The table is 8 bytes long, while entry 9 would start 36 bytes into it. Such a pixel is still
  // drawn, as black, hence the 0 and not the sentinel below.
  dib.setPaletteColor(1, 0x123456);
  *dib.at(0, 0) = 1;
  *dib.at(1, 0) = 9;
  Canvas canvas = filledCanvas(2, 1);
  draw(canvas, dib, 0, 0, 2, 1, 0, 0, 2, 1);
  EXPECT_EQ(pixelAt(canvas, 0, 0), 0x123456u);
  EXPECT_EQ(pixelAt(canvas, 1, 0), 0u);
}

struct RowsCase {
  int topRow;
  int rowCount;
  // googletest prints the parameter with this when a case fails.
  friend std::ostream& operator<<(std::ostream& out, const RowsCase& rows) {
    return out << rows.rowCount << " rows from row " << rows.topRow;
  }
};

class CanvasBottomUpRows : public testing::TestWithParam<RowsCase> {};

// The source y names the rectangle's bottom edge counted from the bottom
// row: asking for H - top - h shows the h rows that start at row `top`.
TEST_P(CanvasBottomUpRows, SourceYCountsFromTheBottomRow) {
  const auto [top, rows] = GetParam();
  const TestDib dib = labelledPicture(3, 6);
  Canvas canvas = filledCanvas(3, rows);
  // With top 1 and 3 rows the source y is 6 - 1 - 3 = 2: the two bottom rows are skipped and rows
  // 1 to 3 appear.
  draw(canvas, dib, 0, 0, 3, rows, 0, 6 - top - rows, 3, rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(pixelAt(canvas, x, y), labelOf(x, top + y)) << "x " << x << " y " << y;
    }
  }
}

// Top, bottom, middle and whole. Only the whole picture would also pass if y were counted from the
// top.
INSTANTIATE_TEST_SUITE_P(Rectangles, CanvasBottomUpRows,
                         testing::Values(RowsCase{0, 2}, RowsCase{4, 2}, RowsCase{1, 3},
                                         RowsCase{0, 6}));

TEST(CanvasStretch, DestinationOffTheCanvasIsClipped) {
  const TestDib dib = labelledPicture(4, 4);
  Canvas hangingLeftTop = filledCanvas(4, 4);
  // What is cut off at the left and top must be skipped in the source as well: canvas pixel (0, 0)
  // shows source pixel (1, 2), not (0, 0).
  draw(hangingLeftTop, dib, -1, -2, 4, 4, 0, 0, 4, 4);
  Canvas hangingRightBottom = filledCanvas(4, 4);
  draw(hangingRightBottom, dib, 2, 3, 4, 4, 0, 0, 4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixelAt(hangingLeftTop, x, y), x < 3 && y < 2 ? labelOf(x + 1, y + 2) : sentinel);
      EXPECT_EQ(pixelAt(hangingRightBottom, x, y),
                x >= 2 && y >= 3 ? labelOf(x - 2, y - 3) : sentinel);
    }
  }
  // Both rectangles just touch the canvas without overlapping it: column 4 is the first one past
  // the right edge, and rows -4 to -1 end right above row 0.
  Canvas beyond = filledCanvas(4, 4);
  draw(beyond, dib, 4, 0, 4, 4, 0, 0, 4, 4);
  draw(beyond, dib, 0, -4, 4, 4, 0, 0, 4, 4);
  EXPECT_EQ(beyond.pixels, filledCanvas(4, 4).pixels);
}

TEST(CanvasStretch, SourceRectangleOutsideThePictureLeavesThoseDestinationPixels) {
  const TestDib dib = labelledPicture(2, 2);
  Canvas canvas = filledCanvas(3, 2);
  // One column left of the picture, and its top one row above the picture.
  draw(canvas, dib, 0, 0, 3, 2, -1, 1, 3, 2);
  // The source's top row is 2 - 1 - 2 = -1, so canvas row 0 has nothing to show. Row 1 shows
  // picture row 0, except in column 0, whose source x is -1.
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint32_t>{sentinel, sentinel, sentinel, sentinel,
                                                       labelOf(0, 0), labelOf(1, 0)}));
}

// Any placement and scale agrees with the plain per-pixel definition: each
// destination pixel on the canvas takes the nearest source pixel (rounding
// down), unless that lies outside the picture.
TEST(CanvasStretch, AnyPlacementMatchesThePerPixelDefinition) {
  const TestDib dib = labelledPicture(5, 6);
  // The fixed seed lets a failing trial come back on the next run with the same standard library;
  // another library's uniform_int_distribution may draw other numbers.
  std::mt19937 random(20240611);
  const auto between = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 3000; ++trial) {
    // The ranges reach past the 8 by 7 canvas on all sides, so some rectangles miss it wholly,
    // such as those starting at column 9.
    const int xDest = between(-6, 9), yDest = between(-6, 8);
    const int destWidth = between(1, 12), destHeight = between(1, 12);
    const int xSrc = between(-4, 7), ySrc = between(-4, 8);
    const int srcWidth = between(1, 8), srcHeight = between(1, 8);
    Canvas canvas = filledCanvas(8, 7);
    draw(canvas, dib, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight);
    Canvas expected = filledCanvas(8, 7);
    for (int row = 0; row < destHeight; ++row) {
      for (int column = 0; column < destWidth; ++column) {
        const int x = xDest + column, y = yDest + row;
        // The product is never negative, so the division rounds down, and a negative xSrc is added
        // only afterwards. Column 5 of 8 over 3 source pixels gives 15 / 8 = 1.
        const int sourceX = xSrc + column * srcWidth / destWidth;
        const int sourceY = (6 - ySrc - srcHeight) + row * srcHeight / destHeight;
        // Clipping is decided after scaling, from the full rectangle: cutting it at an edge must
        // not change which source pixel the remaining ones take.
        if (x >= 0 && x < 8 && y >= 0 && y < 7 && sourceX >= 0 && sourceX < 5 && sourceY >= 0 &&
            sourceY < 6) {
          expected.pixels[static_cast<std::size_t>(y * 8 + x)] = labelOf(sourceX, sourceY);
        }
      }
    }
    ASSERT_EQ(canvas.pixels, expected.pixels)
        << "dest " << xDest << "," << yDest << " " << destWidth << "x" << destHeight << " src "
        << xSrc << "," << ySrc << " " << srcWidth << "x" << srcHeight;
  }
}

TEST(CanvasStretch, DoubledSourcePixelsBecomeTwoByTwoBlocks) {
  const TestDib dib = labelledPicture(3, 2);
  Canvas canvas = filledCanvas(6, 4);
  draw(canvas, dib, 0, 0, 6, 4, 0, 0, 3, 2);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(pixelAt(canvas, x, y), labelOf(x / 2, y / 2)) << "x " << x << " y " << y;
    }
  }
}

struct RopCase {
  std::uint32_t rop;
  std::uint32_t expected;
  friend std::ostream& operator<<(std::ostream& out, const RopCase& operation) {
    return out << "rop 0x" << std::hex << operation.rop;
  }
};

class CanvasRasterOperation : public testing::TestWithParam<RopCase> {};

TEST_P(CanvasRasterOperation, CombinesTheColourValues) {
  TestDib dib(1, 1, 8);
  dib.setPaletteColor(3, 0x336699);
  *dib.at(0, 0) = 3;
  // The bits of source and destination overlap in part, so copy, and, or give three different
  // results: for the first byte 0x33, 0x33 & 0xF0 = 0x30 and 0x33 | 0xF0 = 0xF3.
  Canvas canvas = filledCanvas(1, 1, 0xF0F0F0);
  draw(canvas, dib, 0, 0, 1, 1, 0, 0, 1, 1, GetParam().rop);
  EXPECT_EQ(pixelAt(canvas, 0, 0), GetParam().expected);
}

// The last two operations are not carried out and leave the canvas as it was. An inverted copy
// would have given 0xCC9966.
INSTANTIATE_TEST_SUITE_P(Operations, CanvasRasterOperation,
                         testing::Values(RopCase{PlatformFrames::ropSourceCopy, 0x336699},
                                         RopCase{PlatformFrames::ropSourceAnd, 0x306090},
                                         RopCase{PlatformFrames::ropSourcePaint, 0xF3F6F9},
                                         RopCase{PlatformFrames::ropBlackness, 0x000000},
                                         RopCase{PlatformFrames::ropWhiteness, 0xFFFFFF},
                                         RopCase{0x00330008 /* NOTSRCCOPY */, 0xF0F0F0},
                                         RopCase{0x00000000, 0xF0F0F0}));

TEST(CanvasStretch, FillsCoverTheClippedDestinationRectangleOnly) {
  const TestDib dib = labelledPicture(2, 2);
  Canvas canvas = filledCanvas(4, 3);
  // The 5 by 5 rectangle is cut to columns 2 to 3 and rows 1 to 2. No label is white, so copied
  // source pixels would show.
  draw(canvas, dib, 2, 1, 5, 5, 0, 0, 2, 2, PlatformFrames::ropWhiteness);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixelAt(canvas, x, y), x >= 2 && y >= 1 ? 0xFFFFFFu : sentinel);
    }
  }
}

TEST(CanvasStretch, MaskThenPictureDrawsOnlyTheOpaquePixels) {
  TestDib mask(2, 1, 8);
  mask.setPaletteColor(255, 0xFFFFFF);
  *mask.at(0, 0) = 255; // transparent
  TestDib picture(2, 1, 8);
  picture.setPaletteColor(9, 0x00FF00);
  *picture.at(1, 0) = 9;
  Canvas canvas = filledCanvas(2, 1, 0x0000FF);
  // The order matters. The mask keeps pixel 0 and blackens pixel 1, and the paint then sets pixel
  // 1 to 0x00FF00. Without the mask it would be 0x00FFFF, and with the passes swapped black.
  draw(canvas, mask, 0, 0, 2, 1, 0, 0, 2, 1, PlatformFrames::ropSourceAnd);
  draw(canvas, picture, 0, 0, 2, 1, 0, 0, 2, 1, PlatformFrames::ropSourcePaint);
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint32_t>{0x0000FF, 0x00FF00}));
}

TEST(CanvasStretch, TrueColourSourceIsBlueGreenRedAndBottomUp) {
  TestDib dib(2, 2, 32);
  dib.setTrueColor(0, 0, 0x102030);
  dib.setTrueColor(1, 0, 0x405060);
  dib.setTrueColor(0, 1, 0x708090);
  dib.setTrueColor(1, 1, 0xA0B0C0);
  Canvas canvas = filledCanvas(2, 2);
  draw(canvas, dib, 0, 0, 2, 2, 0, 0, 2, 2, PlatformFrames::ropSourceCopy, paletteColors);
  EXPECT_EQ(canvas.pixels, (std::vector<std::uint32_t>{0x102030, 0x405060, 0x708090, 0xA0B0C0}));
}

TEST(CanvasStretch, WholeBackBufferCopiesExactly) {
  TestDib dib(480, 640, 8);
  for (int index = 0; index < 256; ++index) {
    // Flipping one red bit makes red differ from green and blue in every entry, so swapped
    // channels are noticed; plain greys would hide them.
    dib.setPaletteColor(index, (0x010101u * static_cast<std::uint32_t>(index)) ^ 0x400000u);
  }
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      *dib.at(x, y) = static_cast<std::uint8_t>(x * 7 + y * 13);
    }
  }
  Canvas canvas = filledCanvas(480, 640);
  draw(canvas, dib, 0, 0, 480, 640, 0, 0, 480, 640);
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      // The cast wraps as it did when the picture was filled: at (479, 639) the sum 11660 becomes
      // 140.
      const auto index = static_cast<std::uint8_t>(x * 7 + y * 13);
      ASSERT_EQ(pixelAt(canvas, x, y), (0x010101u * index) ^ 0x400000u) << x << "," << y;
    }
  }
}

struct RefusedCase {
  const char* what;
  int bitCount;
  int headerOffset; // a header field to overwrite, -1 for none
  std::uint32_t headerValue;
  unsigned usage;
  int destWidth;
  friend std::ostream& operator<<(std::ostream& out, const RefusedCase& refused) {
    return out << refused.what;
  }
};

class CanvasRefusedSource : public testing::TestWithParam<RefusedCase> {};

TEST_P(CanvasRefusedSource, DrawsNothing) {
  const RefusedCase& refused = GetParam();
  TestDib dib(2, 2, refused.bitCount);
  // The pixels all hold index 0, so giving that entry a colour makes an 8-bit picture drawn by
  // mistake visible against the sentinel.
  dib.setPaletteColor(0, 0x112233);
  if (refused.headerOffset >= 0) {
    // Only the header changes here; the buffers keep the sizes the constructor gave them.
    dib.put32(static_cast<std::size_t>(refused.headerOffset), refused.headerValue);
  }
  Canvas canvas = filledCanvas(2, 2);
  draw(canvas, dib, 0, 0, refused.destWidth, 2, 0, 0, 2, 2, PlatformFrames::ropSourceCopy,
       refused.usage);
  EXPECT_EQ(canvas.pixels, filledCanvas(2, 2).pixels) << refused.what;
}

// Each case departs in one respect from a blit that would draw. The names become part of the test
// names, so they may hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Sources, CanvasRefusedSource,
    testing::Values(RefusedCase{"paletteIndices", 8, -1, 0, paletteColors, 2},
                    RefusedCase{"compressed", 8, 16, 1, rgbColors, 2},
                    RefusedCase{"twentyFourBits", 24, -1, 0, rgbColors, 2},
                    RefusedCase{"coreHeader", 8, 0, 12, rgbColors, 2},
                    RefusedCase{"topDown", 8, 8, static_cast<std::uint32_t>(-2), rgbColors, 2},
                    RefusedCase{"noWidth", 8, -1, 0, rgbColors, 0}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.what); });

// Each pointer is null in turn while the other is valid, and one comparison covers both calls.
TEST(CanvasStretch, MissingPixelsOrInformationDrawNothing) {
  const TestDib dib = labelledPicture(2, 2);
  Canvas canvas = filledCanvas(2, 2);
  PlatformFrames::stretchDibits(canvas, 0, 0, 2, 2, 0, 0, 2, 2, nullptr, dib.info.data(), rgbColors,
                                PlatformFrames::ropSourceCopy);
  PlatformFrames::stretchDibits(canvas, 0, 0, 2, 2, 0, 0, 2, 2, dib.pixels.data(), nullptr,
                                rgbColors, PlatformFrames::ropSourceCopy);
  EXPECT_EQ(canvas.pixels, filledCanvas(2, 2).pixels);
}
