// SDL surfaces holding the same pictures as our surfaces, for the reference
// figures: what a developer would draw with if not with the framework.
#pragma once

#include <SDL.h>

#include <memory>

namespace Morvane {
class DIBitmap;
}

namespace Bench {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// An INDEX8 surface with the 8-bit picture's pixels and colour table.
Surface indexedCopy(const Morvane::DIBitmap& picture);

// An empty surface of this size and format.
Surface blankSurface(int width, int height, Uint32 format);

// Whether an INDEX8 surface holds the same pixels as an 8-bit picture.
bool samePixels(SDL_Surface& surface, const Morvane::DIBitmap& picture);

} // namespace Bench
