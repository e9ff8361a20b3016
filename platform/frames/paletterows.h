// Rows of 8-bit palette indices converted to 32-bit colours (0x00RRGGBB):
// the conversion that shows every frame, shared by the canvas's
// StretchDIBits and by the repaint of only the rows that changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace PlatformFrames {

inline constexpr std::size_t paletteEntries = 256;

// The colours of a colour table, also as the low and the high half of a
// pair of pixels, so that two looked-up pixels are stored as one word.
struct PaletteColors {
  std::array<std::uint32_t, paletteEntries> single{};
  std::array<std::uint64_t, paletteEntries> low{};
  std::array<std::uint64_t, paletteEntries> high{};
};

// A colour of a DIB colour table (blue, green, red bytes) as 0x00RRGGBB.
std::uint32_t colorFromBlueGreenRed(const std::uint8_t* bytes);

// The first `entries` (at most 256) quads of a DIB colour table (blue,
// green, red, 0); the other colours are black.
PaletteColors paletteColors(const std::uint8_t* table, std::size_t entries);

// `count` indices from `source` looked up into `destination`.
void convertIndexedRow(std::uint32_t* destination, const std::uint8_t* source, std::int64_t count,
                       const PaletteColors& palette);

} // namespace PlatformFrames
