#include "platform/sdl2/presentation.h"

#include "platform/frames/changedrows.h"
#include "platform/frames/framescale.h"
#include "platform/frames/scaledcopy.h"
#include "platform/sdl2/state.h"
#include "platform/sdl2/xerrors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace SdlDriver {

namespace {

// Room left for what a window manager puts around a window (its border and
// title bar), which SDL can tell only once the window is on the screen.
constexpr PlatformFrames::Size decorationAllowance{16, 48};
constexpr Uint32 black = 0;

int requestedScale = 1;

// The display a point lies on; the first when it lies on none.
int displayAt(int x, int y) {
  const SDL_Point point{x, y};
  const int display = SDL_GetPointDisplayIndex(&point);
  return display >= 0 ? display : 0;
}

// The source surface over the frame's pixels, made again when they move.
SDL_Surface* frameSurface(WindowRecord& window, const Driver::Frame& frame) {
  SDL_Surface*& source = window.frame;
  if (source == nullptr || source->pixels != frame.pixels.data() || source->w != frame.width ||
      source->h != frame.height) {
    SDL_FreeSurface(source);
    source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32,
        frame.width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_RGB888);
  }
  return source;
}

// Where the frame stands in a surface of this size, and how large.
PlatformFrames::ScaledPicture placement(const WindowRecord& window, const Driver::Frame& frame,
                                        const SDL_Surface& surface) {
  if (window.fullScreen) {
    return PlatformFrames::fullScreenPicture({frame.width, frame.height}, {surface.w, surface.h});
  }
  return {window.scale, 0, 0, frame.width * window.scale, frame.height * window.scale};
}

bool inside(const PlatformFrames::ScaledPicture& picture, const SDL_Surface& surface) {
  return picture.x >= 0 && picture.y >= 0 && picture.x + picture.width <= surface.w &&
         picture.y + picture.height <= surface.h;
}

// The rows drawn since the last frame, enlarged straight into the surface;
// SDL's own scaled blit where the surface is not of the frame's format or
// the picture does not fit (it clips).
void drawScaled(SDL_Surface& surface, SDL_Surface& source, const Driver::Frame& frame,
                const PlatformFrames::ScaledPicture& picture) {
  if (surface.format->format != SDL_PIXELFORMAT_RGB888 || !inside(picture, surface)) {
    SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SDL_BlitScaled(&source, nullptr, &surface, &target);
    return;
  }
  if (SDL_MUSTLOCK(&surface) && SDL_LockSurface(&surface) != 0) {
    return;
  }
  const std::ptrdiff_t pitch = surface.pitch / static_cast<int>(sizeof(std::uint32_t));
  std::uint32_t* origin =
      static_cast<std::uint32_t*>(surface.pixels) + picture.y * pitch + picture.x;
  PlatformFrames::copyScaled(frame.pixels.data(), frame.width, frame.width, frame.firstDrawnRow,
                             frame.endDrawnRow, picture.scale, {origin, pitch});
  if (SDL_MUSTLOCK(&surface)) {
    SDL_UnlockSurface(&surface);
  }
}

// The 8-bit frame, for a surface the conversion cannot write itself (one
// of another format, or a screen smaller than the picture): converted whole
// into 32 bits, then SDL's scaled blit, which clips.
void blitIndexedFrame(WindowRecord& window, SDL_Surface& surface,
                      const PlatformFrames::IndexedRows& rows,
                      const PlatformFrames::ScaledPicture& picture) {
  std::vector<std::uint32_t>& converted = window.convertedFrame;
  converted.resize(static_cast<std::size_t>(rows.width) * rows.height);
  PlatformFrames::convertSpans(rows, PlatformFrames::everyRow(rows), 1,
                               {converted.data(), rows.width});
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      converted.data(), rows.width, rows.height, 32,
      rows.width * static_cast<int>(sizeof(std::uint32_t)), SDL_PIXELFORMAT_RGB888);
  if (source == nullptr) {
    return;
  }
  SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
  SDL_BlitScaled(source, nullptr, &surface, &target);
  SDL_FreeSurface(source);
}

