// The artwork as the game receives it: the sprite sheet built from the text
// pictures (format, layout, pixels, the resource lookup), the pictures each
// part of the game cuts out of it, the font, the icon files, the contact
// sheet, and the sheet tool's answer to faulty sources.
#include "framework/dibitmap.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"
#include "testfiles.h"
#include "tests/scratchdirectory.h"
#include "tools/common/crc32.h"
#include "tools/sheettool/artwork.h"
#include "tools/sheettool/contactsheet.h"
#include "tools/sheettool/deflate.h"
#include "tools/sheettool/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using SheetTool::Artwork;
using SheetTool::Color;
using SheetTool::IndexedImage;
using TestFiles::fileBytes;
using TestFiles::fileLines;
using TestFiles::fileText;

// The tests set the text sources in the source tree against the files made from them in the build
// tree, so the resources must be built before the tests run.
const std::string sourceDirectory = std::string(RUKATO_SOURCE_DIR) + "/resources/";
const std::string outputDirectory = std::string(RUKATO_BINARY_DIR) + "/resources/";
const std::string sheetTool = RUKATO_SHEET_TOOL;

// File header 14, information header 40, 256 palette entries of 4 bytes, then one byte per pixel:
// 14 + 40 + 1024 + 32768 = 33846. Rows of a bitmap are padded to 4 bytes, which 512 already
// satisfies.
constexpr int sheetFileSize = 14 + Platform::bitmapInfoHeaderSize + 1024 + 512 * 64;
// The pixels follow the two headers and the palette, at 14 + 40 + 1024 = 1078.
constexpr int pixelOffset = 14 + Platform::bitmapInfoHeaderSize + 1024;

// Starts at the highest byte and shifts each lower one in below it: the two bytes 0x00 0x02 give
// 0x02, then 0x0200 = 512. Reading past the end throws, through at().
std::uint32_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int byte = size - 1; byte >= 0; --byte) {
    value = value << 8 | bytes.at(offset + static_cast<std::size_t>(byte));
  }
  return value;
}

// The four files in the order that readArtwork() takes them: palette, sprites, font, icon.
SheetTool::ArtworkFiles committedSources() {
  return {sourceDirectory + "palette.txt", sourceDirectory + "sprites.txt",
          sourceDirectory + "font.txt", sourceDirectory + "icon.txt"};
}

// The index the sheet must hold at (x, y), y counted from the top: the strip
// of cells in rows 0 to 15, then the font, 32 glyphs a row from code 32.
std::uint8_t expectedSheetIndex(const Artwork& artwork, int x, int y) {
  if (y < 16) {
    return artwork.cells[static_cast<std::size_t>(x / 16)].at(x % 16, y);
  }
  // The pixel (20, 40) lies in the second font row and second column: 32 + 1 * 32 + 1 = 65, the
  // glyph 'A', at its own pixel (4, 8). The three font rows cover the codes 32 to 127.
  int code = 32 + (y - 16) / 16 * 32 + x / 16;
  return artwork.glyphs[static_cast<std::size_t>(code - 32)].at(x % 16, (y - 16) % 16);
}

// Compares the name exactly, unlike the game's own lookup, which ignores case. Null when there is
// no such resource.
const Resources::EmbeddedResource* embeddedResource(const std::string& name) {
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    if (resource.name == name) {
      return &resource;
    }
  }
  return nullptr;
}

// Relies on the shell's exit status, which is 0 only if the command was found and ran. Tests that
// need a decoder skip themselves when this is false.
bool imageMagickPresent() {
  return std::system("convert -version >/dev/null 2>&1") == 0;
}

// Decodes a picture file with ImageMagick into RGBA bytes, top row first.
std::vector<std::uint8_t> decodeWithImageMagick(const std::filesystem::path& picture,
                                                const std::filesystem::path& raw) {
  // The "rgba:" prefix fixes the output format whatever the file is called, and a depth of 8 makes
  // it 4 bytes a pixel with no header. So a picture of w x h pixels gives w * h * 4 bytes.
  std::string command =
      "convert \"" + picture.string() + "\" -depth 8 \"rgba:" + raw.string() + "\" 2>/dev/null";
  // A failed conversion gives an empty vector, which then fails the caller's comparison; a raw
  // file left by an earlier conversion is not read by mistake.
  if (std::system(command.c_str()) != 0) {
    return {};
  }
  return fileBytes(raw);
}

// A part of a cell, in the cell's own pixels.
struct Region {
  int cell;
  int left;
  int top;
  int width;
  int height;
  // Names the picture in failure messages, and is the key by which pictureNamed() finds it.
  const char* picture;
};

// Index 0 is the transparent one, so every other index counts as drawn.
int opaquePixels(const Artwork& artwork, const Region& region) {
  const IndexedImage& cell = artwork.cells[static_cast<std::size_t>(region.cell)];
  int count = 0;
  for (int y = region.top; y < region.top + region.height; ++y) {
    for (int x = region.left; x < region.left + region.width; ++x) {
      count += cell.at(x, y) != 0 ? 1 : 0;
    }
  }
  return count;
}

