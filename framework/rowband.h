// What a surface wrote since it was last shown, as bands of rows, each with
// the columns written on any of its rows.
#pragma once

#include <vector>

namespace Morvane {

// Rows [top, bottom) and columns [left, right) of a surface, counted from
// its top-left corner.
struct RowBand {
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;

  bool operator==(const RowBand&) const = default;
};

// A band shown costs about as much as this many pixels more: each is a call
// to the system, which copies it to the screen.
inline constexpr int bandCostPixels = 128;

// Adds a row, below those already added, with the columns [left, right)
// written on it: to the last band when it lies just below it and widening
// that band to take it in costs fewer pixels than a band of its own, or else
// as a band of its own.
void addWrittenRow(std::vector<RowBand>& bands, int row, int left, int right);

} // namespace Morvane
