// Shows an 8-bit frame by converting only the rows that differ from the
// frame shown last, and of each only the span from its first to its last
// changed pixel, straight into the 32-bit pixels that are shown. The rows
// are compared in 8 bits, a quarter of the bytes the converted rows have,
// so finding that nothing changed costs less than a conversion. A frame
// identical to the last one converts nothing; after invalidate(), a new
// size or a new colour table every row is converted whole.
#pragma once

#include "platform/common/paletterows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PlatformCommon {

// An 8-bit picture and its colour table (blue, green, red, 0 quads).
struct IndexedRows {
  int width = 0;
  int height = 0;
  const std::uint8_t* topRow = nullptr; // the first pixel of the top row
  std::ptrdiff_t pitch = 0;             // bytes from a row to the one below (negative: bottom-up)
  const std::uint8_t* colorTable = nullptr;
  std::size_t colorCount = 0; // at most 256
};

// 32-bit pixels, 0x00RRGGBB, top row first; pitch in pixels.
struct ShownRows {
  std::uint32_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0;
};

// What changed: rows [top, bottom), columns [left, right).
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

  // The next frame converts every row.
  void invalidate();

  // Converts what differs in `frame` from the last frame shown into
  // `target`, which must hold what that frame put there, and returns the
  // bands to hand over, top first (none for an identical frame).
  const std::vector<ChangedBand>& show(const IndexedRows& frame, ShownRows target);

private:
  bool known = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> shownIndices; // width bytes a row, top row first
  std::vector<std::uint8_t> shownTable;
  PaletteColors colors;
  std::vector<ChangedBand> bands;
};

} // namespace PlatformCommon
