/*
 * Scales a palette picture by whole-number lookups and packs the copies into an .ico, or blows the
 * picture up into RGBA. The .ico path builds each BMP-form image first and writes the directory
 * afterwards, because a directory entry states the length and offset of its image. The images then
 * follow in the order of their entries, which is what keeps those offsets true.
 */
#include "tools/sheettool/icon.h"

#include "platform/platform.h"

namespace SheetTool {

namespace {

// Lowest byte first: 256 in four bytes gives 00 01 00 00. A count of 0 appends nothing; one above
// 4 would shift a 32-bit value too far.
void appendLittleEndian(std::vector<std::uint8_t>& output, std::uint32_t value, int byteCount) {
  for (int byte = 0; byte < byteCount; ++byte) {
    output.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
  }
}

// Rounds a row up to whole 32-bit units, as BMP rows require: 24 mask bits give 55 / 32 = 1 unit,
// so 4 bytes.
std::uint32_t paddedRow(int bits) {
  return static_cast<std::uint32_t>((bits + 31) / 32 * 4);
}

// One image of an .ico in BMP form, header and mask included.
std::vector<std::uint8_t> bmpImage(const IndexedImage& icon, const Palette& palette) {
  const std::uint32_t colorRow = paddedRow(icon.width * 8);
  const std::uint32_t maskRow = paddedRow(icon.width);
  const std::uint32_t pixelBytes = (colorRow + maskRow) * static_cast<std::uint32_t>(icon.height);

  std::vector<std::uint8_t> output;
  // Left at zero: no compression (BI_RGB), no resolution, every colour used.
  Platform::BitmapInfoHeader header{};
  header.size = Platform::bitmapInfoHeaderSize;
  header.width = icon.width;
  header.height = icon.height * 2; // colours and mask
  header.planes = 1;
  header.bitCount = 8;
  header.sizeImage = pixelBytes;
  const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(&header);
  output.insert(output.end(), headerBytes, headerBytes + sizeof header);
  // The colour table is stored blue first, with a zero byte filling each entry to four.
  for (const Color& color : palette.colors) {
    output.push_back(color.blue);
    output.push_back(color.green);
    output.push_back(color.red);
    output.push_back(0);
  }
  for (int y = icon.height - 1; y >= 0; --y) {
    for (int x = 0; x < icon.width; ++x) {
      output.push_back(icon.at(x, y));
    }
    // Pads the row to colorRow. The widths in icoSizes are multiples of 4, so this adds nothing
    // for them; a width of 18 would need 2 bytes.
    appendLittleEndian(output, 0, static_cast<int>(colorRow) - icon.width);
  }
  for (int y = icon.height - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskRow, 0);
    for (int x = 0; x < icon.width; ++x) {
      if (icon.at(x, y) == 0) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    output.insert(output.end(), row.begin(), row.end());
  }
  return output;
}

} // namespace

IndexedImage resizedPicture(const IndexedImage& picture, int size) {
  IndexedImage result(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Dividing last rounds down and stays inside the picture: from 32 to 48 pixels, x = 4 reads
      // column 128 / 48 = 2.
      result.set(x, y, picture.at(x * picture.width / size, y * picture.height / size));
    }
  }
  return result;
}

std::vector<std::uint8_t> encodeIco(const IndexedImage& icon, const Palette& palette) {
  constexpr std::uint32_t entrySize = 16;
  std::vector<std::vector<std::uint8_t>> images;
  for (const int size : icoSizes) {
    images.push_back(bmpImage(resizedPicture(icon, size), palette));
  }

  std::vector<std::uint8_t> output;
  appendLittleEndian(output, 0, 2); // reserved
  appendLittleEndian(output, 1, 2); // an icon, not a cursor
  appendLittleEndian(output, static_cast<std::uint32_t>(images.size()), 2);
  // The first image starts after the 6-byte header and the entries: 6 + 16 * 5 = 86.
  std::uint32_t offset = 6 + entrySize * static_cast<std::uint32_t>(images.size());
  for (std::size_t entry = 0; entry < images.size(); ++entry) {
    // A width or height of 256 is written as 0, as is a colour count of 256.
    const int size = icoSizes[entry];
    output.push_back(static_cast<std::uint8_t>(size & 0xFF));
    output.push_back(static_cast<std::uint8_t>(size & 0xFF));
    output.push_back(0);              // colours: 256
    output.push_back(0);              // reserved
    appendLittleEndian(output, 1, 2); // planes
    appendLittleEndian(output, 8, 2); // bits per pixel
    const auto imageSize = static_cast<std::uint32_t>(images[entry].size());
    appendLittleEndian(output, imageSize, 4);
    appendLittleEndian(output, offset, 4);
    offset += imageSize;
  }
  for (const std::vector<std::uint8_t>& image : images) {
    output.insert(output.end(), image.begin(), image.end());
  }
  return output;
}

RgbaImage enlargedPicture(const IndexedImage& picture, const Palette& palette, int factor) {
  RgbaImage result(picture.width * factor, picture.height * factor);
  for (int y = 0; y < result.height; ++y) {
    for (int x = 0; x < result.width; ++x) {
      // Dividing by the factor makes each source pixel a square block: with factor 4, x = 4 to 7
      // read column 1.
      std::uint8_t index = picture.at(x / factor, y / factor);
      result.set(x, y, palette.colors[index], index == 0 ? 0 : 255);
    }
  }
  return result;
}

} // namespace SheetTool
