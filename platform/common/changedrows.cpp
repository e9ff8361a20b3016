/*
 * Keeps a copy of the indices and colour table shown last and compares each new frame with it, so
 * that only the changed spans are converted. show first decides whether the copy still counts,
 * then goes down the rows, updating the copy and the target together and gathering the bands to
 * return. The two must stay in step: when the target's pixels are lost or replaced, invalidate has
 * to be called before the next show.
 */
#include "platform/common/changedrows.h"

#include <algorithm>
#include <cstring>

namespace PlatformCommon {

namespace {

constexpr int wordBytes = 8;

// memcpy because the address need not be aligned for a 64-bit read.
std::uint64_t readWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

struct Columns {
  int left;
  int right;
};

// Where two rows that differ differ: from the first to the last pixel
// that is not the same.
Columns differingColumns(const std::uint8_t* shown, const std::uint8_t* now, int width) {
  // The rows must differ somewhere within width, or the bytewise loops would run past the ends.
  // With width 20 and only pixel 10 changed, left skips one word to 8 and steps to 10; right skips
  // one word to 12 and steps to 11, giving [10, 11).
  int left = 0;
  while (left + wordBytes <= width && readWord(shown + left) == readWord(now + left)) {
    left += wordBytes;
  }
  while (shown[left] == now[left]) {
    ++left;
  }
  int right = width;
  while (right - wordBytes >= left &&
         readWord(shown + right - wordBytes) == readWord(now + right - wordBytes)) {
    right -= wordBytes;
  }
  while (shown[right - 1] == now[right - 1]) {
    --right;
  }
  return {left, right};
}

} // namespace

void ChangedRows::invalidate() {
  known = false;
}

const std::vector<ChangedBand>& ChangedRows::show(const IndexedRows& frame, ShownRows target) {
  // The result refers to this member, so the next call overwrites what the caller was given.
  bands.clear();
  if (frame.width <= 0 || frame.height <= 0 || frame.topRow == nullptr ||
      target.pixels == nullptr) {
    return bands;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width);
  const std::size_t tableBytes = 4 * std::min(frame.colorCount, paletteEntries);
  const bool sameTable = shownTable.size() == tableBytes &&
                         std::memcmp(shownTable.data(), frame.colorTable, tableBytes) == 0;
  const bool everyRow = !known || frame.width != width || frame.height != height || !sameTable;
  if (everyRow) {
    width = frame.width;
    height = frame.height;
    // The zeros are never compared: with everyRow set, each row is copied whole below.
    shownIndices.assign(rowBytes * static_cast<std::size_t>(height), 0);
    shownTable.assign(frame.colorTable, frame.colorTable + tableBytes);
    colors = paletteColors(frame.colorTable, tableBytes / 4);
    known = true;
  }
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* source = frame.topRow + row * frame.pitch;
    std::uint8_t* shown = shownIndices.data() + static_cast<std::size_t>(row) * rowBytes;
    Columns columns{0, width};
    if (!everyRow) {
      if (std::memcmp(shown, source, rowBytes) == 0) {
        continue;
      }
      columns = differingColumns(shown, source, width);
    }
    const int count = columns.right - columns.left;
    std::memcpy(shown + columns.left, source + columns.left, static_cast<std::size_t>(count));
    convertIndexedRow(target.pixels + row * target.pitch + columns.left, source + columns.left,
                      count, colors);
    // bottom is exclusive, so up to eight unchanged rows are bridged: after a band ending at 5, a
    // change in row 13 joins it and one in row 14 starts a new band.
    if (!bands.empty() && row - bands.back().bottom <= bridgedRows) {
      ChangedBand& band = bands.back();
      band.bottom = row + 1;
      band.left = std::min(band.left, columns.left);
      band.right = std::max(band.right, columns.right);
    } else {
      bands.push_back({row, row + 1, columns.left, columns.right});
    }
  }
  return bands;
}

} // namespace PlatformCommon
