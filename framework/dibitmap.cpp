#include "framework/dibitmap.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace Morvane {
namespace {

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t trueColourFillerSize = 4;
constexpr std::size_t fileReadChunk = 64 * 1024;
// The row loops of the software blits work on blocks of this many bytes,
// copied in and out of local arrays: the compiler keeps such a block in one
// vector register. On the rows themselves it must assume that they may
// alias, and a restrict qualifier is lost once the loop is inlined, so it
// would go byte by byte. Rows shorter than a block go by 64-bit words.
constexpr std::size_t blockSize = 16;
constexpr std::size_t wordSize = sizeof(std::uint64_t);

bool isPaletted(int bitCount) {
  return bitCount <= 8;
}

std::size_t colourTableSize(int bitCount) {
  return isPaletted(bitCount) ? std::size_t{4} << bitCount : 0;
}

// What lies between the header and the pixel rows in a block made here.
std::size_t tableOrFillerSize(int bitCount) {
  return isPaletted(bitCount) ? colourTableSize(bitCount) : trueColourFillerSize;
}

unsigned colourUsage(int bitCount) {
  return isPaletted(bitCount) ? Platform::colorsFromTable : Platform::colorsFromPalette;
}

struct Geometry {
  int stride;
  int imageSize;
};

// The row length and pixel byte count of an image the surface can hold:
// positive sizes, a depth it can address, and pixel data an int can count.
std::optional<Geometry> geometryOf(std::int64_t width, std::int64_t height, int bitCount) {
  const bool supportedDepth =
      bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
  if (width <= 0 || height <= 0 || !supportedDepth) {
    return std::nullopt;
  }
  const std::int64_t stride = (width * bitCount + 31) / 32 * 4;
  // Compared by division: the product of a wide row and a tall image would
  // overflow even 64 bits.
  if (stride > std::numeric_limits<int>::max() / height) {
    return std::nullopt;
  }
  return Geometry{static_cast<int>(stride), static_cast<int>(stride * height)};
}

void writeDefaultColourTable(std::uint8_t* table, int bitCount) {
  const int entries = 1 << bitCount;
  const int maximum = entries - 1;
  for (int i = 0; i < entries; ++i) {
    int red = maximum * ((i >> 5) & 7) / 7;
    int green = maximum * ((i >> 2) & 7) / 7;
    int blue = maximum * (i & 3) / 3;
    if (i < 4 || i >= entries - 4) {
      red = green = blue = i;
    }
    table[4 * i] = static_cast<std::uint8_t>(blue);
    table[4 * i + 1] = static_cast<std::uint8_t>(green);
    table[4 * i + 2] = static_cast<std::uint8_t>(red);
    table[4 * i + 3] = 0;
  }
}

std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void writeLittleEndian32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

struct BlockLayout {
  std::size_t headerOffset;
  std::size_t pixelOffset;
  Geometry geometry;
};

// Where header and pixels lie in a block, or nothing when the block is not
// an image the surface can use or is shorter than its headers declare: the
// header, the full colour table of a paletted image and every pixel row must
// lie inside it.
std::optional<BlockLayout> inspectBlock(std::span<const std::uint8_t> block, bool hasFileHeader) {
  const std::size_t headerOffset = hasFileHeader ? fileHeaderSize : 0;
  if (block.size() < headerOffset + Platform::bitmapInfoHeaderSize) {
    return std::nullopt;
  }
  if (hasFileHeader && (block[0] != 'B' || block[1] != 'M')) {
    return std::nullopt;
  }
  const Platform::BitmapInfoHeader header =
      Platform::readBitmapInfoHeader(block.data() + headerOffset);
  if (header.size != Platform::bitmapInfoHeaderSize || header.compression != 0) {
    return std::nullopt;
  }
  const std::optional<Geometry> geometry = geometryOf(header.width, header.height, header.bitCount);
  if (!geometry) {
    return std::nullopt;
  }
  std::uint64_t pixelOffset = 0;
  if (hasFileHeader) {
    pixelOffset = readLittleEndian32(block.data() + 10);
    if (pixelOffset <
        headerOffset + Platform::bitmapInfoHeaderSize + colourTableSize(header.bitCount)) {
      return std::nullopt;
    }
  } else {
    pixelOffset = Platform::bitmapInfoHeaderSize + tableOrFillerSize(header.bitCount);
  }
  if (pixelOffset + static_cast<std::uint64_t>(geometry->imageSize) > block.size()) {
    return std::nullopt;
  }
  return BlockLayout{headerOffset, static_cast<std::size_t>(pixelOffset), *geometry};
}

void replaceHandle(Platform::BitmapHandle& handle, Platform::BitmapHandle replacement) {
  if (handle != nullptr) {
    Platform::deleteBitmap(handle);
  }
  handle = replacement;
}

// Gives the surface a block of `size` uninitialised bytes.
void allocateBlock(DIBitmap& surface, std::size_t size) {
  surface.release();
  surface.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  surface.bufferSize = size;
}

// GDI's source y for a bottom-up DIB: rows counted from the bottom.
int bottomUpY(int sourceHeight, int ySrc, int rectangleHeight) {
  const std::int64_t y = std::int64_t{sourceHeight} - ySrc - rectangleHeight;
  return static_cast<int>(std::clamp<std::int64_t>(y, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// A surface seen as rows of bytes, y counted from the top. The width is in
// bytes that are really in each row, so a destination or mask of another
// depth, taken as 8-bit, is never addressed beyond its rows.
struct BytePlane {
  std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  std::uint8_t* row(std::int64_t y) const { return top - y * stride; }
};

BytePlane bytePlaneOf(const DIBitmap& surface) {
  const Platform::BitmapInfoHeader header = surface.readHeader();
  if (surface.empty() || header.height <= 0) {
    return {};
  }
  return BytePlane{surface.pixels + std::ptrdiff_t{header.height - 1} * surface.stride,
                   surface.stride, std::min<std::int64_t>(header.width, surface.stride),
                   header.height};
}

// A blit rectangle in 64 bits, so that no caller's coordinates overflow.
struct BlitArea {
  std::int64_t xDest;
  std::int64_t yDest;
  std::int64_t width;
  std::int64_t height;
  std::int64_t xSrc;
  std::int64_t ySrc;
};

// The destination clipping of every software blit, in its six steps.
// False when nothing is left to draw.
bool clipToDestination(BlitArea& area, const BytePlane& destination) {
  if (area.xDest > destination.width || area.yDest > destination.height) {
    return false;
  }
  area.width = std::min(area.width, area.width + area.xDest);
  area.height = std::min(area.height, area.height + area.yDest);
  area.xSrc += std::max<std::int64_t>(0, -area.xDest);
  area.ySrc += std::max<std::int64_t>(0, -area.yDest);
  area.xDest = std::max<std::int64_t>(0, area.xDest);
  area.yDest = std::max<std::int64_t>(0, area.yDest);
  area.width = std::min(area.width, destination.width - area.xDest);
  area.height = std::min(area.height, destination.height - area.yDest);
  return area.width > 0 && area.height > 0;
}

// Shrinks the rectangle to the part whose source pixels exist; the pixels
// drawn keep their places. False when nothing is left to draw.
bool clipToSource(BlitArea& area, const BytePlane& source) {
  if (area.xSrc < 0) {
    area.xDest -= area.xSrc;
    area.width += area.xSrc;
    area.xSrc = 0;
  }
  if (area.ySrc < 0) {
    area.yDest -= area.ySrc;
    area.height += area.ySrc;
    area.ySrc = 0;
  }
  area.width = std::min(area.width, source.width - area.xSrc);
  area.height = std::min(area.height, source.height - area.ySrc);
  return area.width > 0 && area.height > 0;
}

enum class Combination { copy, andWith, orWith };

std::optional<Combination> combinationOf(std::uint32_t rop) {
  switch (rop) {
  case RasterOperation::sourceCopy:
    return Combination::copy;
  case RasterOperation::sourceAnd:
    return Combination::andWith;
  case RasterOperation::sourcePaint:
    return Combination::orWith;
  default:
    return std::nullopt;
  }
}

std::optional<std::uint8_t> fillValueOf(std::uint32_t rop) {
  switch (rop) {
  case RasterOperation::blackness:
    return 0;
  case RasterOperation::whiteness:
    return 1;
  default:
    return std::nullopt;
  }
}

bool overlap(const std::uint8_t* first, const std::uint8_t* second, std::size_t count) {
  const auto before = std::less<const std::uint8_t*>{};
  return before(first, second + count) && before(second, first + count);
}

// Whether the memory of two rectangles of `width` x `height` bytes, at
// (x, y) in two planes, can share a byte: then their rows are handled one
// by one, each as its own overlap decides.
bool rectanglesMayOverlap(const BytePlane& first, std::int64_t firstX, std::int64_t firstY,
                          const BytePlane& second, std::int64_t secondX, std::int64_t secondY,
                          std::int64_t width, std::int64_t height) {
  // Rows go bottom-up: the last row lies lowest in memory.
  const std::uint8_t* firstLow = first.row(firstY + height - 1) + firstX;
  const std::uint8_t* firstHigh = first.row(firstY) + firstX + width;
  const std::uint8_t* secondLow = second.row(secondY + height - 1) + secondX;
  const std::uint8_t* secondHigh = second.row(secondY) + secondX + width;
  const auto before = std::less<const std::uint8_t*>{};
  return before(firstLow, secondHigh) && before(secondLow, firstHigh);
}

// Combines a row of `count` bytes in pieces: blocks, and a last piece that
// ends with the row. The software blits combine bitwise and idempotently
// (doing it twice gives what doing it once gives), so that last piece may
// overlap the one before: 20 bytes are a block at 0 and a block at 4, 10
// bytes a word at 0 and a word at 2. The last piece is read before anything
// is written, so that no read waits for a store that overlaps it only in
// part, and its bytes in the overlap are the ones written before it.
// `combined(offset, size)` gives the combined bytes of a piece, read from
// the rows as they are; the size comes as a std::integral_constant.
template <typename Combined>
void combinePieces(std::uint8_t* destination, std::size_t count, Combined combined) {
  const auto store = [destination](std::size_t offset, const auto& bytes) {
    std::memcpy(destination + offset, bytes.data(), bytes.size());
  };
  const auto inPieces = [&](auto size) {
    constexpr std::size_t length = decltype(size)::value;
    if (count % length == 0) {
      for (std::size_t j = 0; j < count; j += length) {
        store(j, combined(j, size));
      }
      return;
    }
    const auto last = combined(count - length, size);
    for (std::size_t j = 0; j + length <= count; j += length) {
      store(j, combined(j, size));
    }
    store(count - length, last);
  };
  if (count >= blockSize) {
    inPieces(std::integral_constant<std::size_t, blockSize>{});
  } else if (count >= wordSize) {
    inPieces(std::integral_constant<std::size_t, wordSize>{});
  } else if (count >= wordSize / 2) {
    inPieces(std::integral_constant<std::size_t, wordSize / 2>{});
  } else {
    inPieces(std::integral_constant<std::size_t, 1>{});
  }
}

// destination = combine(destination, source), byte by byte, on rows that do
// not overlap.
template <typename Combine>
void combineDisjointBytes(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                          Combine combine) {
  combinePieces(destination, count, [&](std::size_t offset, auto size) {
    std::array<std::uint8_t, decltype(size)::value> target;
    std::array<std::uint8_t, decltype(size)::value> given;
    std::memcpy(target.data(), destination + offset, target.size());
    std::memcpy(given.data(), source + offset, given.size());
    for (std::size_t k = 0; k < target.size(); ++k) {
      target[k] = combine(target[k], given[k]);
    }
    return target;
  });
}

void combineDisjointRow(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                        Combination combination) {
  switch (combination) {
  case Combination::copy:
    std::memcpy(destination, source, count);
    break;
  case Combination::andWith:
    combineDisjointBytes(destination, source, count, [](auto target, auto given) {
      return static_cast<decltype(target)>(target & given);
    });
    break;
  case Combination::orWith:
    combineDisjointBytes(destination, source, count, [](auto target, auto given) {
      return static_cast<decltype(target)>(target | given);
    });
    break;
  }
}

// Rows of one surface that overlap: left to right, byte by byte, so a blit
// onto its own pixels gives what that loop order gives.
void combineOverlappingRow(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                           Combination combination) {
  switch (combination) {
  case Combination::copy:
    for (std::size_t j = 0; j < count; ++j) {
      destination[j] = source[j];
    }
    break;
  case Combination::andWith:
    for (std::size_t j = 0; j < count; ++j) {
      destination[j] &= source[j];
    }
    break;
  case Combination::orWith:
    for (std::size_t j = 0; j < count; ++j) {
      destination[j] |= source[j];
    }
    break;
  }
}

void combineRow(std::uint8_t* destination, const std::uint8_t* source, std::size_t count,
                Combination combination) {
  if (overlap(destination, source, count)) {
    combineOverlappingRow(destination, source, count, combination);
  } else {
    combineDisjointRow(destination, source, count, combination);
  }
}

// destination = (destination AND mask) OR source on rows that do not overlap.
void maskDisjointRow(std::uint8_t* destination, const std::uint8_t* mask,
                     const std::uint8_t* source, std::size_t count) {
  combinePieces(destination, count, [&](std::size_t offset, auto size) {
    std::array<std::uint8_t, decltype(size)::value> target;
    std::array<std::uint8_t, decltype(size)::value> keep;
    std::array<std::uint8_t, decltype(size)::value> given;
    std::memcpy(target.data(), destination + offset, target.size());
    std::memcpy(keep.data(), mask + offset, keep.size());
    std::memcpy(given.data(), source + offset, given.size());
    for (std::size_t k = 0; k < target.size(); ++k) {
      target[k] = static_cast<std::uint8_t>((target[k] & keep[k]) | given[k]);
    }
    return target;
  });
}

// destination = source where source is not index 0, on rows that do not
// overlap: the masked blit with the mask a graphic layer makes, without
// reading that mask.
void keyDisjointRow(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
  combineDisjointBytes(destination, source, count, [](auto target, auto given) {
    const auto keep = static_cast<decltype(target)>(given == 0 ? 0xFF : 0);
    return static_cast<decltype(target)>((target & keep) | given);
  });
}

void keyOverlappingRow(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    if (source[j] != 0) {
      destination[j] = source[j];
    }
  }
}

void maskOverlappingRow(std::uint8_t* destination, const std::uint8_t* mask,
                        const std::uint8_t* source, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    destination[j] = static_cast<std::uint8_t>((destination[j] & mask[j]) | source[j]);
  }
}

// Every source byte repeated `factor` times.
void expandRow(std::uint8_t* expanded, const std::uint8_t* source, std::size_t count,
               std::size_t factor) {
  if (factor == 1) {
    std::memcpy(expanded, source, count);
  } else if (factor == 2) {
    std::size_t j = 0;
    for (; j + blockSize <= count; j += blockSize) {
      std::uint8_t given[blockSize];
      std::uint8_t doubled[2 * blockSize];
      std::memcpy(given, source + j, blockSize);
      for (std::size_t k = 0; k < blockSize; ++k) {
        doubled[2 * k] = given[k];
        doubled[2 * k + 1] = given[k];
      }
      std::memcpy(expanded + 2 * j, doubled, 2 * blockSize);
    }
    for (; j < count; ++j) {
      expanded[2 * j] = source[j];
      expanded[2 * j + 1] = source[j];
    }
  } else {
    for (std::size_t j = 0; j < count; ++j) {
      std::memset(expanded + j * factor, source[j], factor);
    }
  }
}

struct PixelSite {
  std::uint8_t* bytes = nullptr;
  int bitCount = 0;
};

// The first byte of pixel (x, y) on a depth addressed by whole bytes; no
// site outside the surface.
PixelSite pixelSite(const DIBitmap& surface, int x, int y) {
  const Platform::BitmapInfoHeader header = surface.readHeader();
  const int bitCount = header.bitCount;
  if (surface.empty() || (bitCount != 8 && bitCount != 24 && bitCount != 32) || x < 0 || y < 0 ||
      x >= header.width || y >= header.height) {
    return {};
  }
  const std::ptrdiff_t row = std::ptrdiff_t{header.height - 1 - y} * surface.stride;
  return PixelSite{surface.pixels + row + std::ptrdiff_t{x} * (bitCount / 8), bitCount};
}

} // namespace

DIBitmap::~DIBitmap() {
  release();
}

void DIBitmap::create(int width, int height, int bitCount) {
  release();
  const std::optional<Geometry> geometry = geometryOf(width, height, bitCount);
  if (!geometry) {
    return;
  }
  const std::size_t pixelOffset = Platform::bitmapInfoHeaderSize + tableOrFillerSize(bitCount);
  allocateBlock(*this, pixelOffset + static_cast<std::size_t>(geometry->imageSize));
  header = info = buffer.get();
  pixels = buffer.get() + pixelOffset;
  stride = geometry->stride;
  imageSize = geometry->imageSize;

  Platform::BitmapInfoHeader fields{};
  fields.size = Platform::bitmapInfoHeaderSize;
  fields.width = width;
  fields.height = height;
  fields.planes = 1;
  fields.bitCount = static_cast<std::uint16_t>(bitCount);
  fields.sizeImage = static_cast<std::uint32_t>(imageSize);
  std::memcpy(header, &fields, Platform::bitmapInfoHeaderSize);
  // Cleared, so that a surface nothing is drawn into (the sprite image when
  // the sheet is missing) stays blank instead of showing stale memory.
  std::memset(pixels, 0, static_cast<std::size_t>(imageSize));
  if (isPaletted(bitCount)) {
    writeDefaultColourTable(info + Platform::bitmapInfoHeaderSize, bitCount);
  } else {
    std::memset(info + Platform::bitmapInfoHeaderSize, 0, trueColourFillerSize);
  }
  forgetRows();
  replaceHandle(handle, Platform::createDeviceBitmap(nullptr, header));
}

void DIBitmap::copyFrom(const DIBitmap* source) {
  if (source == nullptr || source == this) {
    return;
  }
  if (source->empty()) {
    release();
    return;
  }
  const int sourceBitCount = source->bitCount();
  create(source->width(), source->height(), sourceBitCount);
  if (empty()) {
    return;
  }
  std::memcpy(header, source->header, Platform::bitmapInfoHeaderSize);
  std::memcpy(info + Platform::bitmapInfoHeaderSize, source->info + Platform::bitmapInfoHeaderSize,
              colourTableSize(sourceBitCount));
  std::memcpy(pixels, source->pixels, static_cast<std::size_t>(source->imageSize));
}

void DIBitmap::copyPalette(const DIBitmap* source) {
  if (source == nullptr || source == this || empty() || source->empty() ||
      source->bitCount() != bitCount()) {
    return;
  }
  std::memcpy(info + Platform::bitmapInfoHeaderSize, source->info + Platform::bitmapInfoHeaderSize,
              colourTableSize(bitCount()));
  // The same indices, other colours: every pixel looks different.
  for (std::uint16_t& state : rowStates) {
    state |= rowWrittenBit;
  }
  std::fill(writtenLefts.begin(), writtenLefts.end(), 0);
  std::fill(writtenRights.begin(), writtenRights.end(), toRowEnd);
}

void DIBitmap::release() {
  replaceHandle(handle, nullptr);
  buffer.reset();
  bufferSize = 0;
  header = info = pixels = nullptr;
  stride = imageSize = 0;
  rowStates.clear();
  drawnLefts.clear();
  drawnRights.clear();
  writtenLefts.clear();
  writtenRights.clear();
}

void DIBitmap::drawToDC(Platform::DeviceContextHandle dc, int xDest, int yDest, int width,
                        int height, int xSrc, int ySrc, std::uint32_t rop) const {
  if (empty()) {
    return;
  }
  const Platform::BitmapInfoHeader fields = readHeader();
  Platform::stretchDeviceIndependentBits(dc, xDest, yDest, width, height, xSrc,
                                         bottomUpY(fields.height, ySrc, height), width, height,
                                         pixels, info, colourUsage(fields.bitCount), rop);
}

void DIBitmap::blit(DIBitmap* dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                    std::uint32_t rop) {
  if (bitCount() != 8) {
    return;
  }
  if (const std::optional<std::uint8_t> fillValue = fillValueOf(rop)) {
    fill(dest, xDest, yDest, width, height, *fillValue);
    return;
  }
  const std::optional<Combination> combination = combinationOf(rop);
  if (!combination || dest == nullptr) {
    return;
  }
  BlitArea area{xDest, yDest, width, height, xSrc, ySrc};
  const BytePlane source = bytePlaneOf(*this);
  const BytePlane target = bytePlaneOf(*dest);
  if (!clipToDestination(area, target) || !clipToSource(area, source)) {
    return;
  }
  dest->noteAreaWritten(area.yDest, area.height, area.xDest, area.xDest + area.width);
  const auto count = static_cast<std::size_t>(area.width);
  if (rectanglesMayOverlap(target, area.xDest, area.yDest, source, area.xSrc, area.ySrc, area.width,
                           area.height)) {
    for (std::int64_t i = 0; i < area.height; ++i) {
      combineRow(target.row(area.yDest + i) + area.xDest, source.row(area.ySrc + i) + area.xSrc,
                 count, *combination);
    }
    return;
  }
  for (std::int64_t i = 0; i < area.height; ++i) {
    combineDisjointRow(target.row(area.yDest + i) + area.xDest,
                       source.row(area.ySrc + i) + area.xSrc, count, *combination);
  }
}

void DIBitmap::drawMaskedToDC(Platform::DeviceContextHandle dc, int xDest, int yDest, int width,
                              int height, int xSrc, int ySrc, const DIBitmap* mask) const {
  if (empty() || mask == nullptr || mask->empty()) {
    return;
  }
  const Platform::BitmapInfoHeader maskFields = mask->readHeader();
  Platform::stretchDeviceIndependentBits(dc, xDest, yDest, width, height, xSrc,
                                         bottomUpY(maskFields.height, ySrc, height), width, height,
                                         mask->pixels, mask->info, colourUsage(maskFields.bitCount),
                                         RasterOperation::sourceAnd);
  const Platform::BitmapInfoHeader fields = readHeader();
  Platform::stretchDeviceIndependentBits(
      dc, xDest, yDest, width, height, xSrc, bottomUpY(fields.height, ySrc, height), width, height,
      pixels, info, colourUsage(fields.bitCount), RasterOperation::sourcePaint);
}

void DIBitmap::blitMasked(DIBitmap* dest, int xDest, int yDest, int width, int height, int xSrc,
                          int ySrc, const DIBitmap* mask) const {
  if (bitCount() != 8 || dest == nullptr || mask == nullptr) {
    return;
  }
  BlitArea area{xDest, yDest, width, height, xSrc, ySrc};
  const BytePlane target = bytePlaneOf(*dest);
  const BytePlane source = bytePlaneOf(*this);
  const BytePlane maskPlane = bytePlaneOf(*mask);
  if (!clipToDestination(area, target) || !clipToSource(area, source) ||
      !clipToSource(area, maskPlane)) {
    return;
  }
  dest->noteAreaWritten(area.yDest, area.height, area.xDest, area.xDest + area.width);
  const auto count = static_cast<std::size_t>(area.width);
  const bool mayOverlap = rectanglesMayOverlap(target, area.xDest, area.yDest, source, area.xSrc,
                                               area.ySrc, area.width, area.height) ||
                          rectanglesMayOverlap(target, area.xDest, area.yDest, maskPlane, area.xSrc,
                                               area.ySrc, area.width, area.height);
  for (std::int64_t i = 0; i < area.height; ++i) {
    std::uint8_t* destinationRow = target.row(area.yDest + i) + area.xDest;
    const std::uint8_t* maskRow = maskPlane.row(area.ySrc + i) + area.xSrc;
    const std::uint8_t* sourceRow = source.row(area.ySrc + i) + area.xSrc;
    if (mayOverlap &&
        (overlap(destinationRow, maskRow, count) || overlap(destinationRow, sourceRow, count))) {
      maskOverlappingRow(destinationRow, maskRow, sourceRow, count);
    } else {
      maskDisjointRow(destinationRow, maskRow, sourceRow, count);
    }
  }
}

void DIBitmap::blitTransparent(DIBitmap* dest, int xDest, int yDest, int width, int height,
                               int xSrc, int ySrc) const {
  if (bitCount() != 8 || dest == nullptr) {
    return;
  }
  BlitArea area{xDest, yDest, width, height, xSrc, ySrc};
  const BytePlane target = bytePlaneOf(*dest);
  const BytePlane source = bytePlaneOf(*this);
  if (!clipToDestination(area, target) || !clipToSource(area, source)) {
    return;
  }
  dest->noteAreaWritten(area.yDest, area.height, area.xDest, area.xDest + area.width);
  const auto count = static_cast<std::size_t>(area.width);
  const bool mayOverlap = rectanglesMayOverlap(target, area.xDest, area.yDest, source, area.xSrc,
                                               area.ySrc, area.width, area.height);
  for (std::int64_t i = 0; i < area.height; ++i) {
    std::uint8_t* destinationRow = target.row(area.yDest + i) + area.xDest;
    const std::uint8_t* sourceRow = source.row(area.ySrc + i) + area.xSrc;
    if (mayOverlap && overlap(destinationRow, sourceRow, count)) {
      keyOverlappingRow(destinationRow, sourceRow, count);
    } else {
      keyDisjointRow(destinationRow, sourceRow, count);
    }
  }
}

void DIBitmap::stretchToDC(Platform::DeviceContextHandle dc, int xDest, int yDest, int destWidth,
                           int destHeight, int xSrc, int ySrc, int srcWidth, int srcHeight,
                           std::uint32_t rop) const {
  if (empty()) {
    return;
  }
  const Platform::BitmapInfoHeader fields = readHeader();
  Platform::stretchDeviceIndependentBits(
      dc, xDest, yDest, destWidth, destHeight, xSrc, bottomUpY(fields.height, ySrc, srcHeight),
      srcWidth, srcHeight, pixels, info, colourUsage(fields.bitCount), rop);
}

void DIBitmap::stretchBlit(DIBitmap* dest, int xDest, int yDest, int destWidth, int destHeight,
                           int xSrc, int ySrc, int srcWidth, int srcHeight, std::uint32_t rop) {
  if (bitCount() != 8) {
    return;
  }
  if (const std::optional<std::uint8_t> fillValue = fillValueOf(rop)) {
    fill(dest, xDest, yDest, destWidth, destHeight, *fillValue);
    return;
  }
  const std::optional<Combination> combination = combinationOf(rop);
  if (!combination || dest == nullptr || srcWidth <= 0 || srcHeight <= 0) {
    return;
  }
  BlitArea area{xDest, yDest, destWidth, destHeight, xSrc, ySrc};
  const BytePlane source = bytePlaneOf(*this);
  const BytePlane target = bytePlaneOf(*dest);
  if (!clipToDestination(area, target)) {
    return;
  }
  const std::int64_t xFactor = area.width / srcWidth;
  const std::int64_t yFactor = area.height / srcHeight;
  // Source pixels outside this surface are skipped; the blocks of the others
  // keep their places.
  const std::int64_t firstColumn = std::max<std::int64_t>(0, -area.xSrc);
  const std::int64_t endColumn = std::min<std::int64_t>(srcWidth, source.width - area.xSrc);
  const std::int64_t firstRow = std::max<std::int64_t>(0, -area.ySrc);
  const std::int64_t endRow = std::min<std::int64_t>(srcHeight, source.height - area.ySrc);
  if (xFactor == 0 || yFactor == 0 || firstColumn >= endColumn || firstRow >= endRow) {
    return;
  }
  dest->noteRowsWritten(static_cast<int>(area.yDest + yFactor * firstRow),
                        static_cast<int>(yFactor * (endRow - firstRow)));
  const auto columns = static_cast<std::size_t>(endColumn - firstColumn);
  const auto rowLength = columns * static_cast<std::size_t>(xFactor);
  // Onto itself, each source row is read whole before its blocks are written.
  const bool expand = xFactor > 1 || dest == this;
  std::vector<std::uint8_t> expanded(expand ? rowLength : 0);
  for (std::int64_t i = firstRow; i < endRow; ++i) {
    const std::uint8_t* sourceRow = source.row(area.ySrc + i) + area.xSrc + firstColumn;
    if (expand) {
      expandRow(expanded.data(), sourceRow, columns, static_cast<std::size_t>(xFactor));
      sourceRow = expanded.data();
    }
    for (std::int64_t l = 0; l < yFactor; ++l) {
      combineRow(target.row(area.yDest + yFactor * i + l) + area.xDest + xFactor * firstColumn,
                 sourceRow, rowLength, *combination);
    }
  }
}

void DIBitmap::createHandle(Platform::DeviceContextHandle dc) {
  if (empty()) {
    return;
  }
  replaceHandle(handle, Platform::createDeviceBitmap(dc, header));
}

void DIBitmap::loadFile(const char* path) {
  if (path == nullptr) {
    return;
  }
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(path, failure);
  if (!std::filesystem::exists(status)) {
    return;
  }
  // A FIFO would block the open until a writer comes and a device such as
  // /dev/zero never ends: only a regular file, or a link to one, is read;
  // anything else holds no image.
  if (!std::filesystem::is_regular_file(status)) {
    release();
    return;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return;
  }
  // Read to the end rather than trusting a seek: the file may change while
  // it is read.
  std::vector<std::uint8_t> contents;
  std::size_t length = 0;
  for (;;) {
    contents.resize(length + fileReadChunk);
    const std::size_t got = std::fread(contents.data() + length, 1, fileReadChunk, file);
    length += got;
    if (got < fileReadChunk) {
      break;
    }
  }
  std::fclose(file);
  allocateBlock(*this, length);
  std::memcpy(buffer.get(), contents.data(), length);
  attachBuffer(true);
}

void DIBitmap::saveFile(const char* path) const {
  if (empty() || path == nullptr) {
    return;
  }
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return;
  }
  const int depth = bitCount();
  const std::size_t between = tableOrFillerSize(depth);
  const auto pixelOffset =
      static_cast<std::uint32_t>(fileHeaderSize + Platform::bitmapInfoHeaderSize + between);
  std::uint8_t fileHeader[fileHeaderSize] = {'B', 'M'};
  writeLittleEndian32(fileHeader + 2, pixelOffset + static_cast<std::uint32_t>(imageSize));
  writeLittleEndian32(fileHeader + 10, pixelOffset);
  std::fwrite(fileHeader, 1, fileHeaderSize, file);
  std::fwrite(header, 1, Platform::bitmapInfoHeaderSize, file);
  if (isPaletted(depth)) {
    std::fwrite(info + Platform::bitmapInfoHeaderSize, 1, between, file);
  } else {
    const std::uint8_t filler[trueColourFillerSize] = {};
    std::fwrite(filler, 1, between, file);
  }
  std::fwrite(pixels, 1, static_cast<std::size_t>(imageSize), file);
  std::fclose(file);
}

