// Device contexts and device bitmaps: every one draws into a canvas. A
// window's context is its client area, drawn while it is got and shown when
// it is released; the screen's draws into a canvas nothing shows.
#include "platform/emulated/state.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

using Emulated::state;

// The handle is only compared with the addresses of live objects and not followed until one
// matches, so a stale handle gives null instead of a read of freed memory. A window whose id is 0
// has no usable context, even while it is still in the list.
Platform::DeviceContext* findContext(Platform::DeviceContextHandle handle) {
  if (handle == nullptr) {
    return nullptr;
  }
  Emulated::State& world = state();
  if (handle == &world.screenContext) {
    return &world.screenContext;
  }
  for (const std::unique_ptr<Platform::Window>& window : world.windows) {
    if (handle == &window->context) {
      return window->id != 0 ? &window->context : nullptr;
    }
  }
  for (const std::unique_ptr<Platform::DeviceContext>& context : world.memoryContexts) {
    if (handle == context.get()) {
      return context.get();
    }
  }
  return nullptr;
}

Platform::Bitmap* findBitmap(Platform::BitmapHandle handle) {
  for (const std::unique_ptr<Platform::Bitmap>& bitmap : state().bitmaps) {
    if (bitmap.get() == handle) {
      return bitmap.get();
    }
  }
  return nullptr;
}

// What drawing into the context changes; null when it draws nowhere.
PlatformFrames::Canvas* canvasOf(Platform::DeviceContext& context) {
  switch (context.kind) {
  case Platform::DeviceContext::Kind::screen: {
    PlatformFrames::Canvas& screen = state().screenCanvas;
    // The screen's canvas is made on the first drawing, at the full screen's size, and kept from
    // then on.
    if (screen.pixels.empty()) {
      screen =
          PlatformFrames::Canvas(Platform::systemMetric(Platform::SystemMetric::fullScreenWidth),
                                 Platform::systemMetric(Platform::SystemMetric::fullScreenHeight));
    }
    return &screen;
  }
  case Platform::DeviceContext::Kind::window:
    // A window can be drawn into only between windowDeviceContext and releaseDeviceContext.
    return context.acquired ? &Emulated::clientCanvas(*context.window) : nullptr;
  case Platform::DeviceContext::Kind::memory:
    return context.selected != nullptr ? &context.selected->canvas : nullptr;
  }
  return nullptr;
}

// The rows of the window's client area that a blit may change.
void noteDrawnRows(Platform::Window& window, int yDest, int destHeight) {
  const int first = std::clamp(yDest, 0, window.clientHeight);
  // The sum is taken in 64 bits, since yDest + destHeight can overflow an int. With a client
  // height of 640, a blit at -20 that is 50 high gives rows [0, 30).
  const int end = static_cast<int>(std::clamp<long long>(static_cast<long long>(yDest) + destHeight,
                                                         first, window.clientHeight));
  if (first >= end) {
    return;
  }
  if (window.firstDrawnRow >= window.endDrawnRow) {
    window.firstDrawnRow = first;
    window.endDrawnRow = end;
    return;
  }
  // One range covers everything drawn: rows [0, 30) and then [600, 640) become [0, 640).
  window.firstDrawnRow = std::min(window.firstDrawnRow, first);
  window.endDrawnRow = std::max(window.endDrawnRow, end);
}

