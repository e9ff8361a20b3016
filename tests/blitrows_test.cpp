// The row loops of the software blits and of the conversion for the screen
// go by blocks and words with a remainder, and fill or convert runs of one
// index at once: for every width, every alignment of the rows and every run
// they must give what the byte-by-byte definition gives.
#include "framework/dibitmap.h"
#include "platform/frames/canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Morvane::DIBitmap;
namespace Rop = Morvane::RasterOperation;

// Wide enough for the farthest reach of the tests: a target offset of 15 and a width of 72 end at
// column 87, so pixels to the right remain to show a blit that writes too far.
constexpr int surfaceWidth = 128;
constexpr int surfaceHeight = 4;

// Fills the whole image, any padding included. The generators have fixed seeds, so a failure comes
// back with the same bytes.
void fillRandomly(DIBitmap& surface, std::mt19937& numbers) {
  for (int i = 0; i < surface.imageSize; ++i) {
    surface.pixels[i] = static_cast<std::uint8_t>(numbers());
  }
}

// Lists the pixels row by row from y = 0, so that (x, y) is at y * width + x. Padding is left out
// and therefore not compared.
std::vector<int> pixelsOf(const DIBitmap& surface) {
  std::vector<int> pixels;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      pixels.push_back(surface.getPixel(x, y));
    }
  }
  return pixels;
}

enum class Drawing { masked, transparent, copy, andWith, orWith };

// The name serves both as the printed parameter and as the suffix of the test's name, so it must
// keep to letters, digits and underscores.
struct DrawingCase {
  std::string name;
  Drawing drawing;
};

std::ostream& operator<<(std::ostream& out, const DrawingCase& drawing) {
  return out << drawing.name;
}

class BlitRowTest : public testing::TestWithParam<DrawingCase> {};