struct ColorSum {
  double red = 0;
  double green = 0;
  double blue = 0;
  int count = 0;
};

// The mean colour of the region's coloured pixels (greys and the outline
// left out), or of all its opaque pixels when it has no coloured ones.
Color meanColor(const Artwork& artwork, const Region& region) {
  const IndexedImage& cell = artwork.cells[static_cast<std::size_t>(region.cell)];
  ColorSum colored;
  ColorSum opaque;
  for (int y = region.top; y < region.top + region.height; ++y) {
    for (int x = region.left; x < region.left + region.width; ++x) {
      if (cell.at(x, y) == 0) {
        continue;
      }
      Color color = artwork.palette.colors[cell.at(x, y)];
      // The distance between the strongest and weakest channel tells colour from grey: (200, 150,
      // 150) has 50 and counts as coloured, (120, 120, 110) has 10 and does not.
      int spread = std::max({color.red, color.green, color.blue}) -
                   std::min({color.red, color.green, color.blue});
      // Each opaque pixel goes into `opaque`; one with enough colour goes into `colored` as well.
      // For the others the second entry is null and is passed over.
      for (ColorSum* sum : {&opaque, spread >= 48 ? &colored : nullptr}) {
        if (sum != nullptr) {
          sum->red += color.red;
          sum->green += color.green;
          sum->blue += color.blue;
          ++sum->count;
        }
      }
    }
  }
  const ColorSum& sum = colored.count > 0 ? colored : opaque;
  // A region without any opaque pixel has no mean. Returning here avoids a division by zero.
  if (sum.count == 0) {
    return {};
  }
  // The fraction is cut off. A mean of channel values cannot exceed 255, so it fits the byte.
  return {static_cast<std::uint8_t>(sum.red / sum.count),
          static_cast<std::uint8_t>(sum.green / sum.count),
          static_cast<std::uint8_t>(sum.blue / sum.count)};
}

// Reads the committed sources anew for each test, so the built files are checked against the text
// pictures rather than against one another.
class ArtworkTest : public ::testing::Test {
protected:
  void SetUp() override {
    SheetTool::SourceError error;
    std::optional<Artwork> read = SheetTool::readArtwork(committedSources(), error);
    // A fatal failure in SetUp() keeps the test's body from running on an empty artwork.
    ASSERT_TRUE(read.has_value()) << error.text();
    artwork = std::move(*read);
  }

  Artwork artwork;
};