// The band's rows of the client area now hold the picture, in 8 bits: only
// what differs from what they held is noted to be shown. False when the
// client area's picture is not kept in 8 bits to be changed in part: a part
// of a picture onto what was drawn otherwise, or in other colours.
bool holdIndexed(Platform::Window& window, const PlatformFrames::IndexedBand& band) {
  // A whole picture can always be taken, since nothing of the old one remains. A part needs the
  // rest of the client area to be held in 8 bits already, and indexedClient has to accept it.
  if (!band.whole() && (!window.heldIndexed || !window.indexedClient.takes(band))) {
    return false;
  }
  if (!window.heldIndexed) {
    // What indexedClient held before is out of date once the window was drawn through its canvas,
    // so it is forgotten before the update. The canvas is dropped because the picture now lives in
    // indexedClient.
    window.indexedClient.invalidate();
    window.canvas = PlatformFrames::Canvas();
    window.heldIndexed = true;
  }
  const std::vector<PlatformFrames::ChangedBand>& bands = window.indexedClient.update(band);
  const std::vector<PlatformFrames::RowSpan>& spans = window.indexedClient.spans();
  // Added to the lists and not put in their place, because several blits may come before the
  // window is shown.
  window.spansToShow.insert(window.spansToShow.end(), spans.begin(), spans.end());
  window.bandsToShow.insert(window.bandsToShow.end(), bands.begin(), bands.end());
  for (const PlatformFrames::ChangedBand& changed : bands) {
    noteDrawnRows(window, changed.top, changed.bottom - changed.top);
  }
  return true;
}

} // namespace

// A null handle means the screen. The window's context is part of the window, so getting it twice
// gives the same handle, and a single release ends both.
Platform::DeviceContextHandle Platform::windowDeviceContext(WindowHandle handle) {
  if (handle == nullptr) {
    return &state().screenContext;
  }
  Window* window = Emulated::openWindow(handle);
  if (window == nullptr) {
    return nullptr;
  }
  const long long width = Emulated::clientWidthOf(window->outer);
  const long long height = Emulated::clientHeightOf(window->outer);
  // Multiplied in 64 bits and checked before any size is stored, so a refused window keeps its old
  // client area and picture.
  if (width * height > Emulated::largestCanvasPixels) {
    return nullptr;
  }
  // With the size unchanged, the picture drawn earlier stays and later blits add to it. With a new
  // size both forms of the picture are dropped, the canvas and the 8-bit one.
  if (window->clientWidth != width || window->clientHeight != height) {
    // A new client area, black; its canvas is made when first drawn into.
    window->clientWidth = static_cast<int>(width);
    window->clientHeight = static_cast<int>(height);
    window->canvas = PlatformFrames::Canvas();
    window->heldIndexed = false;
    window->indexedClient.invalidate();
    // All rows count as drawn, so that the new black area is shown even where no blit follows.
    window->firstDrawnRow = 0;
    window->endDrawnRow = window->clientHeight;
  }
  window->context.acquired = true;
  return &window->context;
}

// The window argument is not used: the context knows its window. Screen and memory contexts are
// left alone, and a second release shows nothing, as acquired is already false.
void Platform::releaseDeviceContext(WindowHandle, DeviceContextHandle handle) {
  DeviceContext* context = findContext(handle);
  if (context == nullptr || context->kind != DeviceContext::Kind::window || !context->acquired) {
    return;
  }
  context->acquired = false;
  Emulated::present(*context->window);
}

Platform::DeviceContextHandle Platform::createMemoryDeviceContext(DeviceContextHandle) {
  Emulated::State& world = state();
  // The list holds pointers, so a handle stays valid when the list grows.
  world.memoryContexts.push_back(std::make_unique<DeviceContext>());
  return world.memoryContexts.back().get();
}

// Returns the bitmap selected before, so that the caller can put it back. Null has two meanings:
// the call was refused and nothing changed, or no bitmap was selected until now. A null bitmap
// deselects; an unknown one is refused.
Platform::BitmapHandle Platform::selectBitmap(DeviceContextHandle handle, BitmapHandle bitmap) {
  DeviceContext* context = findContext(handle);
  Bitmap* selecting = findBitmap(bitmap);
  if (context == nullptr || context->kind != DeviceContext::Kind::memory ||
      (bitmap != nullptr && selecting == nullptr)) {
    return nullptr;
  }
  // The pixels are made at the first selection, so a bitmap that is never selected takes no memory
  // for them.
  if (selecting != nullptr && selecting->canvas.pixels.empty()) {
    selecting->canvas = PlatformFrames::Canvas(selecting->width, selecting->height);
  }
  Bitmap* previous = context->selected;
  context->selected = selecting;
  return previous;
}

