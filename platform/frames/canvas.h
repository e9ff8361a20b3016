// A 32-bit drawing surface (0x00RRGGBB, top row first) and a software
// StretchDIBits onto it, for the backends that have no GDI.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

namespace PlatformFrames {

using Platform::ropBlackness;
using Platform::ropSourceAnd;
using Platform::ropSourceCopy;
using Platform::ropSourcePaint;
using Platform::ropWhiteness;

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels; // width * height, top row first

  Canvas() = default;
  // A black canvas; a size of 0 or less in either direction makes it empty.
  Canvas(int width, int height);
};

// StretchDIBits onto the canvas. `info` is the information header
// (Platform::BitmapInfoHeader) followed, for 8 bits, by the colour table
// (blue, green, red, 0 quads); `pixels` are the bottom-up rows, each padded
// to 4 bytes. The source rectangle's y counts from the bottom row; it is
// scaled by nearest pixel to the destination rectangle, clipped to the
// canvas and to the source, and combined by SRCCOPY, SRCAND, SRCPAINT,
// BLACKNESS or WHITENESS. Other raster operations, sizes of 0 or less,
// top-down or compressed sources, depths other than 8 and 32 bits, and
// 8-bit sources whose usage is not DIB_RGB_COLORS (0) draw nothing.
void stretchDibits(Canvas& canvas, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                   int ySrc, int srcWidth, int srcHeight, const std::uint8_t* pixels,
                   const std::uint8_t* info, unsigned usage, std::uint32_t rop);

} // namespace PlatformFrames