TEST_F(ArtworkTest, SheetFileIsAnUncompressedBottomUp8BitBitmapWithTheSourcesPixels) {
  std::vector<std::uint8_t> file = fileBytes(outputDirectory + "sheet.bmp");
  // Fatal, because the checks below index the file without testing the range.
  ASSERT_EQ(file.size(), static_cast<std::size_t>(sheetFileSize));
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(littleEndian(file, 2, 4), static_cast<std::uint32_t>(sheetFileSize));
  EXPECT_EQ(littleEndian(file, 10, 4), static_cast<std::uint32_t>(pixelOffset));
  EXPECT_EQ(littleEndian(file, 14, 4), 40U);  // information header size
  EXPECT_EQ(littleEndian(file, 18, 4), 512U); // width
  EXPECT_EQ(littleEndian(file, 22, 4), 64U);  // height, positive: rows bottom-up
  EXPECT_EQ(littleEndian(file, 26, 2), 1U);   // planes
  EXPECT_EQ(littleEndian(file, 28, 2), 8U);   // bits per pixel
  EXPECT_EQ(littleEndian(file, 30, 4), 0U);   // BI_RGB
  std::uint32_t colorsUsed = littleEndian(file, 46, 4);
  // In a bitmap of 8 bits a 0 here stands for the full 256 colours, so both spellings are
  // accepted.
  EXPECT_TRUE(colorsUsed == 0 || colorsUsed == 256) << colorsUsed;

  for (int index = 0; index < 256; ++index) {
    const Color& color = artwork.palette.colors[static_cast<std::size_t>(index)];
    // The palette begins after the headers, at 14 + 40 = 54. Each entry has 4 bytes in the order
    // blue, green, red and a reserved one, which is not checked.
    std::size_t entry = 54 + 4 * static_cast<std::size_t>(index);
    EXPECT_EQ(file[entry], color.blue) << "colour " << index;
    EXPECT_EQ(file[entry + 1], color.green) << "colour " << index;
    EXPECT_EQ(file[entry + 2], color.red) << "colour " << index;
  }
  int mismatches = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 512; ++x) {
      // The last row of the picture is stored first. The top row, y = 0, therefore begins at 1078
      // + 63 * 512 = 33334.
      std::size_t stored = pixelOffset + static_cast<std::size_t>((63 - y) * 512 + x);
      // The count goes up only on a mismatch, as && evaluates its right side last. The first five
      // are described one by one; the check after the loop gives the total.
      if (file[stored] != expectedSheetIndex(artwork, x, y) && ++mismatches <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") holds " << int{file[stored]}
                      << ", the sources say " << int{expectedSheetIndex(artwork, x, y)};
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(ArtworkTest, EmbeddedBitmapIsThePackedSheetAndLoadsThroughTheResourceLookup) {
  const Resources::EmbeddedResource* bitmap = embeddedResource("BMP");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->type, Platform::ResourceType::bitmap);
  std::vector<std::uint8_t> file = fileBytes(outputDirectory + "sheet.bmp");
  // The sheet file without its 14 bytes of file header, 33846 - 14 = 33832, as bitmap resources
  // are stored. The comparison below starts at byte 14 for the same reason.
  ASSERT_EQ(bitmap->bytes.size(), 33832U);
  ASSERT_EQ(file.size(), static_cast<std::size_t>(sheetFileSize));
  EXPECT_TRUE(std::equal(bitmap->bytes.begin(), bitmap->bytes.end(), file.begin() + 14));

  // Clears the headless state first, so the lookups below can find only what is registered here.
  Headless::reset();
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    Headless::registerResource(resource.name, resource.type, resource.bytes);
  }
  Morvane::DIBitmap sheet;
  // Asks in small letters for what is registered as "BMP", so the load also relies on the lookup
  // ignoring case.
  sheet.loadResource(nullptr, "bmp");
  ASSERT_EQ(sheet.width(), 512);
  ASSERT_EQ(sheet.height(), 64);
  ASSERT_EQ(sheet.bitCount(), 8);
  int mismatches = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 512; ++x) {
      // getPixel() counts y from the top, as expectedSheetIndex() does, so the bottom-up storage
      // must not be visible here.
      mismatches += sheet.getPixel(x, y) != expectedSheetIndex(artwork, x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(mismatches, 0);

  std::span<const std::uint8_t> icon =
      Platform::findResource(nullptr, "icon", Platform::ResourceType::iconGroup);
  std::vector<std::uint8_t> iconFile = fileBytes(outputDirectory + "rukato.ico");
  // Without this, an icon that was not found and a file that is empty would compare as equal.
  ASSERT_FALSE(iconFile.empty());
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), iconFile.begin(), iconFile.end()));
}

// Every picture the game cuts out of the strip, at the size it cuts it.
const std::vector<Region> usedPictures = {
    {0, 0, 0, 16, 16, "mouse left, step 1"},
    {1, 0, 0, 16, 16, "mouse left, step 2"},
    {2, 0, 0, 16, 16, "mouse right, step 1"},
    {3, 0, 0, 16, 16, "mouse right, step 2"},
    {4, 0, 0, 16, 16, "winged mouse left, 1"},
    {5, 0, 0, 16, 16, "winged mouse left, 2"},
    {6, 0, 0, 16, 16, "winged mouse right, 1"},
    {7, 0, 0, 16, 16, "winged mouse right, 2"},
    {8, 0, 0, 16, 16, "cloud, left part"},
    {9, 0, 0, 16, 16, "cloud, right part"},
    {15, 0, 0, 8, 8, "white star"},
    {15, 0, 8, 8, 8, "yellow star"},
    {15, 8, 0, 8, 8, "blue star"},
    {15, 8, 8, 8, 8, "red star"},
    {16, 0, 0, 16, 16, "cheese"},
    {17, 0, 0, 16, 16, "cake"},
    {18, 0, 0, 8, 16, "red wine"},
    {18, 8, 0, 8, 16, "white wine"},
    {20, 0, 0, 16, 16, "mousetrap"},
    {21, 0, 0, 8, 16, "pale blue icicle"},
    {21, 8, 0, 8, 16, "violet icicle"},
    {22, 0, 0, 16, 16, "rock"},
};

// The name must be spelled as in usedPictures. The reference leads into that vector, which lives
// as long as the program.
const Region& pictureNamed(const std::string& name) {
  return *std::find_if(usedPictures.begin(), usedPictures.end(),
                       [&](const Region& region) { return region.picture == name; });
}

TEST_F(ArtworkTest, EveryPictureTheGameUsesIsDrawnAndEveryOtherCellIsEmpty) {
  for (const Region& region : usedPictures) {
    // More than a few stray pixels are asked for: even the smallest pictures, the stars, have 64
    // pixels to fill.
    EXPECT_GT(opaquePixels(artwork, region), 8) << region.picture;
  }
  // The cells of the 32 that do not occur in usedPictures. A picture added to one of them has to
  // move from this list to that one.
  for (int cell : {10, 11, 12, 13, 14, 19, 23, 24, 25, 26, 27, 28, 29, 30, 31}) {
    EXPECT_EQ(opaquePixels(artwork, {cell, 0, 0, 16, 16, "unused"}), 0) << "cell " << cell;
  }
}

