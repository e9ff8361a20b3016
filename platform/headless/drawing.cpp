// Device contexts, device bitmaps and StretchDIBits onto captured canvases.
#include "platform/headless/state.h"

#include <cstdlib>
#include <functional>

namespace {

using namespace Headless;

// Handles are looked up by comparison and never dereferenced, so a stale one yields null instead
// of touching freed memory.
ContextState* findContext(Platform::DeviceContextHandle handle) {
  if (handle == nullptr) {
    return nullptr;
  }
  State& world = state();
  if (handleOf(&world.screenContext) == handle) {
    return &world.screenContext;
  }
  for (const std::unique_ptr<WindowState>& window : world.windows) {
    if (handleOf(&window->context) == handle) {
      // A closed window stays in the list, so its context still matches but is reported as
      // missing. Drawing and releasing after the close then do nothing.
      return window->alive ? &window->context : nullptr;
    }
  }
  for (const std::unique_ptr<ContextState>& context : world.memoryContexts) {
    if (handleOf(context.get()) == handle) {
      return context.get();
    }
  }
  return nullptr;
}

BitmapState* findBitmap(Platform::BitmapHandle handle) {
  for (const std::unique_ptr<BitmapState>& bitmap : state().bitmaps) {
    if (handleOf(bitmap.get()) == handle) {
      return bitmap.get();
    }
  }
  return nullptr;
}

// What drawing into the context changes; null when it draws nowhere.
PlatformCommon::Canvas* canvasOf(ContextState& context) {
  switch (context.kind) {
  case ContextKind::screen:
    return &state().screenCanvas;
  case ContextKind::window:
    // A window's canvas can be drawn into only between windowDeviceContext and
    // releaseDeviceContext.
    return context.acquired ? &context.window->canvas : nullptr;
  case ContextKind::memory:
    return context.selected ? &context.selected->canvas : nullptr;
  }
  return nullptr;
}

// Replaces the last frame with a copy of the canvas, so later drawing does not alter what was
// recorded. The frame is stored and counted before the observer runs, which lets the observer read
// both.
void showFrame(WindowState& window) {
  State& world = state();
  world.lastFrame =
      Frame{window.canvas.width, window.canvas.height, world.ticks, window.canvas.pixels};
  ++world.shownFrames;
  if (world.frameObserver) {
    const std::function<void(const Frame&)> observer = world.frameObserver; // it may replace itself
    observer(world.lastFrame);
  }
}

} // namespace

