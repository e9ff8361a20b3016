/*
 * Turns the text sources of the game's pictures into indexed images and gathers them into one
 * Artwork. readArtwork goes through the palette, sprites, font and icon in that order and stops at
 * the first that fails, handing the same error object to each step. Each of the three parsers
 * gives parsePictures a sizeOf callback, which judges a header and answers with the size its
 * picture must have, or with a message and no size. The parsers then put the accepted pictures in
 * their places and lean on what the callback has already checked.
 */
#include "tools/sheettool/artwork.h"

#include "tools/sheettool/pictures.h"
#include "tools/sheettool/sourcetext.h"

namespace SheetTool {

namespace {

// Both ends belong to the range, so a single cell has first equal to last.
struct CellRange {
  int first = 0;
  int last = 0;
};

// "K" or "K-L" with K <= L, both cells of the strip.
std::optional<CellRange> parseCellRange(std::string_view word) {
  // Without a dash, find gives npos and substr(0, npos) is the whole word, so the next line serves
  // "K" as well as "K-L".
  std::size_t dash = word.find('-');
  std::optional<int> first = parseNumber(word.substr(0, dash), 0, cellCount - 1);
  if (!first) {
    return std::nullopt;
  }
  if (dash == std::string_view::npos) {
    return CellRange{*first, *first};
  }
  // With the first cell as lower bound a reversed range such as 7-4 is refused, while 4-4 passes
  // and means the same as 4.
  std::optional<int> last = parseNumber(word.substr(dash + 1), *first, cellCount - 1);
  if (!last) {
    return std::nullopt;
  }
  return CellRange{*first, *last};
}

// The second word decides, so "mirror" cannot serve as the name of a drawn cell. A header that
// ends after "mirror" still counts as one here; the header check in parseSprites then refuses it.
bool isMirror(const PictureHeader& header) {
  return header.words.size() >= 2 && header.words[1] == "mirror";
}

// Column x moves to width - 1 - x: in a cell 16 wide, column 0 lands on 15 and column 7 on 8.
IndexedImage mirrored(const IndexedImage& image) {
  IndexedImage result(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      result.set(image.width - 1 - x, y, image.at(x, y));
    }
  }
  return result;
}

// Needs left + width to stay within the image. parseSprites gets that from the strip width it
// asked for.
IndexedImage cutOut(const IndexedImage& image, int left, int width) {
  IndexedImage result(width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < width; ++x) {
      result.set(x, y, image.at(left + x, y));
    }
  }
  return result;
}

std::optional<std::string> readSource(const std::string& path, SourceError& error) {
  std::optional<std::string> text = readFile(path);
  if (!text) {
    error = SourceError{path, 0, "cannot be read"};
  }
  return text;
}

} // namespace

std::optional<SpriteCells> parseSprites(std::string_view text, const std::string& fileName,
                                        SourceError& error) {
  // The line each cell was drawn on, with 0 for not drawn yet, so header lines have to count from
  // 1.
  std::array<int, cellCount> drawnOnLine{};
  SpriteCells cells;
  // Every cell gets its full size up front, so one the file never draws is still a 16 by 16 image.
  for (IndexedImage& cell : cells) {
    cell = IndexedImage(cellSize, cellSize);
  }
  // The header checks run while parsing, in file order, so a mirror can
  // only name a cell drawn above it.
  auto sizeOf = [&](const PictureHeader& header,
                    std::string& message) -> std::optional<PictureSize> {
    if (header.keyword != "cell" || header.words.empty()) {
      message = "expected \"cell K\", \"cell K-L\" or \"cell K mirror J\", found \"" +
                header.keyword + "\"";
      return std::nullopt;
    }
    std::optional<CellRange> range = parseCellRange(header.words[0]);
    if (!range) {
      message = "\"" + header.words[0] + "\" is not a cell from 0 to 31 or a range K-L of them";
      return std::nullopt;
    }
    for (int cell = range->first; cell <= range->last; ++cell) {
      if (drawnOnLine[cell] != 0) {
        message = "cell " + std::to_string(cell) + " was already drawn on line " +
                  std::to_string(drawnOnLine[cell]);
        return std::nullopt;
      }
      drawnOnLine[cell] = header.line;
    }
    if (isMirror(header)) {
      std::optional<int> source =
          header.words.size() >= 3 ? parseNumber(header.words[2], 0, cellCount - 1) : std::nullopt;
      // The header's own cell was marked just above, so a cell that mirrors itself shows up as
      // drawn on this very line and is refused. J may be a mirror too, since mirrors are marked
      // like drawn cells. The test of source must come before it is used as an index.
      if (range->first != range->last || !source || drawnOnLine[*source] == 0 ||
          drawnOnLine[*source] == header.line) {
        message = "a mirror is \"cell K mirror J\" with J a single cell drawn above it";
        return std::nullopt;
      }
      // A mirror has no rows of its own; its pixels are made in the loop below.
      return PictureSize{0, 0};
    }
    // "cell 4-6" needs rows of 16 * 3 = 48 pixels.
    return PictureSize{cellSize * (range->last - range->first + 1), cellSize};
  };
  std::optional<std::vector<Picture>> pictures = parsePictures(text, fileName, sizeOf, error);
  if (!pictures) {
    return std::nullopt;
  }
  for (const Picture& picture : *pictures) {
    // Read without a test, because sizeOf accepted the same word with the same bounds.
    CellRange range = *parseCellRange(picture.header.words[0]);
    if (isMirror(picture.header)) {
      int source = *parseNumber(picture.header.words[2], 0, cellCount - 1);
      // Works only in file order: the source cell must already hold its pixels when it is copied.
      cells[range.first] = mirrored(cells[source]);
      continue;
    }
    for (int cell = range.first; cell <= range.last; ++cell) {
      // For "cell 4-6", cell 5 is cut from column (5 - 4) * 16 = 16 onwards.
      cells[cell] = cutOut(picture.image, (cell - range.first) * cellSize, cellSize);
    }
  }
  return cells;
}

