// The surface itself: block layout, default palette, copies, handles and
// single-pixel access.
#include "framework/dibitmap.h"
#include "platform/headless/headless.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <vector>

namespace {

using Morvane::DIBitmap;
using Platform::BitmapInfoHeader;

class SurfaceTest : public ::testing::Test {
protected:
  // Each case starts from a reset backend, because the checks read bitmaps and draw calls back
  // from it and must not see those of an earlier case.
  void SetUp() override { Headless::reset(); }
  ScratchDirectory scratch; // cases run side by side; files stay apart
};

// Takes a copy, so a snapshot made before an operation can be compared with the surface after it.
// The range covers the whole image including row padding: a 5 by 2 surface at 8 bits gives 16
// bytes, not 10, so a stray write into the padding shows as well.
std::vector<std::uint8_t> pixelBytes(const DIBitmap& surface) {
  return {surface.pixels, surface.pixels + surface.imageSize};
}

std::vector<std::uint8_t> colourTable(const DIBitmap& surface) {
  // Four bytes for each of the 2^bitCount entries: 4 << 8 is 1024 and 4 << 4 is 64. Call it only
  // for a non-empty surface of at most 8 bits; at greater depths the size would run far past the
  // block.
  const std::size_t size = std::size_t{4} << surface.bitCount();
  return {surface.info + Platform::bitmapInfoHeaderSize,
          surface.info + Platform::bitmapInfoHeaderSize + size};
}

// Fills the padding too. As 7 is odd, 256 consecutive bytes all differ, so a byte that moved by a
// few places is noticed.
void fillPattern(DIBitmap& surface, int seed) {
  for (int i = 0; i < surface.imageSize; ++i) {
    surface.pixels[i] = static_cast<std::uint8_t>(i * 7 + seed);
  }
}

// The first three fields go into create, the last three are what it must arrive at. The expected
// values are spelled out in each case rather than worked out by a formula that could share a
// mistake with the code under test.
struct LayoutCase {
  int width;
  int height;
  int bitCount;
  int stride;
  int imageSize;
  // Distance from the start of the block to the pixels: the 40-byte header plus the colour table,
  // or plus 4 filler bytes above 8 bits. That is 40 + 1024 = 1064 at 8 bits and 40 + 4 = 44 at 24
  // and 32.
  std::size_t pixelOffset;
};

// GoogleTest finds this overload through the argument's type and prints it for a failing case in
// place of a dump of the struct's bytes.
void PrintTo(const LayoutCase& layout, std::ostream* out) {
  *out << layout.width << " x " << layout.height << " x " << layout.bitCount;
}

class SurfaceLayoutTest : public ::testing::TestWithParam<LayoutCase> {
protected:
  void SetUp() override { Headless::reset(); }
};

TEST_P(SurfaceLayoutTest, CreateLaysOutHeaderTableAndRows) {
  const LayoutCase& expected = GetParam();
  DIBitmap surface;
  surface.create(expected.width, expected.height, expected.bitCount);

  // Stops the case here if create failed, since the checks below read through the surface's
  // pointers.
  ASSERT_FALSE(surface.empty());
  EXPECT_EQ(surface.stride, expected.stride);
  EXPECT_EQ(surface.imageSize, expected.imageSize);
  EXPECT_EQ(surface.bufferSize, expected.pixelOffset + std::size_t(expected.imageSize));
  // A created surface has no file header in front, so header and info are both the start of the
  // block. After loadFile they lie 14 bytes in.
  EXPECT_EQ(surface.header, surface.buffer.get());
  EXPECT_EQ(surface.info, surface.buffer.get());
  EXPECT_EQ(surface.pixels - surface.buffer.get(), std::ptrdiff_t(expected.pixelOffset));
  EXPECT_EQ(surface.width(), expected.width);
  EXPECT_EQ(surface.height(), expected.height);
  EXPECT_EQ(surface.bitCount(), expected.bitCount);

  const BitmapInfoHeader header = surface.readHeader();
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.planes, 1);
  EXPECT_EQ(header.compression, 0u);
  EXPECT_EQ(header.sizeImage, std::uint32_t(expected.imageSize));
  EXPECT_EQ(header.xPelsPerMeter, 0);
  EXPECT_EQ(header.yPelsPerMeter, 0);
  // Zero stands for a full table in the BMP format: 2^bitCount entries, which is what the pixel
  // offsets in the cases assume.
  EXPECT_EQ(header.colorsUsed, 0u);
  EXPECT_EQ(header.colorsImportant, 0u);
  EXPECT_TRUE(std::all_of(surface.pixels, surface.pixels + surface.imageSize,
                          [](std::uint8_t byte) { return byte == 0; }))
      << "a new surface starts blank";
  EXPECT_NE(surface.handle, nullptr);
  // The backend counts pixels, not stored bytes, so padding is left out: 5 by 2 at 8 bits must
  // give 10 here although imageSize is 16.
  EXPECT_EQ(Headless::bitmapPixels(surface.handle).size(),
            std::size_t(expected.width) * std::size_t(expected.height));
}

