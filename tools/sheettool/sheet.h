// The sprite sheet: the program's bitmap resource "BMP", 512 x 64 pixels of
// 8 bits with the palette's 256 colours. Rows 0 to 15 hold the 32 sprite
// cells side by side; rows 16 to 63 the font, 32 glyphs a row in code order.
#pragma once

#include "framework/dibitmap.h"
#include "tools/sheettool/artwork.h"

#include <cstdint>
#include <vector>

namespace SheetTool {

inline constexpr int sheetWidth = 512;
inline constexpr int sheetHeight = 64;
inline constexpr int fontTop = 16;
inline constexpr int glyphsPerRow = sheetWidth / glyphSize;

void drawSheet(const Artwork& artwork, Morvane::DIBitmap& sheet);

// The sheet as a packed DIB, the form of a bitmap resource: information
// header, colour table and pixel rows, without the 14-byte file header.
std::vector<std::uint8_t> packedBitmap(const Morvane::DIBitmap& sheet);

} // namespace SheetTool