// The game cuts these cells into halves or quarters, so no picture may
// reach across into its neighbour's part.
TEST_F(ArtworkTest, PicturesSharingACellKeepToTheirOwnPart) {
  struct SharedCell {
    int cell;
    int partWidth;
    int partHeight;
  };
  for (SharedCell shared : {SharedCell{15, 8, 8}, SharedCell{18, 8, 16}, SharedCell{21, 8, 16}}) {
    const IndexedImage& cell = artwork.cells[static_cast<std::size_t>(shared.cell)];
    // Numbers the parts row by row. In cell 15 with parts of 8 x 8, (9, 3) is in part 1 and (3, 9)
    // in part 2; where the parts are 16 high, y adds nothing and only left and right remain.
    auto part = [&](int x, int y) { return y / shared.partHeight * 2 + x / shared.partWidth; };
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Looks at all eight neighbours, so pictures touching at a corner count too. The pixel
        // itself is also visited, which does no harm as it shares its own part.
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx;
            int ny = y + dy;
            // Only pairs of drawn pixels inside the cell matter; a transparent pixel on either
            // side separates the pictures.
            if (nx < 0 || ny < 0 || nx > 15 || ny > 15 || cell.at(x, y) == 0 ||
                cell.at(nx, ny) == 0) {
              continue;
            }
            EXPECT_EQ(part(x, y), part(nx, ny))
                << "cell " << shared.cell << ": the picture at (" << x << ", " << y
                << ") touches the one at (" << nx << ", " << ny << ")";
          }
        }
      }
    }
  }
}

// The game picks these parts by kind, so each must show its own colour.
TEST_F(ArtworkTest, ThePartsOfSharedCellsHaveTheirColours) {
  // The bounds in the predicates below apply to the mean from meanColor(), not to single pixels,
  // so a picture may be shaded as long as its overall colour holds.
  struct ColorCase {
    Region region;
    std::function<bool(Color)> fits;
    const char* expected;
  };
  // The sum is computed as int, so adding 80 to a channel does not wrap around at 255.
  auto yellowish = [](Color c) { return c.red > 180 && c.green > 150 && c.blue + 80 < c.red; };
  auto blue = [](Color c) { return c.blue > c.red + 80 && c.blue > c.green + 40; };
  auto red = [](Color c) { return c.red > c.green + 100 && c.red > c.blue + 100; };
  auto white = [](Color c) { return std::min({c.red, c.green, c.blue}) > 200; };
  auto violet = [](Color c) { return c.blue > c.green + 60 && c.red > c.green + 30; };
  auto grey = [](Color c) {
    return std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue}) < 40;
  };
  // The white wine is held to the yellow test, not the white one: it is drawn straw-coloured, and
  // must differ from the red wine beside it.
  const std::vector<ColorCase> cases = {
      {pictureNamed("white star"), white, "white"},
      {pictureNamed("yellow star"), yellowish, "yellow"},
      {pictureNamed("blue star"), blue, "blue"},
      {pictureNamed("red star"), red, "red"},
      {pictureNamed("cheese"), yellowish, "yellow"},
      {pictureNamed("red wine"), red, "red"},
      {pictureNamed("white wine"), yellowish, "straw"},
      {pictureNamed("pale blue icicle"), blue, "pale blue"},
      {pictureNamed("violet icicle"), violet, "violet"},
      {pictureNamed("rock"), grey, "grey"},
  };
  for (const ColorCase& colorCase : cases) {
    Color mean = meanColor(artwork, colorCase.region);
    EXPECT_TRUE(colorCase.fits(mean))
        << colorCase.region.picture << " should be " << colorCase.expected << ", its mean is ("
        << int{mean.red} << ", " << int{mean.green} << ", " << int{mean.blue} << ")";
  }
}

TEST_F(ArtworkTest, MouseStepsAndWingsAreDifferentPictures) {
  // Compares the two steps of each pair: 0 with 1, 2 with 3, 4 with 5 and 6 with 7.
  for (int step = 0; step < 8; step += 2) {
    EXPECT_NE(artwork.cells[static_cast<std::size_t>(step)],
              artwork.cells[static_cast<std::size_t>(step + 1)])
        << "cells " << step << " and " << step + 1;
  }
  // The winged pictures follow four cells after the plain ones in the same order, so cell 2 is
  // compared with cell 6.
  for (int cell = 0; cell < 4; ++cell) {
    EXPECT_NE(artwork.cells[static_cast<std::size_t>(cell)],
              artwork.cells[static_cast<std::size_t>(cell + 4)])
        << "cell " << cell << " and its winged picture";
  }
}