// The widths are chosen so that rows need rounding up to a multiple of 4 bytes. 7 pixels of 24
// bits take 21 bytes and become 24; 9 pixels of 4 bits take 36 bits, so 5 bytes, and become 8; 33
// pixels of 1 bit also take 5 bytes and become 8. The tables of the low depths give 40 + 16 * 4 =
// 104 and 40 + 2 * 4 = 48.
INSTANTIATE_TEST_SUITE_P(
    Depths, SurfaceLayoutTest,
    ::testing::Values(LayoutCase{480, 640, 8, 480, 480 * 640, 1064},
                      LayoutCase{5, 2, 8, 8, 16, 1064}, LayoutCase{1, 1, 8, 4, 4, 1064},
                      LayoutCase{3, 2, 32, 12, 24, 44}, LayoutCase{7, 3, 24, 24, 72, 44},
                      LayoutCase{9, 2, 4, 8, 16, 104}, LayoutCase{33, 1, 1, 8, 8, 48}));

TEST_F(SurfaceTest, RowsAreStoredBottomUp) {
  DIBitmap surface;
  surface.create(5, 2, 8);
  std::memset(surface.pixels, 0, std::size_t(surface.imageSize));
  // The stride is 8 for 5 pixels, so with two rows the top one begins at byte 8 and pixel (4, 0)
  // is byte 12, while (0, 1) is byte 0.
  surface.setPixel(4, 0, 9);
  surface.setPixel(0, 1, 7);
  EXPECT_EQ(surface.pixels[8 + 4], 9); // the top row is the last stored row
  EXPECT_EQ(surface.pixels[0], 7);

  DIBitmap trueColour;
  trueColour.create(3, 2, 32);
  std::memset(trueColour.pixels, 0, std::size_t(trueColour.imageSize));
  // The row is 12 bytes and x = 2 starts 8 bytes into it. Bits 16 to 23 of the colour are stored
  // first, so 0x11 comes before 0x22 and 0x33.
  trueColour.setPixelColor(2, 0, 0x00112233);
  EXPECT_EQ(trueColour.pixels[12 + 8], 0x11);
  EXPECT_EQ(trueColour.pixels[12 + 9], 0x22);
  EXPECT_EQ(trueColour.pixels[12 + 10], 0x33);
}

