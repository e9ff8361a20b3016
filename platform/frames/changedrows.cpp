/*
 * Finds where an 8-bit frame differs from the one kept and converts just those pixels to 32 bits.
 * indexedBand() turns a suitable blit into a band, takes() tells whether that band can be taken in
 * alone, update() compares it with the kept indices and overwrites them where they differ, and
 * convertSpans() writes the resulting spans into the target. The kept size, indices and colour
 * table belong together: a change of size or colours replaces them all and counts every row as
 * changed. The bands and spans of one update last until the next, which clears both.
 */
#include "platform/frames/changedrows.h"

#include "platform/frames/canvas.h"
#include "platform/frames/paletterows.h"

#include <algorithm>
#include <cstring>

namespace PlatformFrames {

namespace {

constexpr int wordBytes = 8;
constexpr std::size_t cacheLineBytes = 64;
// After the game's sleep the rows are rarely in the caches, and a DIB's
// rows lie bottom-up, so each row starts where the processor's prefetcher
// does not look: the rows this far ahead are asked for while one is compared.
constexpr int rowsAhead = 4;

void prefetchRow(const std::uint8_t* row, std::size_t bytes) {
  for (std::size_t offset = 0; offset < bytes; offset += cacheLineBytes) {
    __builtin_prefetch(row + offset);
  }
}

// Copied with memcpy because a span may start at any column, so the address need not be aligned
// for a 64-bit read.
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
Columns differingColumns(const std::uint8_t* kept, const std::uint8_t* now, int width) {
  // The rows must differ somewhere: the byte loops below have no bound and stop only at a
  // differing byte. update() makes sure of that with memcmp.
  int left = 0;
  while (left + wordBytes <= width && readWord(kept + left) == readWord(now + left)) {
    left += wordBytes;
  }
  while (kept[left] == now[left]) {
    ++left;
  }
  // With width 20 and only byte 10 different, left goes 0, 8, then by bytes to 10; right goes 20,
  // 12, then by bytes to 11, giving [10, 11).
  int right = width;
  while (right - wordBytes >= left &&
         readWord(kept + right - wordBytes) == readWord(now + right - wordBytes)) {
    right -= wordBytes;
  }
  while (kept[right - 1] == now[right - 1]) {
    --right;
  }
  return {left, right};
}

} // namespace

std::optional<IndexedBand> indexedBand(int clientWidth, int clientHeight, const DibBlit& blit) {
  constexpr unsigned paletteColors = 0; // DIB_RGB_COLORS
  // Only a plain copy leaves nothing of the old destination, and both pointers are tested before
  // the header is read.
  if (blit.pixels == nullptr || blit.info == nullptr || blit.rop != ropSourceCopy ||
      blit.usage != paletteColors) {
    return std::nullopt;
  }
  const Platform::BitmapInfoHeader header = Platform::readBitmapInfoHeader(blit.info);
  const int width = clientWidth;
  const int height = clientHeight;
  // Widened so that sums such as left + columns cannot overflow before they are checked. In a
  // picture 640 high, 50 rows at top 100 must have ySrc 640 - 100 - 50 = 490.
  const long long top = blit.yDest;
  const long long rows = blit.destHeight;
  const long long left = blit.xDest;
  const long long columns = blit.destWidth;
  // The rows are bottom-up: the source rectangle's y counts from the bottom.
  if (header.size != Platform::bitmapInfoHeaderSize || header.compression != 0 ||
      header.bitCount != 8 || header.width != width || header.height != height || width <= 0 ||
      height <= 0 || columns <= 0 || left < 0 || left + columns > width || blit.xSrc != left ||
      blit.srcWidth != columns || rows <= 0 || top < 0 || top + rows > height ||
      blit.srcHeight != rows || blit.ySrc != height - top - rows) {
    return std::nullopt;
  }
  // DIB rows are padded to 4 bytes: a width of 480 stays 480, 481 becomes 484.
  const std::ptrdiff_t stride = (std::ptrdiff_t{width} + 3) / 4 * 4;
  const std::size_t colors = header.colorsUsed == 0 || header.colorsUsed > paletteEntries
                                 ? paletteEntries
                                 : static_cast<std::size_t>(header.colorsUsed);
  // The top row is last in memory, hence the negative pitch. The picture points into the blit's
  // own pixels and table, so it is valid only as long as they are.
  const IndexedRows picture{width,
                            height,
                            blit.pixels + (height - 1) * stride,
                            -stride,
                            blit.info + Platform::bitmapInfoHeaderSize,
                            colors};
  return IndexedBand{picture, static_cast<int>(top), static_cast<int>(top + rows),
                     static_cast<int>(left), static_cast<int>(left + columns)};
}

void ChangedRows::invalidate() {
  known = false;
}

// Equal indices under other colours look different, so a changed table, or one of another length,
// makes the whole frame count as changed.
bool ChangedRows::sameTable(const IndexedRows& frame) const {
  const std::size_t tableBytes = 4 * std::min(frame.colorCount, paletteEntries);
  return keptTable.size() == tableBytes &&
         std::memcmp(keptTable.data(), frame.colorTable, tableBytes) == 0;
}

bool ChangedRows::keeps(const IndexedRows& frame) const {
  return known && frame.width == width && frame.height == height && sameTable(frame);
}

bool ChangedRows::takes(const IndexedBand& band) const {
  return band.whole() || keeps(band.picture);
}

const std::vector<ChangedBand>& ChangedRows::update(const IndexedRows& frame) {
  return update({frame, 0, frame.height, 0, frame.width});
}

const std::vector<ChangedBand>& ChangedRows::update(const IndexedBand& band) {
  // Cleared before any early return, so that an empty or refused frame leaves no spans of an
  // earlier one.
  bands.clear();
  rowSpans.clear();
  const IndexedRows& frame = band.picture;
  if (frame.width <= 0 || frame.height <= 0 || frame.topRow == nullptr) {
    return bands;
  }
  const bool everyRow = !keeps(frame);
  if (everyRow && !band.whole()) {
    return bands; // a part of a frame that takes() refuses
  }
  const std::size_t rowBytes = static_cast<std::size_t>(frame.width);
  // Only a whole picture gets here, so the loop below fills every kept row and `known` may be set
  // already.
  if (everyRow) {
    width = frame.width;
    height = frame.height;
    keptIndices.resize(rowBytes * static_cast<std::size_t>(height));
    const std::size_t tableBytes = 4 * std::min(frame.colorCount, paletteEntries);
    keptTable.assign(frame.colorTable, frame.colorTable + tableBytes);
    known = true;
  }
  const int top = everyRow ? 0 : std::max(band.top, 0);
  const int endRow = everyRow ? height : std::min(band.bottom, height);
  const int left = everyRow ? 0 : std::max(band.left, 0);
  const int right = everyRow ? width : std::min(band.right, width);
  // Without this an empty range would turn into a huge unsigned length below; an empty range of
  // rows just skips the loop.
  if (left >= right) {
    return bands;
  }
  const auto compared = static_cast<std::size_t>(right - left);
  for (int row = top; row < endRow; ++row) {
    const std::uint8_t* source = frame.topRow + row * frame.pitch + left;
    std::uint8_t* kept = keptIndices.data() + static_cast<std::size_t>(row) * rowBytes + left;
    if (!everyRow && row + rowsAhead < endRow) {
      prefetchRow(source + rowsAhead * frame.pitch, compared);
      prefetchRow(kept + rowsAhead * rowBytes, compared);
    }
    Columns columns{0, right - left};
    if (!everyRow) {
      if (std::memcmp(kept, source, compared) == 0) {
        continue;
      }
      columns = differingColumns(kept, source, right - left);
    }
    // Outside these columns the kept row already equals the frame, so it now matches in all the
    // compared columns.
    std::memcpy(kept + columns.left, source + columns.left,
                static_cast<std::size_t>(columns.right - columns.left));
    const int changedLeft = left + columns.left;
    const int changedRight = left + columns.right;
    rowSpans.push_back({row, changedLeft, changedRight});
    // A change in row 10 gives the band [10, 11). Row 19 is 8 below its end and extends it to [10,
    // 20); row 20 instead would start a new band. The spans stay separate, so bridged rows are not
    // converted.
    if (!bands.empty() && row - bands.back().bottom <= bridgedRows) {
      ChangedBand& last = bands.back();
      last.bottom = row + 1;
      last.left = std::min(last.left, changedLeft);
      last.right = std::max(last.right, changedRight);
    } else {
      bands.push_back({row, row + 1, changedLeft, changedRight});
    }
  }
  return bands;
}

// Points into the kept vectors, so a later update can change or move what it shows. With nothing
// known the null topRow makes convertSpans() do nothing.
IndexedRows ChangedRows::kept() const {
  if (!known) {
    return {};
  }
  return {width, height, keptIndices.data(), width, keptTable.data(), keptTable.size() / 4};
}

void convertSpans(const IndexedRows& rows, std::span<const RowSpan> spans, int scale,
                  PixelRows target) {
  if (rows.topRow == nullptr || scale < 1) {
    return;
  }
  const PaletteColors colors = paletteColors(rows.colorTable, rows.colorCount);
  std::vector<std::uint32_t> converted(scale > 1 ? static_cast<std::size_t>(rows.width) : 0);
  for (const RowSpan& span : spans) {
    const int count = span.right - span.left;
    const std::uint8_t* source = rows.topRow + span.row * rows.pitch + span.left;
    if (scale == 1) {
      convertIndexedRow(target.pixels + span.row * target.pitch + span.left, source, count, colors);
      continue;
    }
    // The span converted once, then enlarged into the rows it covers.
    convertIndexedRow(converted.data(), source, count, colors);
    // The buffer holds a single row, so the source pitch is 0 and the target is moved instead: at
    // scale 3, row 5 and column 10 land at row 15, column 30.
    copyScaled(converted.data(), 0, count, 0, 1, scale,
               {target.pixels + std::ptrdiff_t{span.row} * scale * target.pitch + span.left * scale,
                target.pitch});
  }
}

std::vector<RowSpan> everyRow(const IndexedRows& rows) {
  std::vector<RowSpan> spans;
  for (int row = 0; row < rows.height; ++row) {
    spans.push_back({row, 0, rows.width});
  }
  return spans;
}

} // namespace PlatformFrames