TEST_F(ArtworkTest, EveryPrintableGlyphIsDrawnAndUnlikeEveryOther) {
  auto glyph = [&](int code) -> const IndexedImage& {
    // The glyphs are stored from the space on, so 'A', code 65, is at 33.
    return artwork.glyphs[static_cast<std::size_t>(code - 32)];
  };
  EXPECT_TRUE(std::all_of(glyph(' ').pixels.begin(), glyph(' ').pixels.end(),
                          [](std::uint8_t index) { return index == 0; }))
      << "the space must leave what is beneath it";
  for (int code = 33; code <= 126; ++code) {
    EXPECT_TRUE(std::any_of(glyph(code).pixels.begin(), glyph(code).pixels.end(),
                            [](std::uint8_t index) { return index != 0; }))
        << "glyph " << code << " '" << static_cast<char>(code) << "' is blank";
    // Starting after `code` compares each pair once and never a glyph with itself.
    for (int other = code + 1; other <= 126; ++other) {
      EXPECT_NE(glyph(code), glyph(other)) << "'" << static_cast<char>(code) << "' and '"
                                           << static_cast<char>(other) << "' look the same";
    }
  }
}

// The sizes Explorer and the taskbar ask for, the drawn 32 x 32 first (the
// one a reader of the first image takes), each of 256 colours with its mask,
// stored one after the other as the directory says.
TEST_F(ArtworkTest, IconFileHoldsTheIconInEverySizeOf256ColoursWithItsMask) {
  const std::vector<int> sizes{32, 16, 24, 48, 256};
  std::vector<std::uint8_t> ico = fileBytes(outputDirectory + "rukato.ico");
  ASSERT_GE(ico.size(), 6U + 16 * sizes.size());
  EXPECT_EQ(littleEndian(ico, 0, 2), 0U); // reserved
  EXPECT_EQ(littleEndian(ico, 2, 2), 1U); // icon
  ASSERT_EQ(littleEndian(ico, 4, 2), sizes.size());
  // The first image follows directly on the 6-byte header and the five 16-byte entries, at 86. The
  // loop then moves this on by each image's size, so gaps and overlaps both show.
  std::size_t expectedOffset = 6 + 16 * sizes.size();
  for (std::size_t entry = 0; entry < sizes.size(); ++entry) {
    const int size = sizes[entry];
    const std::size_t at = 6 + 16 * entry;
    // One bit a pixel, rounded up to whole groups of 4 bytes: 16 pixels take 4 bytes, 48 pixels
    // take (48 + 31) / 32 * 4 = 8.
    const std::size_t maskRow = static_cast<std::size_t>((size + 31) / 32 * 4);
    // Header, palette, colour pixels and mask. For 32 x 32 this is 40 + 1024 + 1024 + 4 * 32 =
    // 2216. The colour rows need no padding, as each of the sizes is a multiple of 4.
    const std::size_t imageSize = Platform::bitmapInfoHeaderSize + 1024 +
                                  static_cast<std::size_t>(size * size) +
                                  maskRow * static_cast<std::size_t>(size);
    EXPECT_EQ(ico[at], size & 0xFF) << size; // 256 is written as 0
    EXPECT_EQ(ico[at + 1], size & 0xFF) << size;
    EXPECT_EQ(littleEndian(ico, at + 6, 2), 8U) << size; // bits per pixel
    EXPECT_EQ(littleEndian(ico, at + 8, 4), imageSize) << size;
    // Fatal, with the one below, because the reads that follow use this offset within the file.
    ASSERT_EQ(littleEndian(ico, at + 12, 4), expectedOffset) << size;
    ASSERT_LE(expectedOffset + imageSize, ico.size()) << size;
    EXPECT_EQ(littleEndian(ico, expectedOffset + 4, 4), static_cast<std::uint32_t>(size));
    EXPECT_EQ(littleEndian(ico, expectedOffset + 8, 4), static_cast<std::uint32_t>(2 * size))
        << "the colours and the mask";
    expectedOffset += imageSize;
  }
  // Nothing may follow the last image.
  EXPECT_EQ(expectedOffset, ico.size());

  // Stands after the checks of the file's structure, so those are made even where the pictures
  // cannot be decoded.
  if (!imageMagickPresent()) {
    GTEST_SKIP() << "ImageMagick's convert is not installed: the decoded icons are not checked";
  }
  ScratchDirectory scratch;
  for (std::size_t entry = 0; entry < sizes.size(); ++entry) {
    const int size = sizes[entry];
    // The number in brackets makes ImageMagick decode just that image of the file, counted from 0
    // in the directory's order.
    std::vector<std::uint8_t> decoded = decodeWithImageMagick(
        outputDirectory + "rukato.ico[" + std::to_string(entry) + "]", scratch.path / "icon.rgba");
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(size * size * 4)) << size;
    // Each pixel is the drawn one nearest to it: at 16 every other one, at
    // 256 each an 8 x 8 block.
    int wrong = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        // Scales the position down or up with whole-number division: at 16 pixels, x = 5 takes
        // column 10; at 48, column 3; at 256, x = 17 takes column 2.
        const std::uint8_t index = artwork.icon.at(x * 32 / size, y * 32 / size);
        const std::uint8_t* pixel = &decoded[static_cast<std::size_t>((y * size + x) * 4)];
        const Color color = artwork.palette.colors[index];
        // A transparent pixel has no colour that matters, so the decoded one is taken over as
        // expected and only its alpha must be 0. A drawn pixel must match in colour and be fully
        // opaque.
        const std::vector<int> expected =
            index == 0 ? std::vector<int>{pixel[0], pixel[1], pixel[2], 0}
                       : std::vector<int>{color.red, color.green, color.blue, 255};
        if (std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]} != expected) {
          ++wrong;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the drawn icon at " << size << " x " << size;
  }
}