TEST_F(SurfaceTest, DefaultPaletteIsAColourCubeWithGreyEnds) {
  struct Entry {
    int index;
    std::array<int, 3> redGreenBlue;
  };
  // Away from the ends an index reads as three bits red, three bits green and two bits blue, each
  // scaled to 255 and rounded down. Index 200 is 110 010 00: red 6 * 255 / 7 = 218, green 2 * 255
  // / 7 = 72, blue 0. The entries tested from 0 to 3 and from 252 to 255 are greys equal to their
  // index instead.
  const Entry entries[] = {
      {0, {0, 0, 0}},       {1, {1, 1, 1}},         {3, {3, 3, 3}},         {4, {0, 36, 0}},
      {5, {0, 36, 85}},     {36, {36, 36, 0}},      {100, {109, 36, 0}},    {200, {218, 72, 0}},
      {227, {255, 0, 255}}, {251, {255, 218, 255}}, {252, {252, 252, 252}}, {255, {255, 255, 255}},
  };
  DIBitmap surface;
  surface.create(4, 4, 8);
  for (const Entry& entry : entries) {
    // A table entry is stored blue, green, red, zero, which is why red is compared with quad[2]
    // and blue with quad[0].
    const std::uint8_t* quad = surface.info + Platform::bitmapInfoHeaderSize + 4 * entry.index;
    EXPECT_EQ(quad[2], entry.redGreenBlue[0]) << "red of " << entry.index;
    EXPECT_EQ(quad[1], entry.redGreenBlue[1]) << "green of " << entry.index;
    EXPECT_EQ(quad[0], entry.redGreenBlue[2]) << "blue of " << entry.index;
    EXPECT_EQ(quad[3], 0) << "fourth byte of " << entry.index;
  }
}

TEST_F(SurfaceTest, CreateRefusesWhatItCannotHold) {
  struct Request {
    int width;
    int height;
    int bitCount;
  };
  // The last two requests are about overflow: 65536 * 32768 is 2^31, one more than an int can
  // hold, and INT_MAX pixels of 32 bits overflow the row length itself. The others have a size
  // that is not positive or a depth the surface does not support.
  const Request requests[] = {{0, 5, 8},         {5, 0, 8},       {-3, 5, 8}, {5, -3, 8},
                              {5, 5, 0},         {5, 5, 16},      {5, 5, 2},  {5, 5, 64},
                              {65536, 32768, 8}, {INT_MAX, 1, 32}};
  for (const Request& request : requests) {
    DIBitmap surface;
    // The surface is filled first, so the case shows that a refused create also gives up the
    // earlier picture instead of keeping it.
    surface.create(4, 4, 8);
    const Platform::BitmapHandle earlier = surface.handle;
    surface.create(request.width, request.height, request.bitCount);
    EXPECT_TRUE(surface.empty()) << request.width << " x " << request.height << " x "
                                 << request.bitCount;
    EXPECT_EQ(surface.bufferSize, 0u);
    EXPECT_EQ(surface.handle, nullptr);
    // The old handle is used only to ask the backend whether its bitmap is gone; an empty answer
    // means it was deleted.
    EXPECT_TRUE(Headless::bitmapPixels(earlier).empty());
  }
}

TEST_F(SurfaceTest, PalettedPixelsHoldTheLowEightBits) {
  DIBitmap surface;
  surface.create(6, 3, 8);
  surface.setPixel(5, 2, 200);
  // Only the low byte is kept: 0x1FF becomes 0xFF = 255, and -2, whose low byte is 0xFE, becomes
  // 254.
  surface.setPixel(0, 0, 0x1FF);
  surface.setPixel(3, 1, -2);
  EXPECT_EQ(surface.getPixel(5, 2), 200);
  EXPECT_EQ(surface.getPixel(0, 0), 255);
  EXPECT_EQ(surface.getPixel(3, 1), 254);

  const std::vector<std::uint8_t> before = pixelBytes(surface);
  // The colour setters leave a paletted surface alone, and getPixelColor answers 0 for it even
  // though the pixel at (5, 2) holds index 200.
  surface.setPixelColor(1, 1, 0x123456);
  surface.setPixelChannels(1, 1, 1, 2, 3);
  EXPECT_EQ(pixelBytes(surface), before);
  EXPECT_EQ(surface.getPixelColor(5, 2), 0);
}

class TrueColourPixelTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { Headless::reset(); }
};