// Only memory contexts are in this list, so the handle of a window or the screen deletes nothing.
// A bitmap still selected lives on until deleteBitmap.
void Platform::deleteDeviceContext(DeviceContextHandle handle) {
  std::erase_if(state().memoryContexts, [handle](const std::unique_ptr<DeviceContext>& context) {
    return context.get() == handle;
  });
}

Platform::BitmapHandle Platform::createDeviceBitmap(DeviceContextHandle,
                                                    const std::uint8_t* infoHeader) {
  if (infoHeader == nullptr) {
    return nullptr;
  }
  const Platform::BitmapInfoHeader header = Platform::readBitmapInfoHeader(infoHeader);
  const long long width = header.width;
  // The height is negative for a picture stored from the top down; -640 becomes 640. It is widened
  // first because the lowest 32-bit value has no positive counterpart in an int.
  const long long height = std::llabs(static_cast<long long>(header.height));
  if (width <= 0 || height <= 0 || width * height > Emulated::largestCanvasPixels) {
    return nullptr;
  }
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = static_cast<int>(width);
  bitmap->height = static_cast<int>(height);
  // Only the size is kept; selectBitmap makes the canvas from it.
  state().bitmaps.push_back(std::move(bitmap));
  return state().bitmaps.back().get();
}

void Platform::deleteBitmap(BitmapHandle handle) {
  Bitmap* deleting = findBitmap(handle);
  if (deleting == nullptr) {
    return;
  }
  Emulated::State& world = state();
  // A context that still holds it draws nowhere from now on.
  for (const std::unique_ptr<DeviceContext>& context : world.memoryContexts) {
    if (context->selected == deleting) {
      context->selected = nullptr;
    }
  }
  // Erasing frees the bitmap, so it comes after the loop that clears the contexts' pointers to it.
  std::erase_if(world.bitmaps, [deleting](const std::unique_ptr<Bitmap>& bitmap) {
    return bitmap.get() == deleting;
  });
}

void Platform::stretchDeviceIndependentBits(DeviceContextHandle handle, int xDest, int yDest,
                                            int destWidth, int destHeight, int xSrc, int ySrc,
                                            int srcWidth, int srcHeight, const std::uint8_t* pixels,
                                            const std::uint8_t* info, unsigned usage,
                                            std::uint32_t rop) {
  const PlatformFrames::DibBlit blit{xDest,    yDest,     destWidth, destHeight, xSrc,  ySrc,
                                     srcWidth, srcHeight, pixels,    info,       usage, rop};
  // The observer is told before any check, so it also hears of blits to unknown handles and of
  // those that change nothing.
  if (Emulated::Observer* observer = state().observer) {
    observer->stretching(handle, blit);
  }
  DeviceContext* context = findContext(handle);
  if (context == nullptr) {
    return;
  }
  // The 8-bit way comes first. When the driver does not convert such frames, the blit does not
  // make a band or holdIndexed refuses it, the blit goes on to the canvas below.
  if (context->kind == DeviceContext::Kind::window && context->acquired &&
      Driver::convertsIndexedFrames()) {
    const std::optional<PlatformFrames::IndexedBand> band = PlatformFrames::indexedBand(
        context->window->clientWidth, context->window->clientHeight, blit);
    if (band && holdIndexed(*context->window, *band)) {
      // holdIndexed has already noted the rows that differ; going on would note the whole
      // destination and draw it a second time.
      return;
    }
  }
  PlatformFrames::Canvas* canvas = canvasOf(*context);
  if (canvas == nullptr) {
    return;
  }
  if (context->kind == DeviceContext::Kind::window) {
    // On this way there is no comparison with the old picture, so every destination row inside the
    // client area is noted, changed or not.
    noteDrawnRows(*context->window, yDest, destHeight);
  }
  PlatformFrames::stretchDibits(*canvas, xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                                srcHeight, pixels, info, usage, rop);
}