TEST_F(ArtworkTest, IconPngsAreTheIconEnlargedByWholeFactors) {
  if (!imageMagickPresent()) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  ScratchDirectory scratch;
  for (int size : {64, 128}) {
    std::string name = "rukato-" + std::to_string(size) + ".png";
    std::vector<std::uint8_t> decoded =
        decodeWithImageMagick(outputDirectory + name, scratch.path / "icon.rgba");
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(size * size * 4)) << name;
    // 2 for the picture of 64 pixels and 4 for that of 128. With 2, the pixel (5, 9) must show the
    // drawn pixel (2, 4).
    int factor = size / 32;
    int mismatches = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        std::uint8_t index = artwork.icon.at(x / factor, y / factor);
        Color color = artwork.palette.colors[index];
        const std::uint8_t* pixel = &decoded[static_cast<std::size_t>((y * size + x) * 4)];
        // Only the alpha of a transparent pixel is compared, since its colour is not visible.
        bool fits = index == 0 ? pixel[3] == 0
                               : pixel[0] == color.red && pixel[1] == color.green &&
                                     pixel[2] == color.blue && pixel[3] == 255;
        mismatches += fits ? 0 : 1;
      }
    }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

TEST_F(ArtworkTest, CommittedContactSheetIsTheOneTheSourcesMake) {
  std::vector<std::uint8_t> built = fileBytes(outputDirectory + "artwork.png");
  ASSERT_FALSE(built.empty());
  // The committed picture is a copy of the built one, so any change to the sources or to the way
  // the sheet is drawn or packed needs a fresh copy in docs.
  EXPECT_TRUE(built == fileBytes(std::string(RUKATO_SOURCE_DIR) + "/docs/artwork.png"))
      << "docs/artwork.png is out of date: copy " << outputDirectory << "artwork.png over it";

  if (!imageMagickPresent()) {
    GTEST_SKIP() << "ImageMagick's convert is not installed: the compressed PNG is not decoded";
  }
  ScratchDirectory scratch;
  // Equal files could both be wrongly encoded. Drawing the sheet again and comparing it with the
  // decoded pixels checks the encoding itself.
  SheetTool::RgbaImage expected = SheetTool::drawContactSheet(artwork);
  std::vector<std::uint8_t> decoded =
      decodeWithImageMagick(outputDirectory + "artwork.png", scratch.path / "sheet.rgba");
  EXPECT_TRUE(decoded == expected.bytes) << "the contact sheet does not decode to its picture";
}

// Pictures that stress the compressor: noise beyond the 32 KiB window, runs
// longer than the longest match, and a single pixel.
TEST(PngTest, PicturesDecodeToTheirPixelsWithEitherDeflateMode) {
  if (!imageMagickPresent()) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // A fixed seed gives the same picture on each run, so a failure can be repeated.
  std::mt19937 random(1234);
  // 190 * 120 pixels of 4 bytes are 91200 bytes, well over twice the window of 32768.
  SheetTool::RgbaImage noise(190, 120);
  for (std::uint8_t& byte : noise.bytes) {
    // Replaces about one byte in four and leaves the rest as the image was created, which mixes
    // unpredictable bytes with ones that can be matched.
    byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : byte);
  }
  SheetTool::RgbaImage stripes(700, 40);
  for (int y = 0; y < stripes.height; ++y) {
    // Bands of seven rows with one red value each, from 0 up to 39 / 7 * 30 = 150. A row is 2800
    // equal pixels' bytes long, far more than the 258 bytes of deflate's longest match.
    stripes.fillRectangle(0, y, stripes.width, 1,
                          Color{static_cast<std::uint8_t>(y / 7 * 30), 90, 200});
  }
  SheetTool::RgbaImage single(1, 1);
  single.set(0, 0, Color{1, 2, 3}, 4);

  ScratchDirectory scratch;
  for (const SheetTool::RgbaImage* image : {&noise, &stripes, &single}) {
    for (SheetTool::DeflateMode mode :
         {SheetTool::DeflateMode::stored, SheetTool::DeflateMode::compressed}) {
      std::vector<std::uint8_t> png =
          SheetTool::encodePng(*image, SheetTool::PngChannels::rgba, mode);
      // The stream is a temporary, destroyed at the end of the statement. That closes the file, so
      // it is complete before the decoder opens it.
      std::ofstream(scratch.path / "picture.png", std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()),
                 static_cast<std::streamsize>(png.size()));
      std::vector<std::uint8_t> decoded =
          decodeWithImageMagick(scratch.path / "picture.png", scratch.path / "picture.rgba");
      EXPECT_TRUE(decoded == image->bytes)
          << image->width << " x " << image->height << " picture, "
          << (mode == SheetTool::DeflateMode::stored ? "stored" : "compressed");
    }
  }
}

