/*
 * Draws part of a bottom-up bitmap, 8-bit with a colour table or 32-bit, onto a canvas of 32-bit
 * pixels, scaled by nearest pixel in the manner of StretchDIBits. stretchDibits turns away what it
 * does not handle and clips once, into a Placement of visible columns and rows. drawWithOperation
 * then picks the raster operation, and drawRows runs the pixel loop, which checks no bounds and
 * relies on that clipping. Black and white fills read no source pixels.
 */
#include "platform/frames/canvas.h"
#include "platform/frames/paletterows.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace PlatformFrames {

namespace {

constexpr std::uint32_t white = 0x00FFFFFF;

// The smallest index i with floor(i * sourceSize / destSize) >= threshold:
// where a nearest-pixel mapping first reaches a given source offset.
std::int64_t firstIndexReaching(std::int64_t threshold, std::int64_t sourceSize,
                                std::int64_t destSize) {
  if (threshold <= 0) {
    return 0;
  }
  // Rounds threshold * destSize / sourceSize up. Stretching 2 pixels to 5, source offset 1 is
  // first reached at (5 + 2 - 1) / 2 = 3: index 3 maps to 6 / 5 = 1, index 2 still to 4 / 5 = 0.
  return (threshold * destSize + sourceSize - 1) / sourceSize;
}

// The destination indices [first, end) whose mapped source index lies in
// [0, sourceLimit) and which fall inside [0, canvasLimit) once moved by
// destOrigin.
struct Span {
  std::int64_t first;
  std::int64_t end;
};

// With destOrigin -3, destSize 10 and canvasLimit 5 the canvas allows [3, 8), which lands on
// pixels 0 to 4. When nothing is visible, first is at or past end, and the caller has to test for
// it.
Span visibleSpan(std::int64_t destOrigin, std::int64_t destSize, std::int64_t canvasLimit,
                 std::int64_t sourceOrigin, std::int64_t sourceSize, std::int64_t sourceLimit) {
  std::int64_t first = std::max<std::int64_t>(0, -destOrigin);
  std::int64_t end = std::min(destSize, canvasLimit - destOrigin);
  first = std::max(first, firstIndexReaching(-sourceOrigin, sourceSize, destSize));
  end = std::min(end, firstIndexReaching(sourceLimit - sourceOrigin, sourceSize, destSize));
  return {first, end};
}

struct CopyOperation {
  static void apply(std::uint32_t& destination, std::uint32_t source) { destination = source; }
};
// A white source pixel keeps the destination's colour and a black one clears it, so a mask drawn
// this way cuts a hole that OrOperation can fill.
struct AndOperation {
  static void apply(std::uint32_t& destination, std::uint32_t source) { destination &= source; }
};
struct OrOperation {
  static void apply(std::uint32_t& destination, std::uint32_t source) { destination |= source; }
};

// Borrows both pointers from the PaletteColors in stretchDibits, which has to outlive the draw. A
// pixel byte indexes colors unchecked.
struct IndexedSource {
  static constexpr std::int64_t bytesPerPixel = 1;
  const std::uint32_t* colors;
  const PaletteColors* palette;
  std::uint32_t operator()(const std::uint8_t* row, std::int64_t x) const { return colors[row[x]]; }
};
struct TrueColorSource {
  static constexpr std::int64_t bytesPerPixel = 4;
  std::uint32_t operator()(const std::uint8_t* row, std::int64_t x) const {
    return colorFromBlueGreenRed(row + 4 * x);
  }
};

// Where a blit lands: the visible destination rectangle and how its rows and
// columns map back into the source.
struct Placement {
  std::int64_t xDest, yDest;
  std::int64_t sourceLeft, sourceTop; // the source rectangle's top-left, top row 0
  std::int64_t destWidth, destHeight, srcWidth, srcHeight;
  // Counted from the destination rectangle's corner, not the canvas's; after clipping, xDest +
  // columns.first is not negative even when xDest is.
  Span columns, rows;
  std::int64_t sourceHeight, stride;
};

template <typename Operation, typename Source>
void drawRows(Canvas& canvas, const Placement& place, const std::uint8_t* pixels,
              const Source& source) {
  const std::int64_t count = place.columns.end - place.columns.first;
  const bool unscaledColumns = place.destWidth == place.srcWidth;
  std::vector<std::int64_t> sourceColumns;
  // The division is done once per column, not again for each row: 2 source columns over 5 give
  // offsets 0, 0, 0, 1, 1.
  if (!unscaledColumns) {
    sourceColumns.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t column = place.columns.first + i;
      sourceColumns[static_cast<std::size_t>(i)] =
          place.sourceLeft + column * place.srcWidth / place.destWidth;
    }
  }
  for (std::int64_t row = place.rows.first; row < place.rows.end; ++row) {
    const std::int64_t sourceRow = place.sourceTop + row * place.srcHeight / place.destHeight;
    // Rows are stored bottom first: in a bitmap 4 rows high, top row 0 starts 3 strides in.
    const std::uint8_t* sourceBytes = pixels + (place.sourceHeight - 1 - sourceRow) * place.stride;
    std::uint32_t* destination = canvas.pixels.data() + (place.yDest + row) * canvas.width +
                                 place.xDest + place.columns.first;
    if (unscaledColumns) {
      const std::uint8_t* sourceStart =
          sourceBytes + (place.sourceLeft + place.columns.first) * Source::bytesPerPixel;
      // This has to be if constexpr, since TrueColorSource has no palette member to compile. AND
      // and OR need the pixel already there, so they stay with the loop below.
      if constexpr (std::is_same_v<Operation, CopyOperation> &&
                    std::is_same_v<Source, IndexedSource>) {
        convertIndexedRow(destination, sourceStart, count, *source.palette);
      } else {
        for (std::int64_t i = 0; i < count; ++i) {
          Operation::apply(destination[i], source(sourceStart, i));
        }
      }
    } else {
      for (std::int64_t i = 0; i < count; ++i) {
        Operation::apply(destination[i], source(sourceBytes, sourceColumns[std::size_t(i)]));
      }
    }
  }
}

