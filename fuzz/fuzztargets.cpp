/*
 * Runs one input at a time through the readers of bitmaps, score files and replays, and returns an
 * empty string when they behaved or a sentence naming what went wrong. For bitmaps and score files
 * the expected outcome is worked out here from the raw bytes and compared with what the reader
 * did; a replay is held against its own encoding instead. Both bitmap checks end in checkLoaded,
 * which takes the surface and the expected verdict. Scratch paths repeat within a process, so
 * checks that use files must not run at the same time in one process.
 */
#include "fuzz/fuzztargets.h"

#include "framework/cryptfile.h"
#include "framework/dibitmap.h"
#include "framework/replayfile.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/testfiles.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace FuzzTargets {

namespace {

using Morvane::DIBitmap;

constexpr std::size_t fileHeaderSize = 14;
constexpr std::size_t scoreRoom = 4;
// Fills score buffers beforehand, so that a byte the reader left alone differs from a zero it
// stored.
constexpr std::uint8_t untouched = 0xA5;
// Blits and pixel walks cover at most this much of a surface, so that one
// input costs little however large the image it declares.
constexpr int walkLimit = 96;

// Files of this process: inputs of parallel fuzzing jobs never meet.
std::filesystem::path scratchFile(const char* suffix) {
  // Drawn once per process, so a later input reuses the same path; the callers remove the file
  // after reading it.
  static const std::string token = std::to_string(std::random_device{}());
  return std::filesystem::temp_directory_path() / ("rukato-fuzz-" + token + suffix);
}

// The caller makes sure that offset + 3 lies inside bytes. Widening each byte before the shift
// keeps a top byte of 128 or more out of the sign bit of an int.
std::uint32_t little32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Bytes between header and pixels in a packed resource: four per colour, so 8 for 1 bit and 1024
// for 8 bits, and a fixed 4 for deeper images.
std::size_t tableOrFiller(int bitCount) {
  return bitCount <= 8 ? std::size_t{4} << bitCount : 4;
}

// Differs from tableOrFiller only above 8 bits, where there is no table to count or compare.
std::size_t colourTable(int bitCount) {
  return bitCount <= 8 ? std::size_t{4} << bitCount : 0;
}

// Whether the loaders must take this header with its pixel rows at
// `pixelOffset` in a block of `blockSize` bytes: an uncompressed, bottom-up
// image of a depth the surface handles, every row inside the block.
bool acceptable(const Platform::BitmapInfoHeader& header, std::uint64_t pixelOffset,
                std::uint64_t minimumOffset, std::uint64_t blockSize) {
  // Signs are tested before any arithmetic, since a negative width or height would turn into a
  // huge unsigned number below.
  const int depth = header.bitCount;
  if (header.size != Platform::bitmapInfoHeaderSize || header.compression != 0 ||
      header.width <= 0 || header.height <= 0 ||
      !(depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32)) {
    return false;
  }
  // Rows are padded to whole groups of 32 bits: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 groups, so 12 bytes.
  const std::uint64_t stride = (std::uint64_t(header.width) * std::uint64_t(depth) + 31) / 32 * 4;
  // Dividing instead of multiplying tests stride * height against INT_MAX without forming a
  // product that could wrap; height is above zero by now.
  if (stride > INT_MAX / std::uint64_t(header.height)) {
    return false;
  }
  const std::uint64_t imageSize = stride * std::uint64_t(header.height);
  return pixelOffset >= minimumOffset && pixelOffset + imageSize <= blockSize;
}

// Takes the padding at the row ends too, so comparisons cover it.
std::vector<std::uint8_t> pixelBytes(const DIBitmap& surface) {
  return {surface.pixels, surface.pixels + surface.imageSize};
}

std::vector<std::uint8_t> tableBytes(const DIBitmap& surface) {
  const std::size_t size = colourTable(surface.bitCount());
  return {surface.info + Platform::bitmapInfoHeaderSize,
          surface.info + Platform::bitmapInfoHeaderSize + size};
}

// The surface held an image before the load, so this also shows that the old block and its views
// are gone. The getPixel call must give 0 with no rows to read.
std::string checkEmpty(const DIBitmap& surface) {
  if (surface.buffer != nullptr || surface.header != nullptr || surface.info != nullptr ||
      surface.pixels != nullptr || surface.stride != 0 || surface.imageSize != 0 ||
      surface.bufferSize != 0 || surface.width() != 0 || surface.getPixel(0, 0) != 0) {
    return "a rejected image left views into its block";
  }
  return {};
}

// The views of an accepted surface lie inside its block and agree with its
// header.
std::string checkLayout(const DIBitmap& surface) {
  // Runs before the other checks, which follow these pointers without testing them.
  const std::uint8_t* begin = surface.buffer.get();
  const std::uint8_t* end = begin + surface.bufferSize;
  if (surface.header == nullptr || surface.header != surface.info || surface.header < begin ||
      surface.header + Platform::bitmapInfoHeaderSize > end) {
    return "the header lies outside the block";
  }
  const int depth = surface.bitCount();
  if (surface.pixels < surface.header + Platform::bitmapInfoHeaderSize + colourTable(depth) ||
      surface.pixels + surface.imageSize > end) {
    return "the pixel rows lie outside the block";
  }
  // Worked in 64 bits because a wide image times its depth can exceed an int.
  const std::int64_t stride = (std::int64_t{surface.width()} * depth + 31) / 32 * 4;
  if (surface.width() <= 0 || surface.height() <= 0 || surface.stride != stride ||
      surface.imageSize != stride * surface.height()) {
    return "stride or image size disagree with the header";
  }
  return {};
}

// Every pixel access reads what the rows hold, and nothing outside.
std::string checkPixels(const DIBitmap& surface) {
  const int depth = surface.bitCount();
  const int width = std::min(surface.width(), walkLimit);
  const int height = std::min(surface.height(), walkLimit);
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up: in an image 3 high, y = 0 is the row at index 2 in memory.
    const std::uint8_t* row =
        surface.pixels + std::int64_t{surface.height() - 1 - y} * surface.stride;
    for (int x = 0; x < width; ++x) {
      int expectedIndex = 0;
      int expectedColour = 0;
      // Only 8-bit surfaces give an index and only 24 and 32-bit ones a colour; at 1 and 4 bits
      // both reads are expected to be 0.
      if (depth == 8) {
        expectedIndex = row[x];
      } else if (depth == 24 || depth == 32) {
        const std::uint8_t* pixel = row + std::int64_t{x} * (depth / 8);
        // The first stored byte goes to the high bits, so 10 20 30 in hex reads as 0x102030. The
        // fourth byte of a 32-bit pixel is ignored.
        expectedColour = pixel[0] << 16 | pixel[1] << 8 | pixel[2];
      }
      if (surface.getPixel(x, y) != expectedIndex ||
          surface.getPixelColor(x, y) != expectedColour) {
        return "a pixel read gave what its row does not hold";
      }
    }
  }
  // One step past each edge, then the extremes of int, where computing an address before checking
  // the range would overflow.
  const int outside[][2] = {
      {-1, 0},           {0, -1}, {surface.width(), 0}, {0, surface.height()}, {INT_MIN, INT_MIN},
      {INT_MAX, INT_MAX}};
  for (const auto& place : outside) {
    if (surface.getPixel(place[0], place[1]) != 0 ||
        surface.getPixelColor(place[0], place[1]) != 0) {
      return "a pixel outside the surface read as something";
    }
  }
  return {};
}