// Works out each result pixel by pixel with getPixel, then blits and compares the whole surface.
// Since all of it is compared, a pixel changed outside the rectangle fails as well.
TEST_P(BlitRowTest, EveryWidthAndAlignmentGivesThePerPixelResult) {
  std::mt19937 numbers(7);
  DIBitmap source;
  DIBitmap mask;
  DIBitmap target;
  for (DIBitmap* surface : {&source, &mask, &target}) {
    surface->create(surfaceWidth, surfaceHeight, 8);
  }
  const Drawing drawing = GetParam().drawing;
  // Widths from 1 to 72 leave every possible remainder for blocks of up to 64 pixels. The offsets
  // below shift source and target separately, so their rows are often aligned differently.
  for (int width = 1; width <= 72; ++width) {
    for (const int xDest : {0, 1, 5, 9, 15}) {
      for (const int xSrc : {0, 3, 8}) {
        fillRandomly(source, numbers);
        fillRandomly(mask, numbers);
        fillRandomly(target, numbers);
        // Index 0 is the transparent one, and random bytes are 0 only once in 256. The parity of
        // the mask's bytes, otherwise unused in this drawing, picks the pixels to clear, which
        // mixes both kinds within a block.
        if (drawing == Drawing::transparent) { // half of the source transparent
          for (int i = 0; i < source.imageSize; ++i) {
            source.pixels[i] = mask.pixels[i] % 2 == 0 ? 0 : source.pixels[i];
          }
        }
        // Taken before the blit, so that what the drawing should leave alone keeps its old value.
        std::vector<int> expected = pixelsOf(target);
        // The target starts at row 1 and the source at row 0, hence y - 1. Row 0 of the target
        // must stay unchanged.
        for (int y = 1; y < surfaceHeight; ++y) {
          for (int j = 0; j < width; ++j) {
            int& d = expected[static_cast<std::size_t>(y * surfaceWidth + xDest + j)];
            const int s = source.getPixel(xSrc + j, y - 1);
            const int m = mask.getPixel(xSrc + j, y - 1);
            switch (drawing) {
            case Drawing::masked:
              // The mask keeps bits of the target and the source adds its own: d = F0, m = 3C and
              // s = 03 give 30 | 03 = 33.
              d = (d & m) | s;
              break;
            case Drawing::transparent:
              d = s == 0 ? d : s;
              break;
            case Drawing::copy:
              d = s;
              break;
            case Drawing::andWith:
              d &= s;
              break;
            case Drawing::orWith:
              d |= s;
              break;
            }
          }
        }
        const int rows = surfaceHeight - 1;
        switch (drawing) {
        case Drawing::masked:
          source.blitMasked(&target, xDest, 1, width, rows, xSrc, 0, &mask);
          break;
        case Drawing::transparent:
          source.blitTransparent(&target, xDest, 1, width, rows, xSrc, 0);
          break;
        case Drawing::copy:
          source.blit(&target, xDest, 1, width, rows, xSrc, 0, Rop::sourceCopy);
          break;
        case Drawing::andWith:
          source.blit(&target, xDest, 1, width, rows, xSrc, 0, Rop::sourceAnd);
          break;
        case Drawing::orWith:
          source.blit(&target, xDest, 1, width, rows, xSrc, 0, Rop::sourcePaint);
          break;
        }
        // Stops at the first difference, and the message names the width and offsets that gave it.
        ASSERT_EQ(pixelsOf(target), expected)
            << "width " << width << ", xDest " << xDest << ", xSrc " << xSrc;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Drawings, BlitRowTest,
                         testing::Values(DrawingCase{"Masked", Drawing::masked},
                                         DrawingCase{"Transparent", Drawing::transparent},
                                         DrawingCase{"SourceCopy", Drawing::copy},
                                         DrawingCase{"SourceAnd", Drawing::andWith},
                                         DrawingCase{"SourcePaint", Drawing::orWith}),
                         [](const testing::TestParamInfo<DrawingCase>& info) {
                           return info.param.name;
                         });

TEST(StretchRowTest, DoublingEveryWidthRepeatsEachPixelTwice) {
  std::mt19937 numbers(11);
  DIBitmap source;
  source.create(surfaceWidth, surfaceHeight, 8);
  DIBitmap target;
  // Room for twice the source, with 8 columns more for the offset of 3 used below.
  target.create(2 * surfaceWidth + 8, 2 * surfaceHeight, 8);
  for (int width = 1; width <= 72; ++width) {
    fillRandomly(source, numbers);
    fillRandomly(target, numbers);
    std::vector<int> expected = pixelsOf(target);
    for (int y = 0; y < 2 * surfaceHeight; ++y) {
      for (int x = 0; x < 2 * width; ++x) {
        // The integer division repeats each pixel: target columns 3 and 4 both take source column
        // 1, and columns 5 and 6 take column 2. Rows pair up in the same way through y / 2.
        expected[static_cast<std::size_t>(y * target.width() + 3 + x)] =
            source.getPixel(1 + x / 2, y / 2);
      }
    }
    // Starts at odd columns in both surfaces, so that the row loop cannot rely on aligned
    // beginnings. The columns before 3 and after the doubled width must keep their random values.
    source.stretchBlit(&target, 3, 0, 2 * width, 2 * surfaceHeight, 1, 0, width, surfaceHeight,
                       Rop::sourceCopy);
    ASSERT_EQ(pixelsOf(target), expected) << "width " << width;
  }
}

struct FillCase {
  int width; // 480 has no padding in its rows, 5 has three bytes of it
  std::uint32_t rop;
  // The palette index expected in the filled pixels, not a colour: whiteness gives 1 here, not
  // 255.
  int value;
};

std::ostream& operator<<(std::ostream& out, const FillCase& fill) {
  return out << "width " << fill.width << ", value " << fill.value;
}

class FullRowFillTest : public testing::TestWithParam<FillCase> {};

// Whole rows are filled at once: only the rows of the rectangle change.
TEST_P(FullRowFillTest, FillsExactlyTheRowsOfTheRectangle) {
  const FillCase fill = GetParam();
  DIBitmap surface;
  surface.create(fill.width, 10, 8);
  std::mt19937 numbers(3);
  fillRandomly(surface, numbers);
  std::vector<int> expected = pixelsOf(surface);
  // Rows 3 to 6, matching the start of 3 and height of 4 passed to blit. Rows 0 to 2 and 7 to 9
  // keep their random pixels and show a fill that runs over.
  for (int y = 3; y < 7; ++y) {
    for (int x = 0; x < fill.width; ++x) {
      expected[static_cast<std::size_t>(y * fill.width + x)] = fill.value;
    }
  }
  // No other surface is given: the fill is expected in this one.
  surface.blit(nullptr, 0, 3, fill.width, 4, 0, 0, fill.rop);
  EXPECT_EQ(pixelsOf(surface), expected);
}

INSTANTIATE_TEST_SUITE_P(Fills, FullRowFillTest,
                         testing::Values(FillCase{480, Rop::blackness, 0},
                                         FillCase{480, Rop::whiteness, 1},
                                         FillCase{5, Rop::blackness, 0},
                                         FillCase{5, Rop::whiteness, 1}));

// Rows of runs of one index, of every length from 1 to 40 and at every
// place, between single pixels of other indices: the runs of 8 and of 32
// that the conversion fills at once begin and end everywhere.
std::vector<std::uint8_t> runsOfIndices(std::size_t length, std::mt19937& numbers) {
  std::vector<std::uint8_t> indices;
  while (indices.size() < length) {
    // Index 0 is chosen for at least a third of the runs, so that long runs of it are certain to
    // be common.
    const auto index = static_cast<std::uint8_t>(numbers() % 3 == 0 ? 0 : numbers());
    const std::size_t run = 1 + numbers() % 40;
    indices.insert(indices.end(), run, index);
    // A single random pixel shifts where the next run begins. By chance it can have the same index
    // as a neighbour and lengthen that run.
    indices.push_back(static_cast<std::uint8_t>(numbers()));
  }
  // The last run usually goes past the end and is cut, so runs also stop at the edge of the row.
  indices.resize(length);
  return indices;
}

TEST(ConversionRowTest, EveryWidthAndRunShowsThePaletteColourOfEachPixel) {
  std::mt19937 numbers(5);
  for (int width = 1; width <= 100; ++width) {
    for (const int xSrc : {0, 1, 6}) {
      DIBitmap frame;
      // The frame is wider by xSrc, so that the part shown ends at the row's last pixel: width 5
      // with xSrc 6 gives rows of 11 pixels.
      frame.create(width + xSrc, 3, 8);
      // The colour table lies right behind the header, four bytes an entry: blue, green, red and a
      // reserved byte, which the loop sets to 0.
      std::uint8_t* table = frame.info + Platform::bitmapInfoHeaderSize;
      for (int i = 0; i < 4 * 256; ++i) {
        table[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 0 : numbers());
      }
      for (int y = 0; y < 3; ++y) {
        const std::vector<std::uint8_t> row =
            runsOfIndices(static_cast<std::size_t>(width + xSrc), numbers);
        for (int x = 0; x < width + xSrc; ++x) {
          frame.setPixel(x, y, row[static_cast<std::size_t>(x)]);
        }
      }
      PlatformFrames::Canvas canvas(width, 3);
      // Source and target have the same size, so each pixel is converted once and nothing is
      // stretched.
      PlatformFrames::stretchDibits(canvas, 0, 0, width, 3, xSrc, 0, width, 3, frame.pixels,
                                    frame.info, 0, Rop::sourceCopy);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < width; ++x) {
          const std::uint8_t* entry = table + 4 * frame.getPixel(xSrc + x, y);
          // Puts the entry's bytes in the order of the canvas, red highest: blue 10, green 20 and
          // red 30 give 302010.
          const std::uint32_t color = std::uint32_t{entry[2]} << 16 | entry[1] << 8 | entry[0];
          ASSERT_EQ(canvas.pixels[static_cast<std::size_t>(y * width + x)], color)
              << "width " << width << ", xSrc " << xSrc << ", pixel (" << x << ", " << y << ")";
        }
      }
    }
  }
}

} // namespace
