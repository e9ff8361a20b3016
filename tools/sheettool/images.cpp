/*
 * Allocates the pictures and does the bounds-checked drawing on RGBA ones. Both constructors zero
 * their pixels, so a new picture is transparent until something is drawn.
 */
#include "tools/sheettool/images.h"

namespace SheetTool {

IndexedImage::IndexedImage(int width, int height)
    : width(width), height(height),
      pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

RgbaImage::RgbaImage(int width, int height)
    : width(width), height(height),
      bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0) {}

void RgbaImage::set(int x, int y, Color color, std::uint8_t alpha) {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    return;
  }
  // Widened before multiplying, so that a large picture cannot overflow int.
  std::size_t offset = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)) *
                       4;
  bytes[offset] = color.red;
  bytes[offset + 1] = color.green;
  bytes[offset + 2] = color.blue;
  bytes[offset + 3] = alpha;
}

// Clipping is left to set(), so a rectangle partly outside is cut off, and a width or height of
// zero or less draws nothing.
void RgbaImage::fillRectangle(int x, int y, int width, int height, Color color) {
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      set(column, row, color);
    }
  }
}

} // namespace SheetTool
