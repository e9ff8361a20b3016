// All the game's pictures, read from the text sources: the 32 sprite cells,
// the 96 glyphs of the font, the icon and the palette they share.
#pragma once

#include "tools/sheettool/images.h"
#include "tools/sheettool/palette.h"
#include "tools/sheettool/sourceerror.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace SheetTool {

inline constexpr int cellSize = 16;
inline constexpr int cellCount = 32;
inline constexpr int firstGlyphCode = 32;
inline constexpr int glyphCount = 96; // codes 32 to 127
inline constexpr int glyphSize = 16;
inline constexpr int iconSize = 32;

using SpriteCells = std::array<IndexedImage, cellCount>;
using Glyphs = std::array<IndexedImage, glyphCount>; // glyph of code c at c - firstGlyphCode

struct Artwork {
  Palette palette;
  SpriteCells cells;
  Glyphs glyphs;
  IndexedImage icon;
};

struct ArtworkFiles {
  std::string palette;
  std::string sprites;
  std::string font;
  std::string icon;
};

// sprites.txt: "cell K [name]" over 16 rows of 16, "cell K-L [name]" over
// 16 rows covering cells K to L side by side, or "cell K mirror J [name]"
// without rows: cell J flipped left to right. Cells not drawn stay empty.
std::optional<SpriteCells> parseSprites(std::string_view text, const std::string& fileName,
                                        SourceError& error);

// font.txt: "glyph CODE [label]" over 16 rows of 16, for codes 32 to 127.
// Glyphs not drawn stay empty.
std::optional<Glyphs> parseFont(std::string_view text, const std::string& fileName,
                                SourceError& error);

// icon.txt: one "icon [name]" over 32 rows of 32.
std::optional<IndexedImage> parseIcon(std::string_view text, const std::string& fileName,
                                      SourceError& error);

std::optional<Artwork> readArtwork(const ArtworkFiles& files, SourceError& error);

} // namespace SheetTool