namespace Platform {

DeviceContextHandle windowDeviceContext(WindowHandle window) {
  State& world = state();
  // A null window stands for the whole screen. Its canvas is made on first use and then kept, so
  // its pixels last from one call to the next.
  if (window == nullptr) {
    if (world.screenCanvas.pixels.empty()) {
      world.screenCanvas = PlatformCommon::Canvas(screenWidth, screenHeight);
    }
    return handleOf(&world.screenContext);
  }
  WindowState* target = findWindow(window);
  if (target == nullptr) {
    return nullptr;
  }
  // The client area is the outer size less two borders, and less the caption in height. Widening
  // to long long keeps the subtraction and the product below from overflowing an int.
  const long long clientWidth = static_cast<long long>(target->width) - 2 * borderSize;
  const long long clientHeight =
      static_cast<long long>(target->height) - 2 * borderSize - captionHeight;
  if (clientWidth * clientHeight > maximumCanvasPixels) {
    return nullptr;
  }
  const PlatformCommon::Canvas& canvas = target->canvas;
  // The canvas is replaced only when the client size has changed. Replacing it on each call would
  // lose the pixels that must last from frame to frame.
  if (canvas.width != std::max(clientWidth, 0LL) || canvas.height != std::max(clientHeight, 0LL)) {
    target->canvas =
        PlatformCommon::Canvas(static_cast<int>(clientWidth), static_cast<int>(clientHeight));
  }
  target->context.acquired = true;
  return handleOf(&target->context);
}

// The window argument is ignored, as the context already knows its window. Only an acquired window
// context shows a frame, so a second release of the same one adds none.
void releaseDeviceContext(WindowHandle, DeviceContextHandle context) {
  ContextState* released = findContext(context);
  if (released == nullptr || released->kind != ContextKind::window || !released->acquired) {
    return;
  }
  released->acquired = false;
  showFrame(*released->window);
}

DeviceContextHandle createMemoryDeviceContext(DeviceContextHandle) {
  State& world = state();
  // Each context is allocated on its own, so handles made earlier stay good when the vector grows.
  world.memoryContexts.push_back(std::make_unique<ContextState>());
  return handleOf(world.memoryContexts.back().get());
}

BitmapHandle selectBitmap(DeviceContextHandle context, BitmapHandle bitmap) {
  ContextState* target = findContext(context);
  BitmapState* selecting = findBitmap(bitmap);
  // A null bitmap is allowed and deselects the current one, while a handle that is not null but
  // unknown is refused and leaves the selection as it was.
  if (target == nullptr || target->kind != ContextKind::memory ||
      (bitmap != nullptr && selecting == nullptr)) {
    return nullptr;
  }
  BitmapState* previous = target->selected;
  target->selected = selecting;
  // The caller can select the returned bitmap again to restore the context. Null may mean either
  // that nothing was selected before or that the call was refused.
  return previous ? handleOf(previous) : nullptr;
}

// Only memory contexts are searched, so a screen or window handle has no effect. A bitmap still
// selected survives, because the state's bitmap list owns it.
void deleteDeviceContext(DeviceContextHandle context) {
  std::erase_if(state().memoryContexts, [context](const std::unique_ptr<ContextState>& candidate) {
    return handleOf(candidate.get()) == context;
  });
}

BitmapHandle createDeviceBitmap(DeviceContextHandle, const std::uint8_t* infoHeader) {
  if (infoHeader == nullptr) {
    return nullptr;
  }
  const PlatformCommon::DibHeader header = PlatformCommon::readDibHeader(infoHeader);
  const long long width = header.width;
  // The height of a DIB may be negative to mark rows stored top first, so its absolute value gives
  // the canvas size. A width of zero or less is refused.
  const long long height = std::llabs(header.height);
  if (width <= 0 || height <= 0 || width * height > maximumCanvasPixels) {
    return nullptr;
  }
  State& world = state();
  auto bitmap = std::make_unique<BitmapState>();
  bitmap->canvas = PlatformCommon::Canvas(static_cast<int>(width), static_cast<int>(height));
  world.bitmaps.push_back(std::move(bitmap));
  return handleOf(world.bitmaps.back().get());
}

void deleteBitmap(BitmapHandle bitmap) {
  BitmapState* deleting = findBitmap(bitmap);
  if (deleting == nullptr) {
    return;
  }
  // The contexts must be cleared before the bitmap is erased, or they would keep a pointer to
  // freed memory.
  State& world = state();
  // A context that still holds it draws nowhere from now on.
  for (const std::unique_ptr<ContextState>& context : world.memoryContexts) {
    if (context->selected == deleting) {
      context->selected = nullptr;
    }
  }
  std::erase_if(world.bitmaps, [deleting](const std::unique_ptr<BitmapState>& candidate) {
    return candidate.get() == deleting;
  });
}

void stretchDeviceIndependentBits(DeviceContextHandle context, int xDest, int yDest, int destWidth,
                                  int destHeight, int xSrc, int ySrc, int srcWidth, int srcHeight,
                                  const std::uint8_t* pixels, const std::uint8_t* info,
                                  unsigned usage, std::uint32_t rop) {
  State& world = state();
  const PlatformCommon::DibHeader header = PlatformCommon::readDibHeader(info);
  // The call is recorded before the context is looked up, so calls that draw nowhere appear in the
  // records too. The header is read even then, so the info pointer must be good in every case.
  world.drawCalls.push_back(DrawCall{context, xDest, yDest, destWidth, destHeight, xSrc, ySrc,
                                     srcWidth, srcHeight, usage, rop, header.width, header.height,
                                     header.bitCount});
  ContextState* target = findContext(context);
  if (target == nullptr) {
    return;
  }
  // No canvas means an unacquired window context or a memory context without a bitmap. The call
  // then ends without drawing.
  if (PlatformCommon::Canvas* canvas = canvasOf(*target)) {
    PlatformCommon::stretchDibits(*canvas, xDest, yDest, destWidth, destHeight, xSrc, ySrc,
                                  srcWidth, srcHeight, pixels, info, usage, rop);
  }
}

} // namespace Platform
