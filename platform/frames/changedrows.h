// Showing an 8-bit frame by converting only what differs from the frame
// shown last: the rows that changed, and of each only the span from its
// first to its last changed pixel, straight into the 32-bit pixels that
// are shown. The rows are compared in 8 bits, a quarter of the bytes the
// converted rows have, so finding that nothing changed costs less than a
// conversion, and a frame identical to the last one converts nothing. A
// frame may come as bands of rows, the rows its maker wrote: only those are
// compared, and of those rows only the columns it wrote. ChangedRows keeps
// the last frame and finds the spans and bands; convertSpans converts them
// into what is shown, at any whole scale.
#pragma once

#include "platform/frames/scaledcopy.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace PlatformFrames {

// An 8-bit picture and its colour table (blue, green, red, 0 quads).
struct IndexedRows {
  int width = 0;
  int height = 0;
  const std::uint8_t* topRow = nullptr; // the first pixel of the top row
  std::ptrdiff_t pitch = 0;             // bytes from a row to the one below (negative: bottom-up)
  const std::uint8_t* colorTable = nullptr;
  std::size_t colorCount = 0; // at most 256
};

// The arguments of a StretchDIBits.
struct DibBlit {
  int xDest = 0;
  int yDest = 0;
  int destWidth = 0;
  int destHeight = 0;
  int xSrc = 0;
  int ySrc = 0;
  int srcWidth = 0;
  int srcHeight = 0;
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* info = nullptr;
  unsigned usage = 0;
  std::uint32_t rop = 0;
};

// Rows [top, bottom) and columns [left, right) of an 8-bit picture as large
// as a client area, copied 1:1 to the same place in the client area.
struct IndexedBand {
  IndexedRows picture;
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;

  // Whether it is the whole picture.
  bool whole() const {
    return top <= 0 && bottom >= picture.height && left <= 0 && right >= picture.width;
  }
};

// The band, when the blit copies a rectangle of one bottom-up 8-bit picture
// the size of the client area 1:1 into the same place: nothing of what it
// held before remains, so only what differs from the picture shown there
// last need be shown.
std::optional<IndexedBand> indexedBand(int clientWidth, int clientHeight, const DibBlit& blit);

// What changed in a row: columns [left, right).
struct RowSpan {
  int row = 0;
  int left = 0;
  int right = 0;
};

// What changed in a band of rows, to hand over: rows [top, bottom),
// columns [left, right).
struct ChangedBand {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
};

class ChangedRows {
public:
  // Rows as few as this apart are handed over as one band, as wide as the
  // widest of their spans: each band costs the system a call, and the
  // unchanged pixels inside it are already right.
  static constexpr int bridgedRows = 8;

  // The next frame differs everywhere.
  void invalidate();

  // Takes in the frame where it differs from the one kept and returns the
  // bands that differ, top first: none for an identical frame, all of it
  // after invalidate(), for the first frame, a new size or new colours.
  const std::vector<ChangedBand>& update(const IndexedRows& frame);

  // Whether a band of a frame can be taken in alone: the whole frame always
  // can; a part of it only onto a kept frame of its size and colours, since
  // what lies outside it stays as it is.
  bool takes(const IndexedBand& band) const;
  // The same for a band of the frame alone, which takes() allows; what lies
  // outside it is kept as it is.
  const std::vector<ChangedBand>& update(const IndexedBand& band);

  // The spans of the rows that differed in the last update, top first: what
  // is to be converted.
  const std::vector<RowSpan>& spans() const { return rowSpans; }

  // The frame kept, top row first: the last one taken in.
  IndexedRows kept() const;

private:
  bool known = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> keptIndices; // width bytes a row, top row first
  std::vector<std::uint8_t> keptTable;
  std::vector<RowSpan> rowSpans;
  std::vector<ChangedBand> bands;

  bool sameTable(const IndexedRows& frame) const;
  // Whether the frame kept is of this frame's size and colours.
  bool keeps(const IndexedRows& frame) const;
};

// Converts the spans of `rows` through their colour table into `target`,
// which stands for the rows' top-left corner; at a scale above 1 each pixel
// becomes a square of scale x scale pixels.
void convertSpans(const IndexedRows& rows, std::span<const RowSpan> spans, int scale,
                  PixelRows target);

// Every row of `rows` whole.
std::vector<RowSpan> everyRow(const IndexedRows& rows);

} // namespace PlatformFrames
