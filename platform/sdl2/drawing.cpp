// Device contexts and device bitmaps: every one draws into a canvas. The
// window's context is its client area, shown when the context is released.
#include "platform/sdl2/backend.h"

#include <algorithm>
#include <cstdlib>

namespace {

using SdlBackend::backend;

// Larger device bitmaps are refused rather than allocated.
constexpr long long largestBitmapPixels = 16384LL * 16384LL;

} // namespace

// Hands out drawing contexts and bitmaps as raw pointers and looks them up again in the backend's
// state on later calls. Drawing goes to whatever canvas a context's target points at: for a memory
// context, selectBitmap sets that target and deleteBitmap clears it. The backend's lists own the
// memory contexts and bitmaps, so a handle stays usable until its delete call erases the entry.
// Pixels drawn through a window's context are presented when releaseDeviceContext gets that same
// window and context.
Platform::DeviceContextHandle Platform::windowDeviceContext(WindowHandle handle) {
  SdlBackend::Backend& state = backend();
  if (handle == nullptr) {
    return &state.screenContext;
  }
  Window* window = state.liveWindow(handle);
  return window != nullptr ? &window->context : nullptr;
}

void Platform::releaseDeviceContext(WindowHandle handle, DeviceContextHandle context) {
  SdlBackend::Backend& state = backend();
  Window* window = state.liveWindow(handle);
  // Releasing a memory context or another window's context here presents nothing.
  if (window != nullptr && context == &window->context) {
    state.present(*window);
  }
}

Platform::DeviceContextHandle Platform::createMemoryDeviceContext(DeviceContextHandle) {
  SdlBackend::Backend& state = backend();
  state.memoryContexts.push_back(std::make_unique<DeviceContext>());
  return state.memoryContexts.back().get();
}

// Null means either that a handle was not found in the backend's lists or that the context held no
// bitmap before.
Platform::BitmapHandle Platform::selectBitmap(DeviceContextHandle context, BitmapHandle bitmap) {
  SdlBackend::Backend& state = backend();
  const auto memoryContext = std::find_if(
      state.memoryContexts.begin(), state.memoryContexts.end(),
      [context](const std::unique_ptr<DeviceContext>& own) { return own.get() == context; });
  const auto ownBitmap =
      std::find_if(state.bitmaps.begin(), state.bitmaps.end(),
                   [bitmap](const std::unique_ptr<Bitmap>& own) { return own.get() == bitmap; });
  if (memoryContext == state.memoryContexts.end() || ownBitmap == state.bitmaps.end()) {
    return nullptr;
  }
  // Pixels are allocated on first selection, so selecting the bitmap again keeps what was drawn.
  if (bitmap->canvas.pixels.empty()) {
    bitmap->canvas = PlatformCommon::Canvas(bitmap->width, bitmap->height);
  }
  // The target points inside the Bitmap, which stays put when the list grows because the list
  // holds unique_ptrs.
  Bitmap* previous = (*memoryContext)->selected;
  (*memoryContext)->selected = bitmap;
  (*memoryContext)->target = &bitmap->canvas;
  return previous;
}

// A bitmap still selected here survives, as the bitmap list owns it.
void Platform::deleteDeviceContext(DeviceContextHandle context) {
  std::erase_if(backend().memoryContexts, [context](const std::unique_ptr<DeviceContext>& own) {
    return own.get() == context;
  });
}

Platform::BitmapHandle Platform::createDeviceBitmap(DeviceContextHandle,
                                                    const std::uint8_t* infoHeader) {
  if (infoHeader == nullptr) {
    return nullptr;
  }
  const PlatformCommon::DibHeader header = PlatformCommon::readDibHeader(infoHeader);
  const long long width = header.width;
  // Height may be negative; widening before the absolute value keeps -2147483648 representable.
  const long long height = std::llabs(static_cast<long long>(header.height));
  // The product is 64-bit: 20000 by 13000 gives 260000000 and passes, while 20000 by 14000 gives
  // 280000000, above 268435456, and is refused.
  if (width <= 0 || height <= 0 || width * height > largestBitmapPixels) {
    return nullptr;
  }
  SdlBackend::Backend& state = backend();
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = static_cast<int>(width);
  bitmap->height = static_cast<int>(height);
  state.bitmaps.push_back(std::move(bitmap));
  return state.bitmaps.back().get();
}

void Platform::deleteBitmap(BitmapHandle bitmap) {
  SdlBackend::Backend& state = backend();
  // A context that still holds the bitmap draws nowhere from now on.
  for (const std::unique_ptr<DeviceContext>& context : state.memoryContexts) {
    // Must come before the erase below, or the context would keep pointers into a freed bitmap.
    if (context->selected == bitmap) {
      context->selected = nullptr;
      context->target = nullptr;
    }
  }
  std::erase_if(state.bitmaps,
                [bitmap](const std::unique_ptr<Bitmap>& own) { return own.get() == bitmap; });
}

void Platform::stretchDeviceIndependentBits(DeviceContextHandle context, int xDest, int yDest,
                                            int destWidth, int destHeight, int xSrc, int ySrc,
                                            int srcWidth, int srcHeight, const std::uint8_t* pixels,
                                            const std::uint8_t* info, unsigned usage,
                                            std::uint32_t rop) {
  DeviceContext* target = backend().findContext(context);
  // A context whose bitmap was deleted has no target, so the call draws nothing.
  if (target == nullptr || target->target == nullptr) {
    return;
  }
  PlatformCommon::stretchDibits(*target->target, xDest, yDest, destWidth, destHeight, xSrc, ySrc,
                                srcWidth, srcHeight, pixels, info, usage, rop);
}
