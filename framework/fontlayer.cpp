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

// Walks the text: a line feed starts the next line, every other character
// takes one cell, and `draw` gets the pen and the cell of each character the
// font has. The device-context output moves the pen before each character,
// the surface output after it.
enum class Advance { afterCharacter, beforeCharacter };

template <class Draw>
void layOutText(const char* text, const DIBitmap& image, int glyphWidth, int glyphHeight,
                int firstChar, Advance advance, Draw draw) {
  int penX = 0;
  int penY = 0;
  for (const char* character = text; *character != '\0'; ++character) {
    const auto code = static_cast<unsigned char>(*character);
    if (code == lineFeed) {
      penY += glyphHeight;
      penX = 0;
      continue;
    }
    if (advance == Advance::beforeCharacter) {
      penX += glyphWidth;
    }
    const GlyphCell cell = findGlyph(image, glyphWidth, glyphHeight, firstChar, code);
    if (cell.present) {
      draw(penX, penY, cell);
    }
    if (advance == Advance::afterCharacter) {
      penX += glyphWidth;
    }
  }
}

} // namespace

void FontLayer::drawText(DIBitmap* target, int x, int y, const char* text) const {
  if (target == nullptr || text == nullptr || !image || !mask) {
    return;
  }
  layOutText(text, *image, glyphWidth, glyphHeight, firstChar, Advance::afterCharacter,
             [&](int penX, int penY, const GlyphCell& cell) {
               image->blitTransparent(target, x + penX, y + penY, glyphWidth, glyphHeight, cell.x,
                                      cell.y);
             });
}

void FontLayer::drawTextToDC(Platform::DeviceContextHandle dc, int x, int y,
                             const char* text) const {
  if (text == nullptr || !image || !mask) {
    return;
  }
  layOutText(text, *image, glyphWidth, glyphHeight, firstChar, Advance::beforeCharacter,
             [&](int penX, int penY, const GlyphCell& cell) {
               mask->drawToDC(dc, x + penX, y + penY, glyphWidth, glyphHeight, cell.x, cell.y,
                              RasterOperation::sourceAnd);
               image->drawToDC(dc, x + penX, y + penY, glyphWidth, glyphHeight, cell.x, cell.y,
                               RasterOperation::sourcePaint);
             });
}

} // namespace Morvane
