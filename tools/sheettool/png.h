// PNG files (8 bits a channel, no interlacing), written without a library.
#pragma once

#include "tools/sheettool/deflate.h"
#include "tools/sheettool/images.h"

#include <cstdint>
#include <span>
#include <vector>

namespace SheetTool {

enum class PngChannels {
  rgb,  // colour type 2: the alpha bytes are dropped
  rgba, // colour type 6
};

std::vector<std::uint8_t> encodePng(const RgbaImage& image, PngChannels channels, DeflateMode mode);

} // namespace SheetTool
