/*
 * Turns the first image of an icon file into 32-bit pixels. The directory entry says where the
 * image lies and its header gives size and depth; the space that palette, colour rows and mask
 * need is then checked against the image's bytes before a pixel is read. The small readers above
 * decodeIcon check no bounds, so they rely on those tests having come first. Colours are converted
 * in a first pass, and a second pass applies the mask only if the first found no alpha.
 */
#include "platform/emulated/icondecoder.h"

#include "platform/platform.h"

#include <cstddef>

namespace Emulated {

namespace {

constexpr std::size_t directorySize = 6;
constexpr std::size_t directoryEntrySize = 16;
constexpr std::uint16_t iconResourceType = 1;
constexpr std::uint32_t uncompressed = 0; // BI_RGB
constexpr int largestSide = 256;
constexpr std::uint32_t opaque = 0xFF000000;

// Little-endian; the caller must know that at + 1 is still inside the bytes.
std::uint32_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

// Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 3 words, so
// 12 bytes.
std::size_t rowBytes(std::size_t width, std::size_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

std::uint32_t colorFromBlueGreenRed(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[1]} << 8 | bytes[0];
}

// The palette index of pixel x in a row of 1, 4 or 8 bits per pixel; the
// leftmost pixel sits in the most significant bits of a byte.
unsigned paletteIndex(const std::uint8_t* row, int x, unsigned bitCount) {
  // For 4 bits per pixel, x = 3 gives bit offset 12: byte 1, shift 8 - 4 - 4 = 0, the low half of
  // the byte.
  const unsigned bitOffset = static_cast<unsigned>(x) * bitCount;
  const unsigned shift = 8 - bitCount - bitOffset % 8;
  return (row[bitOffset / 8] >> shift) & ((1u << bitCount) - 1);
}

} // namespace

IconImage decodeIcon(std::span<const std::uint8_t> bytes) {
  // The size test must stay first: it guards the reads after it and those of the directory entry
  // below.
  if (bytes.size() < directorySize + directoryEntrySize || read16(bytes, 0) != 0 ||
      read16(bytes, 2) != iconResourceType || read16(bytes, 4) == 0) {
    return {};
  }
  const std::size_t imageSize = read32(bytes, directorySize + 8);
  const std::size_t imageOffset = read32(bytes, directorySize + 12);
  // Subtracting after the offset is known to fit cannot wrap, whereas adding offset and size could
  // in a 32-bit size_t. The last test makes sure the header can be read.
  if (imageOffset > bytes.size() || imageSize > bytes.size() - imageOffset ||
      imageSize < Platform::bitmapInfoHeaderSize) {
    return {};
  }
  const std::span<const std::uint8_t> image = bytes.subspan(imageOffset, imageSize);
  const Platform::BitmapInfoHeader header = Platform::readBitmapInfoHeader(image.data());
  const std::size_t headerSize = header.size;
  const std::int32_t width = header.width;
  const unsigned bitCount = header.bitCount;
  const std::uint32_t compression = header.compression;
  const std::uint32_t colorsUsed = header.colorsUsed;
  // A picture 32 rows high says 64 here. A negative height stays at or below zero and is refused
  // below.
  const int height = header.height / 2; // doubled: the colour rows and the mask
  const bool indexed = bitCount == 1 || bitCount == 4 || bitCount == 8;
  if (headerSize < Platform::bitmapInfoHeaderSize || headerSize > image.size() ||
      compression != uncompressed || width <= 0 || width > largestSide || height <= 0 ||
      height > largestSide || !(indexed || bitCount == 24 || bitCount == 32)) {
    return {};
  }

  // A count of zero stands for the full table, such as 16 colours for 4 bits per pixel.
  const std::size_t paletteSize = indexed ? (colorsUsed != 0 ? colorsUsed : 1u << bitCount) : 0;
  if (paletteSize > 256) {
    return {};
  }
  const std::size_t colorStride = rowBytes(static_cast<std::size_t>(width), bitCount);
  const std::size_t maskStride = rowBytes(static_cast<std::size_t>(width), 1);
  const std::size_t colorOffset = headerSize + 4 * paletteSize;
  const std::size_t maskOffset = colorOffset + colorStride * static_cast<std::size_t>(height);
  // A 32 by 32 image of 4 bits with a 40-byte header needs 40 + 64 + 512 + 128 = 744 bytes.
  if (maskOffset + maskStride * static_cast<std::size_t>(height) > image.size()) {
    return {};
  }

  IconImage result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto pixelAt = [&](int x, int y) -> std::uint32_t& {
    return result.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)];
  };
  // Rows are stored bottom-up: picture row y is stored row height - 1 - y.
  const auto storedRow = [&](int y) { return static_cast<std::size_t>(height - 1 - y); };

  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* colors = image.data() + colorOffset + storedRow(y) * colorStride;
    for (int x = 0; x < width; ++x) {
      if (indexed) {
        const unsigned index = paletteIndex(colors, x, bitCount);
        // A short colour table may leave indices without an entry; these become 0 instead of being
        // read from the colour rows behind the table.
        pixelAt(x, y) =
            index < paletteSize
                ? colorFromBlueGreenRed(image.data() + headerSize + 4 * std::size_t{index})
                : 0;
      } else {
        const std::uint8_t* bgr = colors + static_cast<std::size_t>(x) * (bitCount / 8);
        const std::uint32_t alpha = bitCount == 32 ? bgr[3] : 0;
        // One pixel with alpha is enough to make the whole image keep its own alpha and skip the
        // mask.
        anyAlpha = anyAlpha || alpha != 0;
        pixelAt(x, y) = alpha << 24 | colorFromBlueGreenRed(bgr);
      }
    }
  }
  // Alpha is 0 in the whole picture here, so pixels whose mask bit is set stay transparent simply
  // by being left alone.
  if (!anyAlpha) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* mask = image.data() + maskOffset + storedRow(y) * maskStride;
      for (int x = 0; x < width; ++x) {
        if (paletteIndex(mask, x, 1) == 0) {
          pixelAt(x, y) |= opaque;
        }
      }
    }
  }
  return result;
}

} // namespace Emulated