// A PNG carries both sums: a CRC-32 for each chunk and an Adler-32 at the end of its compressed
// data. Checking them on their own shows whether a picture that will not decode has a wrong sum or
// a wrong stream.
TEST(PngTest, ChecksumsMatchTheirPublishedCheckValues) {
  std::string digits = "123456789";
  std::vector<std::uint8_t> bytes(digits.begin(), digits.end());
  EXPECT_EQ(ToolSupport::crc32(bytes), 0xCBF43926U);
  std::string word = "Wikipedia";
  EXPECT_EQ(SheetTool::adler32(std::vector<std::uint8_t>(word.begin(), word.end())), 0x11E60398U);
}

// The sheet tool run on copies of the sources in a scratch directory, one
// of them spoilt by a case.
class SheetToolTest : public ::testing::Test {
protected:
  void SetUp() override { copySources(); }

  // Also called between faults, to undo the previous one. Overwriting has to be allowed for that,
  // as copy_file() otherwise throws on an existing file.
  void copySources() {
    for (const char* name : {"palette.txt", "sprites.txt", "font.txt", "icon.txt"}) {
      std::filesystem::copy_file(sourceDirectory + name, scratch.path / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  std::filesystem::path path(const std::string& name) const { return scratch.path / name; }

  // The 1-based number of the first line of the file that starts with
  // `start`; 0 when there is none.
  int lineStartingWith(const std::string& name, const std::string& start) const {
    std::ifstream file(path(name));
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      // Searching backwards from position 0 can match only at the very start of the line.
      if (line.rfind(start, 0) == 0) {
        return number;
      }
    }
    return 0;
  }

  // The count is also the 1-based number of the last line.
  int lineCount(const std::string& name) const {
    std::ifstream file(path(name));
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
      ++count;
    }
    return count;
  }

  // Rewrites one line of a file (1-based).
  void editLine(const std::string& name, int number,
                const std::function<std::string(const std::string&)>& edit) {
    // The whole file is read before it is opened for writing, which empties it. The edit may
    // return text with a line break in it, and so make two lines out of one.
    std::vector<std::string> lines = fileLines(path(name));
    // A failure here leaves only this function; the calling test goes on.
    ASSERT_GE(number, 1);
    ASSERT_LE(number, static_cast<int>(lines.size()));
    lines[static_cast<std::size_t>(number - 1)] = edit(lines[static_cast<std::size_t>(number - 1)]);
    std::ofstream out(path(name), std::ios::trunc);
    for (const std::string& line : lines) {
      out << line << '\n';
    }
  }

  // Runs the tool on the four sources, asking for the sheet; keeps what it
  // printed on its error stream.
  int run(const std::string& fontFile = "font.txt") {
    // The paths are quoted for the shell. The error stream goes to a file, which each run
    // overwrites, so `errors` holds the messages of the last run alone.
    std::string command = "\"" + sheetTool + "\" --palette \"" + path("palette.txt").string() +
                          "\" --sprites \"" + path("sprites.txt").string() + "\" --font \"" +
                          path(fontFile).string() + "\" --icon \"" + path("icon.txt").string() +
                          "\" --sheet \"" + path("sheet.bmp").string() + "\" 2>\"" +
                          path("errors.txt").string() + "\"";
    // 0 means that the tool ran and reported success; the tests compare only with 0.
    int status = std::system(command.c_str());
    errors = fileText(path("errors.txt"));
    return status;
  }

  ScratchDirectory scratch;
  std::string errors;
};

TEST_F(SheetToolTest, UnchangedSourcesGiveTheBuiltSheet) {
  EXPECT_EQ(run(), 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_TRUE(fileBytes(path("sheet.bmp")) == fileBytes(outputDirectory + "sheet.bmp"));
}

TEST_F(SheetToolTest, FaultySourcesAreRejectedWithTheirFileAndLine) {
  struct Fault {
    const char* file;
    // The trailing blank in a start such as "cell 2 " matters: without it, "cell 20" would fit as
    // well.
    const char* lineStart; // the fault goes on the first line starting so,
    int rowsBelow;         // or on the one this far below it
    std::function<std::string(const std::string&)> edit;
    int reportedBelow; // where the fault is reported: the spoilt line or one more below
    const char* message;
  };
  auto drop = [](std::size_t count) {
    // The count is captured by value, since the function returned is called long after drop() has
    // ended. The text in replaceBy is captured the same way.
    return [count](const std::string& row) { return row.substr(count); };
  };
  auto replaceBy = [](std::string text) { return [text](const std::string&) { return text; }; };
  // Each entry spoils one line. Most are reported on that line itself; the doubled "legend k" is
  // inserted below the first, so its fault is expected one line further down.
  const std::vector<Fault> faults = {
      {"sprites.txt", "cell 16", 3, drop(1), 0, "characters wide"},
      {"sprites.txt", "cell 0", 5,
       [](std::string row) {
         row.front() = 'Z';
         return row;
       },
       0, "unknown character 'Z'"},
      {"sprites.txt", "cell 16", 0, replaceBy("cell 40 cheese"), 0, "is not a cell"},
      {"sprites.txt", "cell 17", 0, replaceBy("cell 16 cake"), 0, "already drawn"},
      {"sprites.txt", "cell 2 ", 0, replaceBy("cell 2 mirror 30"), 0, "mirror"},
      {"sprites.txt", "legend k", 0, replaceBy("legend k 1000"), 0, "not a number from 0 to 255"},
      {"font.txt", "glyph 65", 0, replaceBy("glyph 200 A"), 0, "character code"},
      {"font.txt", "glyph 66", 16, [](const std::string& row) { return row + "."; }, 0,
       "characters wide"},
      {"palette.txt", "  5 ", 0, replaceBy("  5 300 0 0"), 0, "not a number from 0 to 255"},
      {"palette.txt", "  9 ", 0, replaceBy("  7 1 2 3"), 0, "already given"},
      {"palette.txt", "  0 ", 0, replaceBy("  0 10 10 10"), 0, "must be black"},
      {"icon.txt", "icon", 32, drop(2), 0, "characters wide"},
      {"icon.txt", "legend k", 0, [](const std::string& row) { return row + "\nlegend k 2"; }, 1,
       "already stands for index 1"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(fault.file) + ", near \"" + fault.lineStart + "\": " + fault.message);
    // The order matters: fresh sources first, then the one fault, so that faults do not add up and
    // hide one another.
    copySources();
    int line = lineStartingWith(fault.file, fault.lineStart);
    // lineStartingWith() answers 0 when nothing matches. Stopping here keeps a changed source file
    // from having some other line spoilt.
    ASSERT_GT(line, 0);
    line += fault.rowsBelow;
    editLine(fault.file, line, fault.edit);
    // Makes sure that a sheet found after the run was written by that run.
    std::filesystem::remove(path("sheet.bmp"));
    EXPECT_NE(run(), 0);
    std::string place =
        path(fault.file).string() + ":" + std::to_string(line + fault.reportedBelow) + ": ";
    EXPECT_NE(errors.find(place), std::string::npos) << errors;
    EXPECT_NE(errors.find(fault.message), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(path("sheet.bmp"))) << "nothing is written on a fault";
  }
}

TEST_F(SheetToolTest, MissingLinesAndFilesAreNamed) {
  // No such file is ever copied into the scratch directory.
  EXPECT_NE(run("absent.txt"), 0);
  EXPECT_NE(errors.find(path("absent.txt").string() + ": cannot be read"), std::string::npos)
      << errors;
  // The last glyph cut short: the picture ends with the file.
  std::string font = fileText(path("font.txt"));
  // Starting the search two characters before the end skips the final line break and finds the one
  // before the last row. Cutting just after it removes that row and leaves the glyph with 15.
  font.resize(font.rfind('\n', font.size() - 2) + 1);
  std::ofstream(path("short.txt"), std::ios::binary) << font;
  // The fault is expected at the last line still present, whose number is lineCount().
  EXPECT_NE(run("short.txt"), 0);
  EXPECT_NE(
      errors.find(path("short.txt").string() + ":" + std::to_string(lineCount("short.txt")) + ": "),
      std::string::npos)
      << errors;
  EXPECT_NE(errors.find("ends after 15 of its 16 rows"), std::string::npos) << errors;

  // A palette without index 100.
  editLine("palette.txt", lineStartingWith("palette.txt", "100 "),
           [](const std::string&) { return "# gone"; });
  // Runs with the intact font again, so that the palette is the only fault. The file is checked
  // but no line number, as the fault is an entry that is not there.
  EXPECT_NE(run(), 0);
  EXPECT_NE(errors.find(path("palette.txt").string() + ":"), std::string::npos) << errors;
  EXPECT_NE(errors.find("index 100 has no colour"), std::string::npos) << errors;
}

} // namespace
