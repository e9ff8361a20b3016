/*
 * Draws every picture of an Artwork onto one tall sheet. drawContactSheet first adds up the
 * heights of its sections, then makes the image and walks down it with a running y, each section
 * below the title led by a heading. The sum and the steps of y are written separately and must
 * agree: a section that grows in one has to grow in the other. Painter does the drawing and turns
 * palette indices into colours.
 */
#include "tools/sheettool/contactsheet.h"

#include <string>
#include <string_view>
#include <vector>

namespace SheetTool {

namespace {

constexpr int margin = 16;
constexpr int zoom = 4;
constexpr int columns = 16;
constexpr int tile = cellSize * zoom; // 64
// 72 pixels from tile to tile; the gap of 8 leaves room for the one-pixel frames of both
// neighbours.
constexpr int pitch = tile + 8;
// 2 * 16 + 16 * 72 = 1184 pixels.
constexpr int sheetWidthPixels = 2 * margin + columns * pitch;
constexpr Color background{28, 28, 36};
constexpr Color gridLine{78, 78, 100};
constexpr Color gameBackground{0, 0, 0};

// The tile behind these lines is 1144 pixels wide and the text starts 8 in, so 1136 / 16 = 71
// characters fit on a line.
const std::vector<std::string_view> sampleTexts = {
    "RuKaTo",
    "Press [Z] Key     Press [H] for Net Ranking",
    "SCORE: 1230   HISCORE: 98765   LIFE: 5",
    "Game Over  Got Wings  Jump up  Life up  Score +  Score ++",
    "-42  0123456789  ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz  !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
};

// Keeps references only, so the image and the artwork must outlive it.
class Painter {
public:
  Painter(RgbaImage& target, const Artwork& artwork) : target(target), artwork(artwork) {}

  // Index 0 is left out, so the picture lies over whatever is beneath.
  void drawPicture(const IndexedImage& picture, int left, int top, int factor) {
    // Runs over target pixels; the integer division repeats each source pixel. At factor 4, target
    // columns 4 to 7 all read source column 1.
    for (int y = 0; y < picture.height * factor; ++y) {
      for (int x = 0; x < picture.width * factor; ++x) {
        std::uint8_t index = picture.at(x / factor, y / factor);
        if (index != 0) {
          target.set(left + x, top + y, artwork.palette.colors[index]);
        }
      }
    }
  }

  // A black tile, the game's background, in a one-pixel frame.
  void drawTile(int left, int top, int width, int height) {
    // The frame lies outside the given rectangle and is painted first as a full block, which the
    // tile then covers except for its rim.
    target.fillRectangle(left - 1, top - 1, width + 2, height + 2, gridLine);
    target.fillRectangle(left, top, width, height, gameBackground);
  }

  void drawText(int left, int top, std::string_view text, int factor = 1) {
    int x = left;
    for (char character : text) {
      // A plain char may be signed; without the cast, bytes above 127 could turn into negative
      // codes.
      int code = static_cast<unsigned char>(character);
      if (code >= firstGlyphCode && code < firstGlyphCode + glyphCount) {
        drawPicture(artwork.glyphs[static_cast<std::size_t>(code - firstGlyphCode)], x, top,
                    factor);
      }
      // Characters without a glyph advance too and leave a gap.
      x += glyphSize * factor;
    }
  }

private:
  RgbaImage& target;
  const Artwork& artwork;
};

} // namespace

RgbaImage drawContactSheet(const Artwork& artwork) {
  constexpr int labelGap = 24;
  constexpr int cellRows = cellCount / columns;
  // 96 / 16 = 6 rows. The division drops a remainder, so a count that is no multiple of the
  // columns would lose its last row from the height.
  constexpr int glyphRows = glyphCount / columns;
  // Label, gap, tile and the space below: 16 + 4 + 64 + 12 = 96.
  constexpr int cellRowHeight = glyphSize + 4 + tile + 12;
  constexpr int sampleLineHeight = glyphSize + 6;
  int height = margin + 2 * glyphSize + 8;
  height += labelGap + cellRows * cellRowHeight;
  height += labelGap + 2 * cellSize + 16;
  height += labelGap + glyphRows * pitch;
  height += labelGap + static_cast<int>(sampleTexts.size()) * sampleLineHeight + 16;
  height += labelGap + iconSize * zoom + margin;

  RgbaImage image(sheetWidthPixels, height);
  image.fillRectangle(0, 0, image.width, image.height, background);
  Painter painter(image, artwork);
  int y = margin;
  painter.drawText(margin, y, "RuKaTo artwork", 2);
  y += 2 * glyphSize + 8;

  painter.drawText(margin, y, "Sprite cells, x4");
  y += labelGap;
  for (int cell = 0; cell < cellCount; ++cell) {
    // Cell 18 falls in column 2 of row 1: left is 16 + 2 * 72 = 160 and top is y + 96.
    int left = margin + (cell % columns) * pitch;
    int top = y + (cell / columns) * cellRowHeight;
    painter.drawText(left, top, std::to_string(cell));
    // The tile has to come before the picture, as it fills its whole area.
    painter.drawTile(left, top + glyphSize + 4, tile, tile);
    painter.drawPicture(artwork.cells[static_cast<std::size_t>(cell)], left, top + glyphSize + 4,
                        zoom);
  }
  y += cellRows * cellRowHeight;

  painter.drawText(margin, y, "The strip as the game draws it, x2");
  y += labelGap;
  painter.drawTile(margin, y, cellCount * cellSize * 2, cellSize * 2);
  for (int cell = 0; cell < cellCount; ++cell) {
    painter.drawPicture(artwork.cells[static_cast<std::size_t>(cell)], margin + cell * cellSize * 2,
                        y, 2);
  }
  y += 2 * cellSize + 16;

  painter.drawText(margin, y, "Font, codes 32 to 127, x4");
  y += labelGap;
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    int left = margin + (glyph % columns) * pitch;
    int top = y + (glyph / columns) * pitch;
    painter.drawTile(left, top, tile, tile);
    painter.drawPicture(artwork.glyphs[static_cast<std::size_t>(glyph)], left, top, zoom);
  }
  y += glyphRows * pitch;

  painter.drawText(margin, y, "Texts at the size the game writes them");
  y += labelGap;
  // Leaving out the gap after the last column lines the right edge up with the grids above.
  painter.drawTile(margin, y, columns * pitch - 8,
                   static_cast<int>(sampleTexts.size()) * sampleLineHeight + 6);
  for (std::size_t line = 0; line < sampleTexts.size(); ++line) {
    painter.drawText(margin + 8, y + 4 + static_cast<int>(line) * sampleLineHeight,
                     sampleTexts[line]);
  }
  y += static_cast<int>(sampleTexts.size()) * sampleLineHeight + 16;

  painter.drawText(margin, y, "Icon, x4 and x1");
  y += labelGap;
  painter.drawTile(margin, y, iconSize * zoom, iconSize * zoom);
  painter.drawPicture(artwork.icon, margin, y, zoom);
  // The small icon stands 24 pixels right of the large one, at 16 + 128 + 24 = 168.
  painter.drawTile(margin + iconSize * zoom + 24, y, iconSize, iconSize);
  painter.drawPicture(artwork.icon, margin + iconSize * zoom + 24, y, 1);
  return image;
}

} // namespace SheetTool