template <typename Source>
void drawWithOperation(Canvas& canvas, const Placement& place, const std::uint8_t* pixels,
                       const Source& source, std::uint32_t rop) {
  switch (rop) {
  case ropSourceCopy:
    drawRows<CopyOperation>(canvas, place, pixels, source);
    break;
  case ropSourceAnd:
    drawRows<AndOperation>(canvas, place, pixels, source);
    break;
  case ropSourcePaint:
    drawRows<OrOperation>(canvas, place, pixels, source);
    break;
  default:
    break;
  }
}

void fillRectangle(Canvas& canvas, std::int64_t xDest, std::int64_t yDest, std::int64_t width,
                   std::int64_t height, std::uint32_t color) {
  const std::int64_t left = std::max<std::int64_t>(0, xDest);
  const std::int64_t top = std::max<std::int64_t>(0, yDest);
  const std::int64_t right = std::min<std::int64_t>(canvas.width, xDest + width);
  const std::int64_t bottom = std::min<std::int64_t>(canvas.height, yDest + height);
  for (std::int64_t y = top; y < bottom; ++y) {
    std::uint32_t* row = canvas.pixels.data() + y * canvas.width;
    std::fill(row + left, row + right, color);
  }
}

} // namespace

Canvas::Canvas(int width, int height) {
  if (width > 0 && height > 0) {
    this->width = width;
    this->height = height;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  }
}

void stretchDibits(Canvas& canvas, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                   int ySrc, int srcWidth, int srcHeight, const std::uint8_t* pixels,
                   const std::uint8_t* info, unsigned usage, std::uint32_t rop) {
  // Rows are found at y * width inside pixels, so a width or height that does not match the buffer
  // would send writes outside it.
  if (canvas.pixels.size() !=
      static_cast<std::size_t>(std::max(canvas.width, 0)) * std::max(canvas.height, 0)) {
    return;
  }
  const Platform::BitmapInfoHeader header = Platform::readBitmapInfoHeader(info);
  // A negative height, which marks a top-down bitmap, is refused: the row arithmetic in drawRows
  // is for bottom-up ones.
  if (header.size != Platform::bitmapInfoHeaderSize || header.compression != 0 ||
      header.width <= 0 || header.height <= 0 || (header.bitCount != 8 && header.bitCount != 32)) {
    return;
  }
  if (header.bitCount == 8 && usage != 0) {
    return;
  }
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    return;
  }
  if (rop == ropBlackness || rop == ropWhiteness) {
    fillRectangle(canvas, xDest, yDest, destWidth, destHeight, rop == ropBlackness ? 0 : white);
    return;
  }
  if (pixels == nullptr || (rop != ropSourceCopy && rop != ropSourceAnd && rop != ropSourcePaint)) {
    return;
  }

  Placement place{};
  place.xDest = xDest;
  place.yDest = yDest;
  place.destWidth = destWidth;
  place.destHeight = destHeight;
  place.srcWidth = srcWidth;
  place.srcHeight = srcHeight;
  place.sourceHeight = header.height;
  // Rows are padded to 4 bytes: 5 pixels of 8 bits give (40 + 31) / 32 * 4 = 8.
  place.stride = (std::int64_t{header.width} * header.bitCount + 31) / 32 * 4;
  place.sourceLeft = xSrc;
  // The source rectangle's y names its bottom row, counted from the bottom.
  place.sourceTop = std::int64_t{header.height} - ySrc - srcHeight;
  place.columns =
      visibleSpan(xDest, destWidth, canvas.width, place.sourceLeft, srcWidth, header.width);
  place.rows =
      visibleSpan(yDest, destHeight, canvas.height, place.sourceTop, srcHeight, header.height);
  // drawRows sizes a vector by end - first, where a negative count would turn into a huge one.
  if (place.columns.first >= place.columns.end || place.rows.first >= place.rows.end) {
    return;
  }

  if (header.bitCount == 8) {
    // A count of 0 stands for a full table, and one above paletteEntries is cut to it, which
    // bounds the count passed to paletteColors.
    const std::size_t used = header.colorsUsed == 0 || header.colorsUsed > paletteEntries
                                 ? paletteEntries
                                 : header.colorsUsed;
    const PaletteColors palette = paletteColors(info + Platform::bitmapInfoHeaderSize, used);
    drawWithOperation(canvas, place, pixels, IndexedSource{palette.single.data(), &palette}, rop);
  } else {
    drawWithOperation(canvas, place, pixels, TrueColorSource{}, rop);
  }
}

} // namespace PlatformFrames