// An 8-bit frame: what changed converted straight into the window surface,
// at the window's scale, and only that handed over; all of it when the
// surface is new, was exposed, or missed frames. A frame identical to the
// last one does nothing at all.
void showIndexedFrame(WindowRecord& window, const Driver::IndexedFrame& frame) {
  const PlatformFrames::IndexedRows& rows = frame.rows;
  auto show = [&window, &frame, &rows] {
    SDL_Window* target = window.window;
    SDL_Surface* surface = SDL_GetWindowSurface(target);
    if (surface == nullptr) {
      return;
    }
    const bool whole = window.marginsToPaint || surface != window.shownSurface;
    if (!whole && frame.changedBands.empty()) {
      return;
    }
    Driver::Frame size;
    size.width = rows.width;
    size.height = rows.height;
    const PlatformFrames::ScaledPicture picture = placement(window, size, *surface);
    if (whole) {
      window.marginsToPaint = false;
      window.shownSurface = surface;
      if (picture.width != surface->w || picture.height != surface->h) {
        SDL_FillRect(surface, nullptr, black);
      }
    }
    if (surface->format->format != SDL_PIXELFORMAT_RGB888 || !inside(picture, *surface)) {
      blitIndexedFrame(window, *surface, rows, picture);
      SDL_UpdateWindowSurface(target);
      return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      return;
    }
    const std::ptrdiff_t pitch = surface->pitch / static_cast<int>(sizeof(std::uint32_t));
    const PlatformFrames::PixelRows origin{
        static_cast<std::uint32_t*>(surface->pixels) + picture.y * pitch + picture.x, pitch};
    if (whole) {
      PlatformFrames::convertSpans(rows, PlatformFrames::everyRow(rows), picture.scale, origin);
    } else {
      PlatformFrames::convertSpans(rows, frame.changedSpans, picture.scale, origin);
    }
    if (SDL_MUSTLOCK(surface)) {
      SDL_UnlockSurface(surface);
    }
    if (whole) {
      SDL_UpdateWindowSurface(target);
      return;
    }
    std::vector<SDL_Rect>& rectangles = window.changedRectangles;
    rectangles.clear();
    for (const PlatformFrames::ChangedBand& band : frame.changedBands) {
      rectangles.push_back(
          {picture.x + band.left * picture.scale, picture.y + band.top * picture.scale,
           (band.right - band.left) * picture.scale, (band.bottom - band.top) * picture.scale});
    }
    SDL_UpdateWindowSurfaceRects(target, rectangles.data(), static_cast<int>(rectangles.size()));
  };
  touchDisplay(show);
}

} // namespace

void setRequestedScale(int scale) {
  requestedScale = scale;
}

int scaleForNewWindow(int x, int y, int width, int height) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(displayAt(x, y), &usable) != 0) {
    return std::max(1, requestedScale);
  }
  const PlatformFrames::ChosenScale chosen = PlatformFrames::chooseWindowScale(
      requestedScale, {width, height}, decorationAllowance, {usable.w, usable.h});
  if (!chosen.doesNotFit.empty()) {
    std::fprintf(stderr, "%s\n", chosen.doesNotFit.c_str());
  }
  return chosen.scale;
}

SDL_Point shownPosition(const WindowRecord& window, int x, int y) {
  return {x - window.width * (window.scale - 1) / 2, y - window.height * (window.scale - 1) / 2};
}

SDL_Point gamePosition(const WindowRecord& window, int x, int y) {
  return {x + window.width * (window.scale - 1) / 2, y + window.height * (window.scale - 1) / 2};
}

void toggleFullScreen(WindowRecord& window) {
  window.fullScreen = !window.fullScreen;
  window.marginsToPaint = true;
  SDL_Window* shown = window.window;
  const Uint32 mode = window.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  auto toggle = [shown, mode] { SDL_SetWindowFullscreen(shown, mode); };
  touchDisplay(toggle);
}

void showFrame(WindowRecord& window, const Driver::Frame& frame) {
  if (frame.indexed != nullptr) {
    showIndexedFrame(window, *frame.indexed);
    return;
  }
  SDL_Surface* source = frameSurface(window, frame);
  if (source == nullptr) {
    return;
  }
  auto show = [&window, &frame, source] {
    SDL_Window* target = window.window;
    SDL_Surface* surface = SDL_GetWindowSurface(target);
    if (surface == nullptr) {
      return;
    }
    // 1:1 in a window as ever: SDL's blit and the whole surface shown.
    if (window.scale == 1 && !window.fullScreen) {
      SDL_BlitSurface(source, nullptr, surface, nullptr);
      SDL_UpdateWindowSurface(target);
      return;
    }
    const PlatformFrames::ScaledPicture picture = placement(window, frame, *surface);
    const bool whole = window.marginsToPaint;
    if (whole) {
      SDL_FillRect(surface, nullptr, black);
      window.marginsToPaint = false;
    }
    Driver::Frame drawn = frame;
    if (whole) {
      drawn.firstDrawnRow = 0;
      drawn.endDrawnRow = frame.height;
    }
    drawScaled(*surface, *source, drawn, picture);
    if (whole) {
      SDL_UpdateWindowSurface(target);
      return;
    }
    SDL_Rect rows{picture.x, picture.y + drawn.firstDrawnRow * picture.scale, picture.width,
                  (drawn.endDrawnRow - drawn.firstDrawnRow) * picture.scale};
    if (rows.h > 0) {
      SDL_UpdateWindowSurfaceRects(target, &rows, 1);
    }
  };
  touchDisplay(show);
}

} // namespace SdlDriver
