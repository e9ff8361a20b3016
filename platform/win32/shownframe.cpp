/*
 * Draws a window's picture by its differences: a blit that makes a whole picture is compared with
 * the rows kept for that window, and the bands that differ go to the screen. The kept rows also
 * serve a repaint, which builds a bitmap from them without the caller. Both paths meet in one list
 * of records keyed by window handle, where the blit path adds a record on first use and forgetting
 * a window removes it.
 */
#include "platform/win32/shownframe.h"

#include "platform/win32/presentation.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Win32Backend {

namespace {

struct ShownFrame {
  HWND window = nullptr;
  PlatformFrames::ChangedRows rows;
};

std::vector<ShownFrame> shownFrames;

ShownFrame* find(HWND window) {
  const auto found =
      std::find_if(shownFrames.begin(), shownFrames.end(),
                   [window](const ShownFrame& shown) { return shown.window == window; });
  return found != shownFrames.end() ? &*found : nullptr;
}

// The reference points into the vector, so it holds only until a record is next added or removed.
ShownFrame& frameOf(HWND window) {
  if (ShownFrame* shown = find(window)) {
    return *shown;
  }
  shownFrames.push_back({window, {}});
  return shownFrames.back();
}

// A top-down 8-bit DIB of the picture kept: its information header with the
// colour table, and its rows padded to 4 bytes.
struct KeptDib {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> pixels;
};

KeptDib keptDib(const PlatformFrames::IndexedRows& kept) {
  KeptDib dib;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kept.width;
  // The negative height makes the bitmap top-down, matching the kept rows, which are copied from
  // the top row on.
  header.biHeight = -kept.height;
  header.biPlanes = 1;
  header.biBitCount = 8;
  header.biCompression = BI_RGB;
  header.biClrUsed = static_cast<DWORD>(kept.colorCount);
  const std::size_t tableBytes = 4 * kept.colorCount;
  // The colour table follows the header directly, 4 bytes a colour: 256 colours take 40 + 1024 =
  // 1064 bytes.
  dib.info.resize(sizeof header + tableBytes);
  std::memcpy(dib.info.data(), &header, sizeof header);
  std::memcpy(dib.info.data() + sizeof header, kept.colorTable, tableBytes);
  const std::size_t width = static_cast<std::size_t>(kept.width);
  // Rounds up to whole groups of 4 bytes: a width of 5 gives 8 / 4 * 4 = 8, and a width of 8 stays
  // 8.
  const std::size_t stride = (width + 3) / 4 * 4;
  dib.pixels.resize(stride * static_cast<std::size_t>(kept.height));
  for (int row = 0; row < kept.height; ++row) {
    std::memcpy(dib.pixels.data() + static_cast<std::size_t>(row) * stride,
                kept.topRow + row * kept.pitch, width);
  }
  return dib;
}

} // namespace

bool showChangedRows(HDC context, const PlatformFrames::DibBlit& blit) {
  const HWND window = WindowFromDC(context);
  if (window == nullptr) {
    return false;
  }
  const PlatformFrames::Size size = pictureSizeOf(window);
  const std::optional<PlatformFrames::IndexedBand> picture =
      PlatformFrames::indexedBand(size.width, size.height, blit);
  PlatformFrames::ChangedRows& rows = frameOf(window).rows;
  if (!picture || !rows.takes(*picture)) {
    // The caller now draws something else over the window, so the kept rows no longer tell what is
    // on it.
    rows.invalidate();
    return false;
  }
  const int pictureHeight = picture->picture.height;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(blit.info);
  for (const PlatformFrames::ChangedBand& band : rows.update(*picture)) {
    const int width = band.right - band.left;
    // In a picture 100 rows high, a band from row 10 to row 30 is 20 high and its source begins at
    // 100 - 30 = 70.
    const int height = band.bottom - band.top;
    // The rows are bottom-up: the source rectangle's y counts from the
    // bottom row.
    StretchDIBits(context, band.left, band.top, width, height, band.left,
                  pictureHeight - band.bottom, width, height, blit.pixels, info, blit.usage,
                  blit.rop);
  }
  return true;
}

void paintShownFrame(HWND window, HDC context) {
  const ShownFrame* shown = find(window);
  const PlatformFrames::IndexedRows kept =
      shown != nullptr ? shown->rows.kept() : PlatformFrames::IndexedRows{};
  if (kept.topRow == nullptr) {
    return;
  }
  const KeptDib dib = keptDib(kept);
  // The mapping must be set before the blit, whose sizes are in the picture's own pixels.
  mapContext(window, context);
  StretchDIBits(context, 0, 0, kept.width, kept.height, 0, 0, kept.width, kept.height,
                dib.pixels.data(), reinterpret_cast<const BITMAPINFO*>(dib.info.data()),
                DIB_RGB_COLORS, SRCCOPY);
}

void forgetShownFrame(HWND window) {
  // Windows can give a destroyed window's handle to a new one, which would then inherit a record
  // left behind.
  std::erase_if(shownFrames, [window](const ShownFrame& shown) { return shown.window == window; });
}

} // namespace Win32Backend