TEST_P(TrueColourPixelTest, ColourAndChannelsLandInTheirBytes) {
  const int bitCount = GetParam();
  const int bytesPerPixel = bitCount / 8;
  DIBitmap surface;
  surface.create(3, 2, bitCount);
  // The filler is neither 0 nor one of the values written later, so a fourth byte of 0 at 32 bits
  // proves that the setter wrote it.
  std::memset(surface.pixels, 0xEE, std::size_t(surface.imageSize));
  // Pixel (1, 0) lies in the top row, which is stored last.
  const std::uint8_t* pixel = surface.pixels + surface.stride + bytesPerPixel;

  // The top byte 0x7A must be dropped: it neither comes back from getPixelColor nor lands in the
  // fourth byte of a 32-bit pixel.
  surface.setPixelColor(1, 0, 0x7A123456);
  EXPECT_EQ(surface.getPixelColor(1, 0), 0x123456);
  EXPECT_EQ(pixel[0], 0x12);
  EXPECT_EQ(pixel[1], 0x34);
  EXPECT_EQ(pixel[2], 0x56);
  if (bitCount == 32) {
    EXPECT_EQ(pixel[3], 0);
  }
  surface.setPixelColor(1, 0, -1);
  // The result holds 24 bits only, so writing -1 reads back as 0xFFFFFF and not as -1.
  EXPECT_EQ(surface.getPixelColor(1, 0), 0xFFFFFF);

  surface.setPixelChannels(1, 0, 1, 2, 3);
  // The byte order of setPixelChannels depends on the depth: 1, 2, 3 is stored in that order at 32
  // bits and reversed at 24. setPixelColor, checked above, uses one order for both.
  const std::array<int, 3> expected = bitCount == 32 ? std::array{1, 2, 3} : std::array{3, 2, 1};
  EXPECT_EQ(pixel[0], expected[0]);
  EXPECT_EQ(pixel[1], expected[1]);
  EXPECT_EQ(pixel[2], expected[2]);
  if (bitCount == 32) {
    EXPECT_EQ(pixel[3], 0);
  }

  const std::vector<std::uint8_t> before = pixelBytes(surface);
  // The index calls are for paletted surfaces: here setPixel writes nothing and getPixel answers
  // 0.
  surface.setPixel(1, 0, 9);
  EXPECT_EQ(pixelBytes(surface), before);
  EXPECT_EQ(surface.getPixel(1, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TrueColourPixelTest, ::testing::Values(24, 32));

TEST_F(SurfaceTest, PixelOperationsOutsideTheSurfaceDoNothing) {
  // Pixel (5, 0) at 8 bits would fall into the row's padding, inside the block, so only a check
  // against the width catches it. The INT_MIN and INT_MAX pairs would overflow the offset if it
  // were worked out before the bounds check.
  const std::array<std::array<int, 2>, 8> outside = {
      {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {8, 0}, {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}}};
  for (const int bitCount : {8, 24, 32}) {
    DIBitmap surface;
    surface.create(5, 3, bitCount);
    // With seed 1 the pattern first reaches 0 at byte 73, beyond the largest image here (60 bytes
    // at 32 bits), so any of the zeros written below would show up.
    fillPattern(surface, 1);
    const std::vector<std::uint8_t> before = pixelBytes(surface);
    for (const auto& [x, y] : outside) {
      surface.setPixel(x, y, 0);
      surface.setPixelColor(x, y, 0);
      surface.setPixelChannels(x, y, 0, 0, 0);
      EXPECT_EQ(surface.getPixel(x, y), 0) << bitCount << " bits at " << x << ", " << y;
      EXPECT_EQ(surface.getPixelColor(x, y), 0) << bitCount << " bits at " << x << ", " << y;
    }
    EXPECT_EQ(pixelBytes(surface), before) << bitCount << " bits";
  }
}

TEST_F(SurfaceTest, AnEmptySurfaceIgnoresEverything) {
  DIBitmap empty;
  DIBitmap other;
  other.create(4, 4, 8);
  fillPattern(other, 3);
  const std::vector<std::uint8_t> otherBefore = pixelBytes(other);
  const Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);

  // The empty surface takes each part in turn: target, source and mask. The other surface keeps a
  // known pattern, so a call that wrongly went ahead would change its bytes or leave a draw call
  // behind.
  empty.copyPalette(&other);
  other.copyPalette(&empty);
  empty.createHandle(nullptr);
  empty.attachBuffer(true);
  empty.attachBuffer(false);
  empty.setPixel(0, 0, 1);
  empty.setPixelColor(0, 0, 1);
  empty.setPixelChannels(0, 0, 1, 1, 1);
  empty.blit(&other, 0, 0, 4, 4, 0, 0, Morvane::RasterOperation::sourceCopy);
  empty.blit(nullptr, 0, 0, 4, 4, 0, 0, Morvane::RasterOperation::whiteness);
  empty.blitMasked(&other, 0, 0, 4, 4, 0, 0, &other);
  empty.stretchBlit(&other, 0, 0, 4, 4, 0, 0, 2, 2, Morvane::RasterOperation::sourceCopy);
  other.blit(&empty, 0, 0, 4, 4, 0, 0, Morvane::RasterOperation::sourceCopy);
  other.blitMasked(&other, 0, 0, 4, 4, 0, 0, &empty);
  other.stretchBlit(&empty, 0, 0, 8, 8, 0, 0, 4, 4, Morvane::RasterOperation::sourceCopy);
  empty.drawToDC(screen, 0, 0, 4, 4, 0, 0, Morvane::RasterOperation::sourceCopy);
  empty.drawMaskedToDC(screen, 0, 0, 4, 4, 0, 0, &other);
  other.drawMaskedToDC(screen, 0, 0, 4, 4, 0, 0, &empty);
  empty.stretchToDC(screen, 0, 0, 8, 8, 0, 0, 4, 4, Morvane::RasterOperation::sourceCopy);
  empty.saveFile("empty.bmp");

  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.bufferSize, 0u);
  EXPECT_EQ(empty.header, nullptr);
  EXPECT_EQ(empty.pixels, nullptr);
  EXPECT_EQ(empty.handle, nullptr);
  EXPECT_EQ(empty.stride, 0);
  EXPECT_EQ(empty.imageSize, 0);
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.height(), 0);
  EXPECT_EQ(empty.bitCount(), 0);
  EXPECT_EQ(empty.getPixel(0, 0), 0);
  EXPECT_EQ(empty.getPixelColor(0, 0), 0);
  EXPECT_EQ(pixelBytes(other), otherBefore);
  EXPECT_TRUE(Headless::drawCalls().empty());
  EXPECT_FALSE(std::filesystem::exists("empty.bmp"));
}