std::optional<Glyphs> parseFont(std::string_view text, const std::string& fileName,
                                SourceError& error) {
  std::array<int, glyphCount> drawnOnLine{};
  auto sizeOf = [&](const PictureHeader& header,
                    std::string& message) -> std::optional<PictureSize> {
    // The keyword and the word count are tested first, so words[0] is not read from a header
    // without words.
    std::optional<int> code =
        header.keyword == "glyph" && !header.words.empty()
            ? parseNumber(header.words[0], firstGlyphCode, firstGlyphCode + glyphCount - 1)
            : std::nullopt;
    if (!code) {
      message = "expected \"glyph CODE\" with a character code from 32 to 127";
      return std::nullopt;
    }
    int glyph = *code - firstGlyphCode;
    if (drawnOnLine[glyph] != 0) {
      message = "glyph " + std::to_string(*code) + " was already drawn on line " +
                std::to_string(drawnOnLine[glyph]);
      return std::nullopt;
    }
    drawnOnLine[glyph] = header.line;
    return PictureSize{glyphSize, glyphSize};
  };
  std::optional<std::vector<Picture>> pictures = parsePictures(text, fileName, sizeOf, error);
  if (!pictures) {
    return std::nullopt;
  }
  Glyphs glyphs;
  for (IndexedImage& glyph : glyphs) {
    glyph = IndexedImage(glyphSize, glyphSize);
  }
  for (Picture& picture : *pictures) {
    // sizeOf has already held the code to 32 to 127, so the wider bound lets nothing more through
    // and the index stays below 96.
    int code = *parseNumber(picture.header.words[0], firstGlyphCode, 255);
    glyphs[code - firstGlyphCode] = std::move(picture.image);
  }
  return glyphs;
}

std::optional<IndexedImage> parseIcon(std::string_view text, const std::string& fileName,
                                      SourceError& error) {
  // Set by the first icon, so that a second one is refused.
  bool drawn = false;
  auto sizeOf = [&](const PictureHeader& header,
                    std::string& message) -> std::optional<PictureSize> {
    if (header.keyword != "icon" || drawn) {
      message = "expected one \"icon\" picture and nothing else";
      return std::nullopt;
    }
    drawn = true;
    return PictureSize{iconSize, iconSize};
  };
  std::optional<std::vector<Picture>> pictures = parsePictures(text, fileName, sizeOf, error);
  if (!pictures) {
    return std::nullopt;
  }
  // The callback runs per header and cannot notice a file without pictures, so that case is caught
  // here, before front() is used.
  if (pictures->empty()) {
    error = SourceError{fileName, 0, "has no \"icon\" picture"};
    return std::nullopt;
  }
  return std::move(pictures->front().image);
}

std::optional<Artwork> readArtwork(const ArtworkFiles& files, SourceError& error) {
  Artwork artwork;
  std::optional<Palette> palette = readPalette(files.palette, error);
  if (!palette) {
    return std::nullopt;
  }
  artwork.palette = *palette;

  std::optional<std::string> text = readSource(files.sprites, error);
  // A file that could not be read skips the parser and ends in the same empty result, so the one
  // test below covers both failures.
  std::optional<SpriteCells> cells =
      text ? parseSprites(*text, files.sprites, error) : std::nullopt;
  if (!cells) {
    return std::nullopt;
  }
  artwork.cells = std::move(*cells);

  text = readSource(files.font, error);
  std::optional<Glyphs> glyphs = text ? parseFont(*text, files.font, error) : std::nullopt;
  if (!glyphs) {
    return std::nullopt;
  }
  artwork.glyphs = std::move(*glyphs);

  text = readSource(files.icon, error);
  std::optional<IndexedImage> icon = text ? parseIcon(*text, files.icon, error) : std::nullopt;
  if (!icon) {
    return std::nullopt;
  }
  artwork.icon = std::move(*icon);
  return artwork;
}

} // namespace SheetTool
