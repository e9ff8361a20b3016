// Surfaces on disk and in resources: what saveFile writes, what loadFile and
// loadResource accept, and that damaged or hostile bytes are refused without
// a read outside them.
#include "framework/dibitmap.h"
#include "platform/headless/headless.h"
#include "testfiles.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Morvane::DIBitmap;
using TestFiles::Bytes;
using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

// Builds the value byte by byte, so it depends neither on the machine's byte order nor on
// alignment. The offset must leave four bytes before the end.
std::uint32_t little32(const Bytes& bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

// Writes the lowest byte first. The 64-bit value lets one call hold -5 (FB FF FF FF in four
// bytes), 0xFFFFFFFF, or two neighbouring 32-bit fields at once. The caller keeps offset + size
// within the bytes.
void putLittle(Bytes& bytes, std::size_t offset, std::size_t size, std::int64_t value) {
  for (std::size_t i = 0; i < size; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::size_t tableOrFiller(int bitCount) {
  // A table of four bytes per entry up to 8 bits, so 1024 at 8 and 8 at 1; above that there are
  // still 4 filler bytes between header and pixels.
  return bitCount <= 8 ? std::size_t{4} << bitCount : 4;
}

Bytes pixelBytes(const DIBitmap& surface) {
  return {surface.pixels, surface.pixels + surface.imageSize};
}

// Starts from info, so the same call works for a created surface and for a loaded one, whose
// header lies 14 bytes into its block.
Bytes betweenHeaderAndPixels(const DIBitmap& surface, std::size_t size) {
  return {surface.info + Platform::bitmapInfoHeaderSize,
          surface.info + Platform::bitmapInfoHeaderSize + size};
}

// A surface whose every header field, table byte and pixel byte is known
// and unlike the defaults.
void makeSample(DIBitmap& surface, int width, int height, int bitCount) {
  surface.create(width, height, bitCount);
  for (int i = 0; i < surface.imageSize; ++i) {
    surface.pixels[i] = static_cast<std::uint8_t>(i * 13 + 5);
  }
  if (bitCount <= 8) {
    const std::size_t tableSize = std::size_t{4} << bitCount;
    for (std::size_t i = 0; i < tableSize; ++i) {
      surface.info[Platform::bitmapInfoHeaderSize + i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
  }
  Platform::BitmapInfoHeader fields = surface.readHeader();
  // create leaves both fields at 0. Two different values also show a mix-up of the two.
  fields.xPelsPerMeter = 2835;
  fields.yPelsPerMeter = 1417;
  // The header is reached through a byte pointer, so the changed fields go back with memcpy
  // instead of a write through a struct pointer.
  std::memcpy(surface.header, &fields, sizeof fields);
}

// Writes sample.bmp relative to the current directory, so it belongs in cases whose fixture has a
// ScratchDirectory. A 5 by 3 sample at 8 bits gives 54 + 1024 + 24 = 1102 bytes.
Bytes savedFileOf(int width, int height, int bitCount) {
  DIBitmap sample;
  makeSample(sample, width, height, bitCount);
  sample.saveFile("sample.bmp");
  return fileBytes("sample.bmp");
}

// Cases of one executable run side by side: each writes its files into a
// directory of its own.
class SurfaceFileTest : public ::testing::Test {
protected:
  void SetUp() override { Headless::reset(); }
  ScratchDirectory scratch;
};

class SurfaceRoundTripTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { Headless::reset(); }
  ScratchDirectory scratch;
};

TEST_P(SurfaceRoundTripTest, SavedFileHasTheBmpLayoutAndLoadsBackIdentical) {
  const int bitCount = GetParam();
  DIBitmap original;
  makeSample(original, 7, 5, bitCount);
  original.saveFile("round.bmp");
  const Bytes file = fileBytes("round.bmp");

  // 14 bytes of file header and 40 of information header come before the table or filler, so
  // pixels start at 1078 for 8 bits and at 58 for 24 and 32.
  const std::size_t pixelOffset = 54 + tableOrFiller(bitCount);
  ASSERT_EQ(file.size(), pixelOffset + std::size_t(original.imageSize));
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(little32(file, 2), file.size());
  // Reads the two reserved 16-bit fields in one go.
  EXPECT_EQ(little32(file, 6), 0u);
  EXPECT_EQ(little32(file, 10), pixelOffset);
  EXPECT_EQ(std::memcmp(file.data() + 14, original.header, Platform::bitmapInfoHeaderSize), 0);
  if (bitCount > 8) {
    // The filler has to be written as zeros.
    EXPECT_EQ(little32(file, 14 + Platform::bitmapInfoHeaderSize), 0u);
  }

  DIBitmap loaded;
  loaded.loadFile("round.bmp");
  ASSERT_FALSE(loaded.empty());
  // The loaded block is the whole file with its file header still in front, so every pointer into
  // it is 14 bytes further on than in a created surface.
  EXPECT_EQ(loaded.bufferSize, file.size());
  EXPECT_EQ(loaded.header, loaded.buffer.get() + 14);
  EXPECT_EQ(loaded.info, loaded.header);
  EXPECT_EQ(loaded.pixels, loaded.buffer.get() + pixelOffset);
  EXPECT_NE(loaded.handle, nullptr);
  EXPECT_EQ(std::memcmp(loaded.header, original.header, Platform::bitmapInfoHeaderSize), 0);
  EXPECT_EQ(loaded.width(), 7);
  EXPECT_EQ(loaded.height(), 5);
  EXPECT_EQ(loaded.bitCount(), bitCount);
  EXPECT_EQ(loaded.stride, original.stride);
  EXPECT_EQ(loaded.imageSize, original.imageSize);
  EXPECT_EQ(pixelBytes(loaded), pixelBytes(original));
  if (bitCount <= 8) {
    EXPECT_EQ(betweenHeaderAndPixels(loaded, tableOrFiller(bitCount)),
              betweenHeaderAndPixels(original, tableOrFiller(bitCount)));
    EXPECT_EQ(loaded.getPixel(3, 0), original.getPixel(3, 0));
  } else {
    EXPECT_EQ(loaded.getPixelColor(6, 4), original.getPixelColor(6, 4));
  }
}

// Both sides of the 8-bit limit are covered: 8, 4 and 1 have a colour table, 32 and 24 only the
// filler.
INSTANTIATE_TEST_SUITE_P(Depths, SurfaceRoundTripTest, ::testing::Values(8, 32, 24, 4, 1));

TEST_F(SurfaceFileTest, ImageMagickPalettedFileLoadsWithItsSizePaletteAndPixels) {
  if (std::system("command -v convert > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // 7 by 5 (rows padded to 8 bytes), 35 distinct colours, so that
  // ImageMagick writes 8 bits per pixel.
  const int width = 7;
  const int height = 5;
  auto colourAt = [](int x, int y) {
    // With x up to 6 and y up to 4 the channels stay within 0 to 255: red and green reach 240, and
    // blue goes down to 55. Red and green together identify the pixel, so no two colours are
    // alike.
    return std::array<int, 3>{x * 40, y * 60, 255 - (x + y) * 20};
  };
  {
    // The inner block closes the stream, and so writes the file out, before convert reads it.
    std::ofstream picture("picture.ppm");
    picture << "P3\n" << width << ' ' << height << "\n255\n";
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::array<int, 3> colour = colourAt(x, y);
        picture << colour[0] << ' ' << colour[1] << ' ' << colour[2] << '\n';
      }
    }
  }
  // The BMP3 prefix asks for the 40-byte header and the option turns run-length encoding off;
  // loadFile refuses larger headers and compressed pixels.
  ASSERT_EQ(std::system("convert picture.ppm -type Palette -compress none BMP3:picture.bmp"), 0);

  DIBitmap surface;
  surface.loadFile("picture.bmp");
  ASSERT_FALSE(surface.empty());
  ASSERT_EQ(surface.bitCount(), 8);
  EXPECT_EQ(surface.width(), width);
  EXPECT_EQ(surface.height(), height);
  EXPECT_EQ(surface.stride, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Colours are compared through the table, because ImageMagick decides which index each
      // colour gets.
      const std::uint8_t* quad =
          surface.info + Platform::bitmapInfoHeaderSize + 4 * surface.getPixel(x, y);
      const std::array<int, 3> colour = colourAt(x, y);
      EXPECT_EQ(quad[2], colour[0]) << "red at " << x << ", " << y;
      EXPECT_EQ(quad[1], colour[1]) << "green at " << x << ", " << y;
      EXPECT_EQ(quad[0], colour[2]) << "blue at " << x << ", " << y;
    }
  }
}

TEST_F(SurfaceFileTest, UnopenableFilesChangeNothing) {
  DIBitmap surface;
  makeSample(surface, 3, 3, 8);
  const Bytes before = pixelBytes(surface);
  // A file that cannot be opened leaves the old picture in place; one that opens but turns out to
  // be bad empties the surface, as the cases below show.
  surface.loadFile("no such file.bmp");
  surface.loadFile(nullptr);
  EXPECT_EQ(pixelBytes(surface), before);
  EXPECT_EQ(surface.width(), 3);

  surface.saveFile("no such directory/out.bmp");
  surface.saveFile(nullptr);
  EXPECT_EQ(pixelBytes(surface), before);
}

TEST_F(SurfaceFileTest, DirectoryOpensButIsRejected) {
  DIBitmap surface;
  makeSample(surface, 3, 3, 8);
  // On Linux a directory can be opened for reading and fails only when it is read, so it counts as
  // a bad file and not as an unopenable one.
  surface.loadFile(".");
  EXPECT_TRUE(surface.empty());
}

class TruncatedFileTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override { Headless::reset(); }
  ScratchDirectory scratch;
};

TEST_P(TruncatedFileTest, EveryShorterPrefixIsRejected) {
  const Bytes file = savedFileOf(5, 3, GetParam());
  // Covers each cut, from an empty file to one byte short: inside the file header, the information
  // header, the table and the pixels. At 8 bits that is 1102 lengths.
  for (std::size_t length = 0; length < file.size(); ++length) {
    writeFileBytes("truncated.bmp", Bytes(file.begin(), file.begin() + std::ptrdiff_t(length)));
    DIBitmap surface;
    // Filled first, so that the rejection has to empty the surface and not just leave it empty.
    surface.create(2, 2, 8);
    surface.loadFile("truncated.bmp");
    ASSERT_TRUE(surface.empty()) << length << " of " << file.size() << " bytes";
    ASSERT_EQ(surface.bufferSize, 0u);
  }
  // The uncut file must load, or the rejections above would prove nothing.
  writeFileBytes("whole.bmp", file);
  DIBitmap whole;
  whole.loadFile("whole.bmp");
  EXPECT_FALSE(whole.empty());
}

TEST_P(TruncatedFileTest, EveryShorterPrefixOfAPackedResourceIsRejected) {
  const Bytes file = savedFileOf(5, 3, GetParam());
  // A packed resource is the file without its 14-byte file header, so no stored pixel offset
  // exists and the loader has to work out where the pixels start.
  const Bytes packed(file.begin() + 14, file.end());
  for (std::size_t length = 0; length < packed.size(); ++length) {
    const Bytes prefix(packed.begin(), packed.begin() + std::ptrdiff_t(length));
    Headless::registerResource("BMP", Platform::ResourceType::bitmap, prefix);
    DIBitmap surface;
    surface.loadResource(nullptr, "BMP");
    ASSERT_TRUE(surface.empty()) << length << " of " << packed.size() << " bytes";
  }
  Headless::registerResource("BMP", Platform::ResourceType::bitmap, packed);
  DIBitmap whole;
  whole.loadResource(nullptr, "BMP");
  EXPECT_FALSE(whole.empty());
}

INSTANTIATE_TEST_SUITE_P(Depths, TruncatedFileTest, ::testing::Values(8, 32, 1));

// One little-endian field overwritten: at `offset` from the start of the
// file, or from the start of the information header.
struct Damage {
  const char* name;
  // Offsets in the information header are given from its own start, so one entry fits both a file,
  // where 14 is added, and a packed resource, where nothing is.
  bool inInfoHeader;
  std::size_t offset;
  std::size_t size;
  std::int64_t value;
};

void PrintTo(const Damage& damage, std::ostream* out) {
  *out << damage.name;
}

std::string damageName(const ::testing::TestParamInfo<Damage>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    // Test names cannot hold blanks or brackets, so "width 0" becomes width_0. The cast matters
    // because isalnum is undefined for negative char values. Names have to stay distinct within a
    // suite after the replacement.
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return name;
}

class DamagedFileTest : public ::testing::TestWithParam<Damage> {
protected:
  void SetUp() override { Headless::reset(); }
  ScratchDirectory scratch;
};

TEST_P(DamagedFileTest, IsRejectedAndLeavesTheSurfaceEmpty) {
  const Damage& damage = GetParam();
  Bytes file = savedFileOf(5, 3, 8);
  putLittle(file, damage.offset + (damage.inInfoHeader ? 14 : 0), damage.size, damage.value);
  writeFileBytes("damaged.bmp", file);

  DIBitmap surface;
  makeSample(surface, 4, 4, 8);
  surface.loadFile("damaged.bmp");
  EXPECT_TRUE(surface.empty());
  EXPECT_EQ(surface.bufferSize, 0u);
  EXPECT_EQ(surface.handle, nullptr);
}

// A fixture name of its own makes this a separate suite, so the file test above does not run for
// it and it can be given headerDamage alone.
class DamagedResourceTest : public DamagedFileTest {};

TEST_P(DamagedResourceTest, IsRejected) {
  const Damage& damage = GetParam();
  const Bytes file = savedFileOf(5, 3, 8);
  Bytes packed(file.begin() + 14, file.end());
  putLittle(packed, damage.offset, damage.size, damage.value);
  Headless::registerResource("sheet", Platform::ResourceType::bitmap, packed);

  DIBitmap surface;
  surface.loadResource(nullptr, "sheet");
  EXPECT_TRUE(surface.empty());
}

// Damage only a file can show. (Declaring 32 bits in a packed 8-bit bitmap
// leaves a usable, if odd, picture: its pixels then start after 44 bytes.)
const Damage fileDamage[] = {
    {"signature BA", false, 0, 2, 'B' | 'A' << 8},
    {"signature mb", false, 0, 2, 'm' | 'b' << 8},
    {"pixel offset 0", false, 10, 4, 0},
    {"pixel offset in the file header", false, 10, 4, 10},
    {"pixel offset in the info header", false, 10, 4, 40},
    {"pixel offset in the colour table", false, 10, 4, 54},
    {"pixel offset two bytes late", false, 10, 4, 1080},
    {"pixel offset past the end", false, 10, 4, 0x7FFFFFFF},
    {"pixel offset at the top", false, 10, 4, 0xFFFFFFFF},
    {"bit count 32 without the data", true, 14, 2, 32},
};

// The sample has 24 bytes of pixels in rows of 8. Width 9 needs rows of 12, so 36 bytes, and
// height 4 needs 32; widths 6 to 8 would still fit and are not damage. The 8-byte entry sets width
// and height together, to 65536 and 32768, whose product is 2^31.
const Damage headerDamage[] = {
    {"header size 12", true, 0, 4, 12},
    {"header size 108", true, 0, 4, 108},
    {"RLE8", true, 16, 4, 1},
    {"bit fields", true, 16, 4, 3},
    {"width 0", true, 4, 4, 0},
    {"width negative", true, 4, 4, -5},
    {"width beyond the data", true, 4, 4, 9},
    {"width at the top", true, 4, 4, 0x7FFFFFFF},
    {"height 0", true, 8, 4, 0},
    {"height negative (top-down)", true, 8, 4, -3},
    {"height beyond the data", true, 8, 4, 4},
    {"height at the top", true, 8, 4, 0x7FFFFFFF},
    {"stride times height past int", true, 4, 8, 0x00008000'00010000},
    {"bit count 0", true, 14, 2, 0},
    {"bit count 2", true, 14, 2, 2},
    {"bit count 16", true, 14, 2, 16},
    {"bit count 48", true, 14, 2, 48},
};

// In the file, pixels start at 1078 and end at 1102. Offset 1080 would end two bytes past that,
// and 32 bits would need 60 bytes where 24 are left.
INSTANTIATE_TEST_SUITE_P(FileHeaders, DamagedFileTest, ::testing::ValuesIn(fileDamage), damageName);
INSTANTIATE_TEST_SUITE_P(InfoHeaders, DamagedFileTest, ::testing::ValuesIn(headerDamage),
                         damageName);
INSTANTIATE_TEST_SUITE_P(InfoHeaders, DamagedResourceTest, ::testing::ValuesIn(headerDamage),
                         damageName);

TEST_F(SurfaceFileTest, ResourceLoadsAsAPackedBitmapWhateverTheCaseOfItsName) {
  // The sheet's shape: 512 by 64, 8 bits, 40 + 1024 + 32768 bytes.
  DIBitmap sheet;
  makeSample(sheet, 512, 64, 8);
  // A created surface's block already has the form of a packed bitmap, so it can be registered as
  // it is.
  const Bytes packed(sheet.buffer.get(), sheet.buffer.get() + sheet.bufferSize);
  ASSERT_EQ(packed.size(), 33832u);
  Headless::registerResource("BMP", Platform::ResourceType::bitmap, packed);

  DIBitmap loaded;
  loaded.loadResource(nullptr, "bmp");
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.bufferSize, 33832u);
  EXPECT_EQ(loaded.header, loaded.buffer.get());
  EXPECT_EQ(loaded.pixels, loaded.buffer.get() + 1064);
  EXPECT_EQ(loaded.stride, 512);
  EXPECT_EQ(loaded.imageSize, 32768);
  EXPECT_NE(loaded.handle, nullptr);
  EXPECT_EQ(Bytes(loaded.buffer.get(), loaded.buffer.get() + loaded.bufferSize), packed);
  // The last pixel of the top row lies at the very end of the stored image, so it confirms both
  // the pixel start and the stride.
  EXPECT_EQ(loaded.getPixel(511, 0), sheet.getPixel(511, 0));
}

TEST_F(SurfaceFileTest, TrueColourResourceHasItsPixelsAfterTheFiller) {
  DIBitmap picture;
  makeSample(picture, 3, 2, 32);
  const Bytes packed(picture.buffer.get(), picture.buffer.get() + picture.bufferSize);
  Headless::registerResource("photo", Platform::ResourceType::bitmap, packed);

  DIBitmap loaded;
  loaded.loadResource(nullptr, "PHOTO");
  ASSERT_FALSE(loaded.empty());
  // The header is followed by 4 filler bytes even without a table, hence 40 + 4.
  EXPECT_EQ(loaded.pixels, loaded.buffer.get() + 44);
  EXPECT_EQ(pixelBytes(loaded), pixelBytes(picture));
}

TEST_F(SurfaceFileTest, MissingResourceLeavesTheSurfaceEmpty) {
  DIBitmap sheet;
  makeSample(sheet, 4, 4, 8);
  const Bytes packed(sheet.buffer.get(), sheet.buffer.get() + sheet.bufferSize);
  // The name matches but the type does not, so the lookup must go by both.
  Headless::registerResource("ICON", Platform::ResourceType::iconGroup, packed);

  DIBitmap surface;
  makeSample(surface, 2, 2, 8);
  surface.loadResource(nullptr, "icon");
  EXPECT_TRUE(surface.empty());
  // Filled again, since the failed load before it has emptied the surface.
  makeSample(surface, 2, 2, 8);
  surface.loadResource(nullptr, nullptr);
  EXPECT_TRUE(surface.empty());
}

} // namespace
