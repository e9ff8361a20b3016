// Reads the picture of a window icon from the bytes of a .ico file: the
// first image of its directory, stored in BMP format (an information header
// with doubled height, the colour table, the colour rows and the 1-bit AND
// mask, both bottom-up): the window icon's pixels that a driver shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Emulated {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels; // 0xAARRGGBB, top row first

  bool empty() const { return pixels.empty(); }
};

// Images of 1, 4, 8, 24 and 32 bits per pixel, uncompressed. Where the AND
// mask is set the pixel is transparent; a 32-bit image with any alpha uses
// its alpha instead. Empty for anything else or for damaged bytes.
IconImage decodeIcon(std::span<const std::uint8_t> bytes);

} // namespace Emulated