TEST_F(SurfaceTest, CopyFromGivesAnExactCopyInItsOwnBlock) {
  // One depth with a full table, one with only filler and one with a short table, so that a copy
  // using a fixed table size would fail.
  for (const int bitCount : {8, 32, 4}) {
    DIBitmap source;
    source.create(7, 3, bitCount);
    fillPattern(source, 5);
    BitmapInfoHeader fields = source.readHeader();
    // create sets these two fields to 0. A copy that built a fresh header from width, height and
    // depth would lose them and fail the header comparison below.
    fields.xPelsPerMeter = 2835;
    fields.colorsImportant = 16;
    std::memcpy(source.header, &fields, sizeof fields);
    if (bitCount <= 8) {
      source.info[Platform::bitmapInfoHeaderSize + 4 * 2] = 0x5A;
    }

    DIBitmap copy;
    // The target already holds a picture of another size, which copyFrom has to replace.
    copy.create(2, 2, 8);
    copy.copyFrom(&source);
    ASSERT_FALSE(copy.empty()) << bitCount << " bits";
    EXPECT_NE(copy.buffer.get(), source.buffer.get());
    EXPECT_EQ(std::memcmp(copy.header, source.header, Platform::bitmapInfoHeaderSize), 0)
        << bitCount << " bits";
    EXPECT_EQ(copy.stride, source.stride);
    EXPECT_EQ(copy.imageSize, source.imageSize);
    EXPECT_EQ(pixelBytes(copy), pixelBytes(source)) << bitCount << " bits";
    if (bitCount <= 8) {
      EXPECT_EQ(colourTable(copy), colourTable(source)) << bitCount << " bits";
    }
  }
}

