#include "framework/fontlayer.h"

namespace Morvane {

namespace {

constexpr unsigned char lineFeed = 10;
constexpr unsigned char lastCharInFont = 127;

// Where a glyph lies in the font picture, if the picture has it.
struct GlyphCell {
  bool present = false;
  int x = 0;
  int y = 0;
};

GlyphCell findGlyph(const DIBitmap& image, int glyphWidth, int glyphHeight, int firstChar,
                    unsigned char code) {
  if (glyphWidth < 1 || glyphHeight < 1 || code > lastCharInFont || code < firstChar) {
    return {};
  }
  const int perRow = image.width() / glyphWidth;
  const int rows = image.height() / glyphHeight;
  const int glyph = code - firstChar;
  if (perRow < 1 || glyph / perRow >= rows) {
    return {};
  }
  return {true, (glyph % perRow) * glyphWidth, (glyph / perRow) * glyphHeight};
}

} // namespace

void FontLayer::drawText(DIBitmap* target, int x, int y, const char* text) const {
  if (target == nullptr || text == nullptr || !image || !mask) {
    return;
  }
  int penX = 0;
  int penY = 0;
  for (const char* character = text; *character != '\0'; ++character) {
    const auto code = static_cast<unsigned char>(*character);
    if (code == lineFeed) {
      penY += glyphHeight;
      penX = 0;
      continue;
    }
    const GlyphCell cell = findGlyph(*image, glyphWidth, glyphHeight, firstChar, code);
    if (cell.present) {
      mask->blit(target, x + penX, y + penY, glyphWidth, glyphHeight, cell.x, cell.y,
                 RasterOperation::sourceAnd);
      image->blit(target, x + penX, y + penY, glyphWidth, glyphHeight, cell.x, cell.y,
                  RasterOperation::sourcePaint);
    }
    penX += glyphWidth;
  }
}

void FontLayer::drawTextToDC(Platform::DeviceContextHandle dc, int x, int y,
                             const char* text) const {
  if (text == nullptr || !image || !mask) {
    return;
  }
  int penX = 0;
  int penY = 0;
  for (const char* character = text; *character != '\0'; ++character) {
    const auto code = static_cast<unsigned char>(*character);
    if (code == lineFeed) {
      penY += glyphHeight;
      penX = 0;
      continue;
    }
    penX += glyphWidth;
    const GlyphCell cell = findGlyph(*image, glyphWidth, glyphHeight, firstChar, code);
    if (cell.present) {
      mask->drawToDC(dc, x + penX, y + penY, glyphWidth, glyphHeight, cell.x, cell.y,
                     RasterOperation::sourceAnd);
      image->drawToDC(dc, x + penX, y + penY, glyphWidth, glyphHeight, cell.x, cell.y,
                      RasterOperation::sourcePaint);
    }
  }
}

} // namespace Morvane
