// The program's icon: a Windows .ico (images of 256 colours in the sizes
// Explorer and the taskbar ask for, as the "ICON" group resource holds
// them) and enlarged pictures for the PNG files of a Linux desktop. Index 0
// is transparent in both.
#pragma once

#include "tools/sheettool/images.h"
#include "tools/sheettool/palette.h"

#include <array>
#include <cstdint>
#include <vector>

namespace SheetTool {

// The sizes of the .ico's images, in the order of its directory: the drawn
// size first, the one a reader of the first image alone takes (the window
// icon of the other backends).
inline constexpr std::array<int, 5> icoSizes{32, 16, 24, 48, 256};

// The picture at another size, each pixel the one nearest in the original:
// the drawn pixels themselves, with no colour the palette lacks.
IndexedImage resizedPicture(const IndexedImage& picture, int size);

// An icon directory of one entry for each of icoSizes, then each image,
// resized from `icon`, in BMP form: information header of twice the
// height, colour table, pixel rows bottom-up, then the 1-bit AND mask (1
// where the picture holds index 0), rows bottom-up too.
std::vector<std::uint8_t> encodeIco(const IndexedImage& icon, const Palette& palette);

// The picture enlarged by a whole factor, index 0 fully transparent.
RgbaImage enlargedPicture(const IndexedImage& picture, const Palette& palette, int factor);

} // namespace SheetTool