// A copy, and the file saveFile writes loaded back, hold the same image.
std::string checkCopies(const DIBitmap& surface) {
  DIBitmap copy;
  copy.copyFrom(&surface);
  // Header, table and rows are compared separately, because a file may leave a gap between its
  // table and its pixels that a copy need not keep.
  if (copy.empty() ||
      std::memcmp(copy.header, surface.header, Platform::bitmapInfoHeaderSize) != 0 ||
      tableBytes(copy) != tableBytes(surface) || pixelBytes(copy) != pixelBytes(surface)) {
    return "copyFrom gave another image";
  }
  const std::filesystem::path saved = scratchFile("-saved.bmp");
  surface.saveFile(saved.c_str());
  DIBitmap loaded;
  loaded.loadFile(saved.c_str());
  std::filesystem::remove(saved);
  if (loaded.empty() ||
      std::memcmp(loaded.header, surface.header, Platform::bitmapInfoHeaderSize) != 0 ||
      tableBytes(loaded) != tableBytes(surface) || pixelBytes(loaded) != pixelBytes(surface)) {
    return "the saved file did not load back as the same image";
  }
  return {};
}

// The blits read only inside the source, the mask and the destination.
void exerciseBlits(DIBitmap& surface) {
  // No result is compared here; a bad access has to show itself as a crash or a sanitizer report.
  // The offsets and enlarged sizes make rectangles overhang the edges, and surfaces wider or
  // higher than 48 also exceed the target.
  const int width = std::min(surface.width(), walkLimit);
  const int height = std::min(surface.height(), walkLimit);
  DIBitmap target;
  target.create(walkLimit / 2, walkLimit / 2, 8);
  surface.blit(&target, -3, -3, width + 6, height + 6, -1, -1,
               Morvane::RasterOperation::sourceCopy);
  surface.blit(&target, 2, 2, width, height, 0, 0, Morvane::RasterOperation::sourcePaint);
  surface.blitMasked(&target, 1, 1, width, height, 0, 0, &surface);
  surface.blitTransparent(&target, -2, 3, width + 4, height, -1, 0);
  surface.stretchBlit(&target, 0, 0, 2 * width, 2 * height, 0, 0, width, height,
                      Morvane::RasterOperation::sourceCopy);
  // Source and destination are the same surface here, shifted by one pixel so that they overlap.
  surface.blit(&surface, 1, 1, width, height, 0, 0, Morvane::RasterOperation::sourceAnd);
  surface.blitTransparent(&surface, 0, 1, width, height, 1, 0);
  surface.blit(nullptr, -1, -1, width + 2, height + 2, 0, 0, Morvane::RasterOperation::whiteness);
}

