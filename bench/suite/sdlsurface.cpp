/*
 * Carries 8-bit pictures into SDL surfaces and compares the two, turning the bottom-up rows over
 * both times. Only palette indices are compared, so colour tables that differ go unnoticed.
 */
#include "bench/suite/sdlsurface.h"

#include "framework/dibitmap.h"
#include "platform/platform.h"

#include <cstring>
#include <vector>

namespace Bench {

namespace {

constexpr int paletteEntries = 256;

} // namespace

Surface indexedCopy(const Morvane::DIBitmap& picture) {
  const int width = picture.width();
  const int height = picture.height();
  Surface surface = blankSurface(width, height, SDL_PIXELFORMAT_INDEX8);
  const std::uint8_t* table = picture.info + Platform::bitmapInfoHeaderSize;
  std::vector<SDL_Color> colors(paletteEntries);
  for (int i = 0; i < paletteEntries; ++i) {
    // Table entries are four bytes, blue first: entry 1 takes red from byte 6, green from 5, blue
    // from 4. The fourth byte is ignored.
    colors[i] = SDL_Color{table[4 * i + 2], table[4 * i + 1], table[4 * i], SDL_ALPHA_OPAQUE};
  }
  SDL_SetPaletteColors(surface->format->palette, colors.data(), 0, paletteEntries);
  // Of 640 rows, surface row 0 takes stored row 639. Only width bytes are copied, as pitch and
  // stride may pad rows differently.
  for (int y = 0; y < height; ++y) {
    // Our rows are stored bottom-up.
    std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch,
                picture.pixels + (height - 1 - y) * picture.stride,
                static_cast<std::size_t>(width));
  }
  return surface;
}

Surface blankSurface(int width, int height, Uint32 format) {
  Surface surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format));
  SDL_FillRect(surface.get(), nullptr, 0);
  return surface;
}

bool samePixels(SDL_Surface& surface, const Morvane::DIBitmap& picture) {
  const int width = picture.width();
  const int height = picture.height();
  // Must come first: the loop's bounds are the picture's and would overrun a smaller surface.
  if (surface.w != width || surface.h != height) {
    return false;
  }
  SDL_LockSurface(&surface);
  bool same = true;
  for (int y = 0; y < height && same; ++y) {
    same = std::memcmp(static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch,
                       picture.pixels + (height - 1 - y) * picture.stride,
                       static_cast<std::size_t>(width)) == 0;
  }
  SDL_UnlockSurface(&surface);
  return same;
}

} // namespace Bench