TEST_F(SurfaceTest, CopyFromNullOrItselfChangesNothingAndFromEmptyEmpties) {
  DIBitmap surface;
  surface.create(4, 2, 8);
  fillPattern(surface, 9);
  const std::vector<std::uint8_t> before = pixelBytes(surface);

  surface.copyFrom(nullptr);
  // Copying onto itself has to be recognised, because releasing the old block first would destroy
  // the source as well.
  surface.copyFrom(&surface);
  EXPECT_EQ(pixelBytes(surface), before);
  EXPECT_EQ(surface.width(), 4);

  DIBitmap empty;
  // An empty source is a valid one and its emptiness is copied, unlike a null pointer, which
  // leaves the surface as it was.
  surface.copyFrom(&empty);
  EXPECT_TRUE(surface.empty());
}

TEST_F(SurfaceTest, CopyPaletteOnlyBetweenNonEmptySurfacesOfOneDepth) {
  DIBitmap target;
  target.create(4, 4, 8);
  const std::vector<std::uint8_t> defaultTable = colourTable(target);

  DIBitmap trueColour;
  trueColour.create(4, 4, 32);
  DIBitmap empty;
  target.copyPalette(nullptr);
  target.copyPalette(&empty);
  // A difference in depth is refused in both directions: a 32-bit surface has just 4 filler bytes
  // where the 8-bit table takes 1024.
  target.copyPalette(&trueColour);
  trueColour.copyPalette(&target);
  target.copyPalette(&target);
  EXPECT_EQ(colourTable(target), defaultTable);

  DIBitmap sheet;
  sheet.create(2, 2, 8);
  // 1024 bytes are 256 entries of 4. The falling values differ from the default table and also
  // fill each fourth byte, so the final comparison shows that whole entries are copied.
  for (int i = 0; i < 1024; ++i) {
    sheet.info[Platform::bitmapInfoHeaderSize + i] = static_cast<std::uint8_t>(255 - i % 256);
  }
  target.copyPalette(&sheet);
  EXPECT_EQ(colourTable(target), colourTable(sheet));
}

// The backend may hand out a freed handle's value again, so a handle is
// known gone when no bitmap of its size answers to it any more.
TEST_F(SurfaceTest, HandlesAreDeletedWhenReplacedReleasedOrDestroyed) {
  auto pixelCount = [](Platform::BitmapHandle bitmap) {
    return Headless::bitmapPixels(bitmap).size();
  };
  Platform::BitmapHandle last = nullptr;
  {
    DIBitmap surface;
    surface.create(4, 3, 8);
    const Platform::BitmapHandle created = surface.handle;
    ASSERT_EQ(pixelCount(created), 12u);

    surface.createHandle(nullptr);
    const Platform::BitmapHandle remade = surface.handle;
    EXPECT_EQ(pixelCount(remade), 12u);
    // As freed values can come back, this holds reliably only if the new bitmap is made before the
    // old one is deleted.
    EXPECT_NE(remade, created);
    EXPECT_EQ(pixelCount(created), 0u);

    surface.create(2, 2, 8);
    // Compared with 12 and not with 0, because the old value may by now belong to the new 2 by 2
    // bitmap, which would answer 4.
    EXPECT_NE(pixelCount(remade), 12u);
    const Platform::BitmapHandle recreated = surface.handle;
    EXPECT_EQ(pixelCount(recreated), 4u);

    surface.release();
    EXPECT_EQ(surface.handle, nullptr);
    EXPECT_EQ(pixelCount(recreated), 0u);

    surface.create(5, 5, 32);
    // Kept outside the block so that the bitmap can still be asked for after the destructor has
    // run.
    last = surface.handle;
    ASSERT_EQ(pixelCount(last), 25u);
  }
  EXPECT_EQ(pixelCount(last), 0u);
}

} // namespace