// Checks a surface after a load that `shouldAccept` or not.
std::string checkLoaded(DIBitmap& surface, bool shouldAccept) {
  if (!shouldAccept) {
    if (!surface.empty()) {
      return "an image the surface cannot hold was accepted";
    }
    return checkEmpty(surface);
  }
  if (surface.empty()) {
    return "a well-formed image was rejected";
  }
  // The order matters: layout proves the views that the pixel and copy checks read through, and
  // the blits come last because some of them draw into the surface itself.
  for (auto check : {checkLayout, checkPixels, checkCopies}) {
    if (std::string problem = check(surface); !problem.empty()) {
      return problem;
    }
  }
  exerciseBlits(surface);
  return {};
}

// A surface holding an image beforehand: a load replaces it whatever comes.
void fillBeforehand(DIBitmap& surface) {
  surface.create(3, 2, 8);
}

} // namespace

std::string checkBitmapFile(std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = scratchFile("-input.bmp");
  TestFiles::writeFileBytes(path, bytes);
  DIBitmap surface;
  fillBeforehand(surface);
  surface.loadFile(path.c_str());
  std::filesystem::remove(path);

  bool shouldAccept = false;
  // The size test comes first, so the signature, the offset field at bytes 10 to 13 and the whole
  // info header can be read below.
  if (bytes.size() >= fileHeaderSize + Platform::bitmapInfoHeaderSize && bytes[0] == 'B' &&
      bytes[1] == 'M') {
    const Platform::BitmapInfoHeader header =
        Platform::readBitmapInfoHeader(bytes.data() + fileHeaderSize);
    // A file states its own pixel offset, which may lie beyond the table but not inside it. The
    // table counts at full size for the depth.
    shouldAccept =
        acceptable(header, little32(bytes, 10),
                   fileHeaderSize + Platform::bitmapInfoHeaderSize + colourTable(header.bitCount),
                   bytes.size());
  }
  return checkLoaded(surface, shouldAccept);
}

std::string checkBitmapResource(std::span<const std::uint8_t> bytes) {
  // Skipping the file header lets the same .bmp input serve as a resource; anything shorter
  // becomes an empty one.
  const std::span<const std::uint8_t> packed =
      bytes.size() >= fileHeaderSize ? bytes.subspan(fileHeaderSize) : bytes.subspan(0, 0);
  Headless::registerResource("BMP", Platform::ResourceType::bitmap, packed);
  DIBitmap surface;
  fillBeforehand(surface);
  // Registered in capitals and asked for in small letters, so a lookup that minded case would make
  // a well-formed image count as rejected.
  surface.loadResource(nullptr, "bmp");

  bool shouldAccept = false;
  if (packed.size() >= Platform::bitmapInfoHeaderSize) {
    const Platform::BitmapInfoHeader header = Platform::readBitmapInfoHeader(packed.data());
    // A resource has no offset field, so the place of the pixels follows from the depth alone and
    // serves as its own minimum.
    const std::uint64_t pixelOffset =
        Platform::bitmapInfoHeaderSize + tableOrFiller(header.bitCount);
    shouldAccept = acceptable(header, pixelOffset, pixelOffset, packed.size());
  }
  return checkLoaded(surface, shouldAccept);
}

