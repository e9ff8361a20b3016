/*
 * Builds a PNG in memory: the signature, then the IHDR, IDAT and IEND chunks in the order the
 * format demands. encodePng lays the pixels out as scanlines, zlibStream packs them, and
 * appendChunk frames each piece with its length and checksum.
 */
#include "tools/sheettool/png.h"

#include "tools/common/crc32.h"

#include <array>
#include <string_view>

namespace SheetTool {

namespace {

// PNG stores its integers highest byte first: 13 becomes 00 00 00 0D.
void appendBigEndian(std::vector<std::uint8_t>& output, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    output.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The length counts the data alone, while the checksum covers type and data, so typeStart is taken
// after the length is written. type must be four characters. An offset is kept because the inserts
// may reallocate output.
void appendChunk(std::vector<std::uint8_t>& output, std::string_view type,
                 std::span<const std::uint8_t> data) {
  appendBigEndian(output, static_cast<std::uint32_t>(data.size()));
  std::size_t typeStart = output.size();
  output.insert(output.end(), type.begin(), type.end());
  output.insert(output.end(), data.begin(), data.end());
  // The checksum is computed before appendBigEndian grows output, while the span still points at
  // valid memory.
  appendBigEndian(output, ToolSupport::crc32(std::span(output).subspan(typeStart)));
}

} // namespace

std::vector<std::uint8_t> encodePng(const RgbaImage& image, PngChannels channels,
                                    DeflateMode mode) {
  constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> output(signature.begin(), signature.end());

  std::vector<std::uint8_t> header;
  appendBigEndian(header, static_cast<std::uint32_t>(image.width));
  appendBigEndian(header, static_cast<std::uint32_t>(image.height));
  header.push_back(8);                                     // bits per channel
  // Colour type 6 is RGB with alpha, 2 is RGB alone.
  header.push_back(channels == PngChannels::rgba ? 6 : 2); // colour type
  header.push_back(0);                                     // deflate
  header.push_back(0);                                     // adaptive filtering
  header.push_back(0);                                     // not interlaced
  appendChunk(output, "IHDR", header);

  std::size_t bytesPerPixel = channels == PngChannels::rgba ? 4 : 3;
  std::vector<std::uint8_t> scanlines;
  // One filter byte per row plus the pixels: 32 x 32 in RGBA takes 32 * (1 + 128) = 4128 bytes.
  scanlines.reserve(static_cast<std::size_t>(image.height) *
                    (1 + static_cast<std::size_t>(image.width) * bytesPerPixel));
  for (int y = 0; y < image.height; ++y) {
    scanlines.push_back(0); // filter type None
    for (int x = 0; x < image.width; ++x) {
      // The source holds four bytes a pixel whatever the output; for RGB the copy stops after
      // three and leaves out alpha.
      std::size_t offset = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                            static_cast<std::size_t>(x)) *
                           4;
      scanlines.insert(scanlines.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       image.bytes.begin() + static_cast<std::ptrdiff_t>(offset + bytesPerPixel));
    }
  }
  appendChunk(output, "IDAT", zlibStream(scanlines, mode));
  appendChunk(output, "IEND", {});
  return output;
}

} // namespace SheetTool
