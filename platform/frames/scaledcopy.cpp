#include "platform/frames/scaledcopy.h"

#include "platform/frames/framescale.h"

#include <array>
#include <cstring>
#include <utility>

namespace PlatformFrames {

namespace {

// One row widened, each pixel `Scale` times. A scale known at compile time
// lets the compiler write whole vectors: several times faster than a loop
// of unknown length per pixel.
template <int Scale>
void widenRow(const std::uint32_t* from, int width, std::uint32_t* to) {
  for (int x = 0; x < width; ++x) {
    for (int copy = 0; copy < Scale; ++copy) {
      to[x * Scale + copy] = from[x];
    }
  }
}

void widenRowAtAnyScale(const std::uint32_t* from, int width, int scale, std::uint32_t* to) {
  for (int x = 0; x < width; ++x) {
    for (int copy = 0; copy < scale; ++copy) {
      to[x * scale + copy] = from[x];
    }
  }
}

using RowWidener = void (*)(const std::uint32_t*, int, std::uint32_t*);

template <std::size_t... scales>
constexpr std::array<RowWidener, sizeof...(scales)> makeWideners(std::index_sequence<scales...>) {
  return {&widenRow<static_cast<int>(scales) + 1>...};
}

// Every scale the command line allows.
constexpr std::array<RowWidener, largestScale> wideners =
    makeWideners(std::make_index_sequence<largestScale>{});

} // namespace

void copyScaled(const std::uint32_t* source, std::ptrdiff_t sourcePitch, int width, int firstRow,
                int endRow, int scale, PixelRows target) {
  if (scale < 1 || width <= 0) {
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * scale * sizeof(std::uint32_t);
  const bool known = static_cast<std::size_t>(scale) <= wideners.size();
  for (int row = firstRow; row < endRow; ++row) {
    const std::uint32_t* from = source + row * sourcePitch;
    std::uint32_t* first = target.pixels + static_cast<std::ptrdiff_t>(row) * scale * target.pitch;
    if (known) {
      wideners[static_cast<std::size_t>(scale) - 1](from, width, first);
    } else {
      widenRowAtAnyScale(from, width, scale, first);
    }
    // The rows below it are copies of the widened one.
    for (int copy = 1; copy < scale; ++copy) {
      std::memcpy(first + copy * target.pitch, first, rowBytes);
    }
  }
}

} // namespace PlatformFrames
