// A picture of all the artwork for people: every sprite cell enlarged four
// times in a numbered grid, the strip as the game draws it, the font
// enlarged and at its own size in the game's texts, and the icon. The
// labels are written with the font itself.
#pragma once

#include "tools/sheettool/artwork.h"
#include "tools/sheettool/images.h"

namespace SheetTool {

RgbaImage drawContactSheet(const Artwork& artwork);

} // namespace SheetTool
