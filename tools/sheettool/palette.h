// The 256 colours of the sheet, read from resources/palette.txt: one line
// "index red green blue  # name" per colour, '#' lines being comments.
#pragma once

#include "tools/sheettool/images.h"
#include "tools/sheettool/sourceerror.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace SheetTool {

inline constexpr int paletteSize = 256;

struct Palette {
  std::array<Color, paletteSize> colors{};
};

// Every index from 0 to 255 exactly once, index 0 black (it is the
// transparent colour and the colour the screen is cleared to).
std::optional<Palette> parsePalette(std::string_view text, const std::string& fileName,
                                    SourceError& error);
std::optional<Palette> readPalette(const std::string& path, SourceError& error);

} // namespace SheetTool
