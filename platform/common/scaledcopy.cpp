/*
 * Enlarges rows of 32-bit pixels by a whole factor, each pixel becoming a square of scale by
 * scale.
 */
#include "platform/common/scaledcopy.h"

#include <algorithm>
#include <cstring>

namespace PlatformCommon {

// Both pitches count pixels, not bytes. target.pixels stands for row 0 even when firstRow is
// greater: at scale 3, source row 5 fills target rows 15 to 17.
void copyScaled(const std::uint32_t* source, std::ptrdiff_t sourcePitch, int width, int firstRow,
                int endRow, int scale, PixelRows target) {
  if (scale < 1 || width <= 0) {
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * scale * sizeof(std::uint32_t);
  for (int row = firstRow; row < endRow; ++row) {
    const std::uint32_t* from = source + row * sourcePitch;
    std::uint32_t* first = target.pixels + static_cast<std::ptrdiff_t>(row) * scale * target.pitch;
    // One row widened, then copied whole for the rows below it.
    std::uint32_t* to = first;
    for (int x = 0; x < width; ++x, to += scale) {
      std::fill_n(to, scale, from[x]);
    }
    // Runs scale - 1 times, so not at all at scale 1.
    for (int copy = 1; copy < scale; ++copy) {
      std::memcpy(first + copy * target.pitch, first, rowBytes);
    }
  }
}

} // namespace PlatformCommon
