// The program's icon: a Windows .ico (one 32 x 32 image of 256 colours, as
// the "ICON" group resource holds it) and enlarged pictures for the PNG
// files of a Linux desktop. Index 0 is transparent in both.
#pragma once

#include "tools/sheettool/images.h"
#include "tools/sheettool/palette.h"

#include <cstdint>
#include <vector>

namespace SheetTool {

// An icon directory of one entry, then the image in BMP form: information
// header of twice the height, colour table, pixel rows bottom-up, then the
// 1-bit AND mask (1 where the picture holds index 0), rows bottom-up too.
std::vector<std::uint8_t> encodeIco(const IndexedImage& icon, const Palette& palette);

// The picture enlarged by a whole factor, index 0 fully transparent.
RgbaImage enlargedPicture(const IndexedImage& picture, const Palette& palette, int factor);

} // namespace SheetTool