std::string checkScoreFile(std::span<const std::uint8_t> bytes) {
  const std::filesystem::path path = scratchFile("-score.dat");
  TestFiles::writeFileBytes(path, bytes);
  // Exactly the room of the best score, so that a byte stored beyond it is
  // an overflow the address sanitizer sees.
  const auto destination = std::make_unique<std::uint8_t[]>(scoreRoom);
  std::fill_n(destination.get(), scoreRoom, untouched);
  Morvane::CryptFile file;
  // The walk below does not use the key: the data bytes are expected just as they stand in the
  // file.
  file.key = 0x5A;
  const std::int32_t result = file.read(path.c_str(), destination.get(), scoreRoom);
  std::filesystem::remove(path);

  // The format walked byte by byte: a check byte at every fifth place, in
  // front of each group of four data bytes, holding the remainder of the
  // previous group's signed sum. A file with more data than the room is
  // refused whole.
  std::array<std::uint8_t, scoreRoom> expected;
  std::fill(expected.begin(), expected.end(), untouched);
  bool refused = false;
  // One check byte per started group of five: 6 bytes hold 2 check bytes and 4 of data, which fit,
  // while 7 bytes hold 5 of data and are refused with nothing stored.
  const std::size_t checkBytes = (bytes.size() + 4) / 5;
  if (bytes.size() - checkBytes > scoreRoom) {
    refused = true;
  } else {
    std::size_t dataCount = 0;
    std::int32_t groupSum = 0;
    for (std::size_t position = 0; position < bytes.size(); ++position) {
      const auto value = static_cast<std::int8_t>(bytes[position]);
      // The sum starts at 0, so the first byte must be 0. Bytes count as signed, and the remainder
      // of a negative sum is not positive. A last group with no check byte after it goes
      // unchecked.
      if (position % 5 == 0) {
        if (value != groupSum % Morvane::CryptFile::checkModulus) {
          // Data stored before the bad check byte stays expected: 6 bytes with a wrong last one
          // give four stored bytes and a result of 0.
          refused = true;
          break;
        }
        groupSum = 0;
        continue;
      }
      expected[dataCount++] = bytes[position];
      groupSum += value;
    }
    // A short file gets one zero after its data: 3 bytes give two data bytes, a zero and one
    // untouched byte.
    if (!refused && dataCount < scoreRoom) {
      expected[dataCount] = 0;
    }
  }
  // Success returns the file's size, check bytes included, so an empty file gives 0 just as a
  // refused one does.
  const std::int32_t expectedResult = refused ? 0 : static_cast<std::int32_t>(bytes.size());

  if (result != expectedResult) {
    return "read returned " + std::to_string(result) + " instead of " +
           std::to_string(expectedResult);
  }
  if (!std::equal(expected.begin(), expected.end(), destination.get())) {
    return "read stored other bytes than the file holds";
  }
  return {};
}

std::string checkReplayFile(std::span<const std::uint8_t> bytes) {
  std::string error;
  const std::optional<Morvane::ReplayFile> replay = Morvane::ReplayFile::parse(bytes, error);
  if (!replay) {
    // A refusal is a correct outcome as long as its message carries the expected prefix.
    return error.starts_with("replay: ") ? "" : "refused without a reason: " + error;
  }
  std::uint64_t readings = 0;
  Morvane::ReplayFile::Cursor cursor(*replay);
  for (Morvane::FrameInput input; cursor.next(input);) {
    ++readings;
  }
  // Walking the cursor to its end must agree with the stated count, and an accepted replay must
  // hold at least one reading.
  if (readings != replay->readingCount() || readings == 0) {
    return "the cursor gave " + std::to_string(readings) + " readings of " +
           std::to_string(replay->readingCount());
  }
  const std::vector<std::uint8_t> encoded = replay->encode();
  // The encoding may be shorter than the input, so the two are not compared byte for byte;
  // encoding the replay read back must then reproduce it exactly.
  if (encoded.size() > bytes.size()) {
    return "encoded again it grew";
  }
  const std::optional<Morvane::ReplayFile> again = Morvane::ReplayFile::parse(encoded, error);
  if (!again) {
    return "its own encoding is refused: " + error;
  }
  if (again->encode() != encoded || again->readingCount() != replay->readingCount() ||
      again->seed != replay->seed || again->flavour != replay->flavour ||
      again->claimedScore != replay->claimedScore ||
      again->startBestScore != replay->startBestScore) {
    return "its encoding reads back as another replay";
  }
  return "";
}

} // namespace FuzzTargets
