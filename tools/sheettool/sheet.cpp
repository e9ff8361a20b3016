/*
 * Lays the palette, sprite cells and glyphs out in an 8-bit bitmap, then flattens such a bitmap
 * into one run of bytes. drawSheet has to fill the sheet before packedBitmap copies it; an empty
 * sheet gives no bytes.
 */
#include "tools/sheettool/sheet.h"

#include "platform/platform.h"

namespace SheetTool {

namespace {

void drawCell(Morvane::DIBitmap& sheet, const IndexedImage& picture, int left, int top) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      sheet.setPixel(left + x, top + y, picture.at(x, y));
    }
  }
}

} // namespace

void drawSheet(const Artwork& artwork, Morvane::DIBitmap& sheet) {
  sheet.create(sheetWidth, sheetHeight, 8);
  for (int index = 0; index < paletteSize; ++index) {
    const Color& color = artwork.palette.colors[static_cast<std::size_t>(index)];
    // The colour table follows the information header, four bytes a colour and blue first: colour
    // 10 starts 40 bytes into the table.
    std::uint8_t* entry = sheet.info + Platform::bitmapInfoHeaderSize + 4 * index;
    entry[0] = color.blue;
    entry[1] = color.green;
    entry[2] = color.red;
    entry[3] = 0;
  }
  for (int cell = 0; cell < cellCount; ++cell) {
    drawCell(sheet, artwork.cells[static_cast<std::size_t>(cell)], cell * cellSize, 0);
  }
  // Glyph 33, code 65, lands at left 1 * 16 = 16 and top 16 + 1 * 16 = 32.
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    drawCell(sheet, artwork.glyphs[static_cast<std::size_t>(glyph)],
             (glyph % glyphsPerRow) * glyphSize, fontTop + (glyph / glyphsPerRow) * glyphSize);
  }
}

std::vector<std::uint8_t> packedBitmap(const Morvane::DIBitmap& sheet) {
  if (sheet.empty()) {
    return {};
  }
  // Header and table are copied as one run, so the table's 1024 bytes must directly follow the
  // header.
  std::size_t informationSize = Platform::bitmapInfoHeaderSize + std::size_t{4} * paletteSize;
  std::vector<std::uint8_t> bytes(sheet.info, sheet.info + informationSize);
  bytes.insert(bytes.end(), sheet.pixels, sheet.pixels + sheet.imageSize);
  return bytes;
}

} // namespace SheetTool
