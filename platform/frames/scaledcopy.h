// Enlarges a 32-bit picture by a whole factor, nearest neighbour: each
// pixel becomes a square of `scale` x `scale` identical pixels, so nothing
// is blended and the picture stays as sharp as it was drawn.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PlatformFrames {

struct PixelRows {
  std::uint32_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0; // pixels from one row to the next
};

// Copies rows [firstRow, endRow) of the `width` x rows source (`sourcePitch`
// pixels a row) into `target`, whose top-left corner stands for the source's
// and which must hold width x scale pixels on each of rows x scale rows.
void copyScaled(const std::uint32_t* source, std::ptrdiff_t sourcePitch, int width, int firstRow,
                int endRow, int scale, PixelRows target);

} // namespace PlatformFrames
