#include "platform/frames/paletterows.h"

#include <bit>
#include <cstring>

namespace PlatformFrames {

namespace {

// The conversion that shows every frame: rows of palette indices looked up
// in the colour table. Most of a frame is runs of one index (the background
// is index 0), so runs of 32 and of 8 equal indices are one colour stored
// over and over, which the compiler does in wide moves; other indices are
// looked up two at a time and stored as one word. The indices are read
// eight at a time into a word (the first pixel in its lowest byte), so that
// no store to the row can make the compiler read them again.
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t everyByte = 0x0101010101010101;
constexpr std::int64_t wordPixels = 8;
constexpr std::int64_t blockPixels = 4 * wordPixels;

void convertWord(std::uint32_t* destination, std::uint64_t indices, const PaletteColors& palette) {
  const std::uint64_t first = indices & 0xFF;
  if (indices == first * everyByte) {
    const std::uint32_t color = palette.single[first];
    for (std::int64_t k = 0; k < wordPixels; ++k) {
      destination[k] = color;
    }
    return;
  }
  for (std::int64_t k = 0; k < wordPixels; k += 2) {
    const std::uint64_t pair = palette.low[indices & 0xFF] | palette.high[(indices >> 8) & 0xFF];
    std::memcpy(destination + k, &pair, sizeof pair);
    indices >>= 16;
  }
}

std::uint64_t readWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

} // namespace

std::uint32_t colorFromBlueGreenRed(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}

PaletteColors paletteColors(const std::uint8_t* table, std::size_t entries) {
  PaletteColors palette;
  for (std::size_t i = 0; i < entries && i < paletteEntries; ++i) {
    const std::uint32_t color = colorFromBlueGreenRed(table + 4 * i);
    palette.single[i] = color;
    palette.low[i] = color;
    palette.high[i] = std::uint64_t{color} << 32;
  }
  return palette;
}

void convertIndexedRow(std::uint32_t* destination, const std::uint8_t* source, std::int64_t count,
                       const PaletteColors& palette) {
  std::int64_t i = 0;
  for (; i + blockPixels <= count; i += blockPixels) {
    const std::uint64_t first = readWord(source + i);
    const std::uint64_t second = readWord(source + i + wordPixels);
    const std::uint64_t third = readWord(source + i + 2 * wordPixels);
    const std::uint64_t fourth = readWord(source + i + 3 * wordPixels);
    const std::uint64_t index = first & 0xFF;
    const std::uint64_t run = index * everyByte;
    if (first == run && second == run && third == run && fourth == run) {
      const std::uint32_t color = palette.single[index];
      for (std::int64_t k = 0; k < blockPixels; ++k) {
        destination[i + k] = color;
      }
      continue;
    }
    convertWord(destination + i, first, palette);
    convertWord(destination + i + wordPixels, second, palette);
    convertWord(destination + i + 2 * wordPixels, third, palette);
    convertWord(destination + i + 3 * wordPixels, fourth, palette);
  }
  for (; i + wordPixels <= count; i += wordPixels) {
    convertWord(destination + i, readWord(source + i), palette);
  }
  for (; i < count; ++i) {
    destination[i] = palette.single[source[i]];
  }
}

} // namespace PlatformFrames