void DIBitmap::loadResource(Platform::InstanceHandle instance, const char* name) {
  release();
  if (name == nullptr) {
    return;
  }
  const std::span<const std::uint8_t> bytes =
      Platform::findResource(instance, name, Platform::ResourceType::bitmap);
  if (bytes.empty()) {
    return;
  }
  allocateBlock(*this, bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  attachBuffer(false);
}

void DIBitmap::setPixel(int x, int y, int index) {
  const PixelSite site = pixelSite(*this, x, y);
  if (site.bitCount == 8) {
    site.bytes[0] = static_cast<std::uint8_t>(index);
    noteRowsWritten(y, 1);
  }
}

void DIBitmap::setPixelChannels(int x, int y, int first, int second, int third) {
  const PixelSite site = pixelSite(*this, x, y);
  if (site.bitCount == 32) {
    site.bytes[0] = static_cast<std::uint8_t>(first);
    site.bytes[1] = static_cast<std::uint8_t>(second);
    site.bytes[2] = static_cast<std::uint8_t>(third);
    site.bytes[3] = 0;
  } else if (site.bitCount == 24) {
    site.bytes[0] = static_cast<std::uint8_t>(third);
    site.bytes[1] = static_cast<std::uint8_t>(second);
    site.bytes[2] = static_cast<std::uint8_t>(first);
  }
  if (site.bitCount == 24 || site.bitCount == 32) {
    noteRowsWritten(y, 1);
  }
}

void DIBitmap::setPixelColor(int x, int y, int color) {
  const PixelSite site = pixelSite(*this, x, y);
  if (site.bitCount != 24 && site.bitCount != 32) {
    return;
  }
  site.bytes[0] = static_cast<std::uint8_t>(color >> 16);
  site.bytes[1] = static_cast<std::uint8_t>(color >> 8);
  site.bytes[2] = static_cast<std::uint8_t>(color);
  if (site.bitCount == 32) {
    site.bytes[3] = 0;
  }
  noteRowsWritten(y, 1);
}

int DIBitmap::getPixelColor(int x, int y) const {
  const PixelSite site = pixelSite(*this, x, y);
  if (site.bitCount != 24 && site.bitCount != 32) {
    return 0;
  }
  return site.bytes[0] << 16 | site.bytes[1] << 8 | site.bytes[2];
}

int DIBitmap::getPixel(int x, int y) const {
  const PixelSite site = pixelSite(*this, x, y);
  return site.bitCount == 8 ? site.bytes[0] : 0;
}

void DIBitmap::attachBuffer(bool hasFileHeader) {
  if (buffer == nullptr) {
    return;
  }
  const std::optional<BlockLayout> layout =
      inspectBlock(std::span<const std::uint8_t>(buffer.get(), bufferSize), hasFileHeader);
  if (!layout) {
    release();
    return;
  }
  header = info = buffer.get() + layout->headerOffset;
  pixels = buffer.get() + layout->pixelOffset;
  stride = layout->geometry.stride;
  imageSize = layout->geometry.imageSize;
  forgetRows();
  replaceHandle(handle, Platform::createDeviceBitmap(nullptr, header));
}

const std::vector<RowBand>& DIBitmap::takeWrittenRows() {
  writtenBands.clear();
  const int rows = static_cast<int>(rowStates.size());
  const std::int32_t rowWidth = std::max(0, width());
  for (int row = 0; row < rows; ++row) {
    if ((rowStates[row] & rowWrittenBit) == 0) {
      continue;
    }
    rowStates[row] &= static_cast<std::uint16_t>(~rowWrittenBit);
    const std::int32_t left = std::max(0, std::min(writtenLefts[row], drawnLefts[row]));
    const std::int32_t right = std::min(rowWidth, std::max(writtenRights[row], drawnRights[row]));
    writtenLefts[row] = noneDrawnLeft;
    writtenRights[row] = noneDrawnRight;
    if (left < right) {
      addWrittenRow(writtenBands, row, left, right);
    }
  }
  return writtenBands;
}

void DIBitmap::forgetRows() {
  const auto rows = static_cast<std::size_t>(std::max(0, height()));
  rowStates.assign(rows, rowWrittenBit | noFill);
  drawnLefts.assign(rows, noneDrawnLeft);
  drawnRights.assign(rows, noneDrawnRight);
  writtenLefts.assign(rows, 0);
  writtenRights.assign(rows, toRowEnd);
}

void DIBitmap::noteAreaWritten(std::int64_t top, std::int64_t count, std::int64_t left,
                               std::int64_t right) {
  const auto rows = static_cast<std::int64_t>(rowStates.size());
  const std::int64_t first = std::clamp<std::int64_t>(top, 0, rows);
  const std::int64_t end = std::clamp<std::int64_t>(top + count, first, rows);
  for (std::int64_t row = first; row < end; ++row) {
    rowStates[static_cast<std::size_t>(row)] |= rowWrittenBit;
  }
  const auto from = static_cast<std::int32_t>(left);
  for (std::int64_t row = first; row < end; ++row) {
    std::int32_t& drawn = drawnLefts[static_cast<std::size_t>(row)];
    drawn = std::min(drawn, from);
  }
  const auto to = static_cast<std::int32_t>(right);
  for (std::int64_t row = first; row < end; ++row) {
    std::int32_t& drawn = drawnRights[static_cast<std::size_t>(row)];
    drawn = std::max(drawn, to);
  }
}

// BLACKNESS and WHITENESS: fill a rectangle of this surface, clipped to the
// destination when there is one and always to the surface itself.
void DIBitmap::fill(const DIBitmap* dest, std::int64_t xDest, std::int64_t yDest,
                    std::int64_t width, std::int64_t height, std::uint8_t value) {
  BlitArea area{xDest, yDest, width, height, 0, 0};
  const BytePlane self = bytePlaneOf(*this);
  if (dest != nullptr && !clipToDestination(area, bytePlaneOf(*dest))) {
    return;
  }
  if (!clipToDestination(area, self)) {
    return;
  }
  const auto rowBytes = static_cast<std::size_t>(area.width);
  if (area.xDest != 0 || area.width != self.width) {
    for (std::int64_t i = 0; i < area.height; ++i) {
      std::memset(self.row(area.yDest + i) + area.xDest, value, rowBytes);
    }
    noteRowsWritten(static_cast<int>(area.yDest), static_cast<int>(area.height));
    return;
  }
  if (rowStates.size() != static_cast<std::size_t>(self.height)) {
    forgetRows();
  }
  // Whole rows: of those already filled with the value, only the columns
  // drawn since are filled again; the others are filled in runs, each one
  // fill when the rows have no padding and so lie back to back.
  const std::int64_t end = area.yDest + area.height;
  std::int64_t row = area.yDest;
  while (row < end) {
    const auto index = static_cast<std::size_t>(row);
    if ((rowStates[index] & fillBits) == value) {
      if (drawnLefts[index] < drawnRights[index]) {
        std::memset(self.row(row) + drawnLefts[index], value,
                    static_cast<std::size_t>(drawnRights[index] - drawnLefts[index]));
        rowStates[index] = rowWrittenBit | value;
        writtenLefts[index] = std::min(writtenLefts[index], drawnLefts[index]);
        writtenRights[index] = std::max(writtenRights[index], drawnRights[index]);
        drawnLefts[index] = noneDrawnLeft;
        drawnRights[index] = noneDrawnRight;
      }
      ++row;
      continue;
    }
    std::int64_t runEnd = row;
    while (runEnd < end && (rowStates[static_cast<std::size_t>(runEnd)] & fillBits) != value) {
      const auto filled = static_cast<std::size_t>(runEnd);
      rowStates[filled] = rowWrittenBit | value;
      drawnLefts[filled] = noneDrawnLeft;
      drawnRights[filled] = noneDrawnRight;
      writtenLefts[filled] = 0;
      writtenRights[filled] = toRowEnd;
      ++runEnd;
    }
    if (self.stride == self.width) {
      std::memset(self.row(runEnd - 1), value, rowBytes * static_cast<std::size_t>(runEnd - row));
    } else {
      for (std::int64_t r = row; r < runEnd; ++r) {
        std::memset(self.row(r), value, rowBytes);
      }
    }
    row = runEnd;
  }
}

int DIBitmap::width() const {
  return readHeader().width;
}

int DIBitmap::height() const {
  return readHeader().height;
}

int DIBitmap::bitCount() const {
  return readHeader().bitCount;
}

Platform::BitmapInfoHeader DIBitmap::readHeader() const {
  return Platform::readBitmapInfoHeader(header);
}

} // namespace Morvane
