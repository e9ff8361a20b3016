/*
 * Reads and alters the emulated system from outside, working on the same shared state as the
 * emulation itself. Windows and pixels are handed out as copies, so a later change does not show
 * in them. A closed window stays in the state's list with id 0, which is why the listing skips
 * that id.
 */
#include "platform/emulated/inspection.h"

#include "platform/emulated/state.h"

namespace Emulated {

namespace {

WindowSnapshot snapshotOf(const Platform::Window& window) {
  WindowSnapshot snapshot{window.className, window.title, window.outer,   window.visible,
                          window.resizable, {},           window.iconName};
  for (const Timer& timer : state().timers) {
    if (timer.window == &window) {
      snapshot.timers.push_back(timer.id);
    }
  }
  return snapshot;
}

} // namespace

void reset() {
  // Assigned in place, so references to the state stay good, while pointers to its old windows and
  // bitmaps do not.
  state() = State{};
}

bool nextTimerIsOldest() {
  const Timer* next = nextTimer();
  return next != nullptr && isOldest(*next);
}

std::vector<WindowSnapshot> windows() {
  std::vector<WindowSnapshot> snapshots;
  for (const std::unique_ptr<Platform::Window>& window : state().windows) {
    if (window->id != 0) {
      snapshots.push_back(snapshotOf(*window));
    }
  }
  return snapshots;
}

Platform::WindowHandle windowOf(Driver::WindowId id) {
  return windowWithId(id);
}

Driver::WindowId idOf(Platform::WindowHandle handle) {
  const Platform::Window* window = openWindow(handle);
  return window != nullptr ? window->id : 0;
}

std::vector<std::uint32_t> bitmapPixels(Platform::BitmapHandle handle) {
  for (const std::unique_ptr<Platform::Bitmap>& bitmap : state().bitmaps) {
    if (bitmap.get() == handle) {
      // A bitmap without pixels yet is answered with those of a new canvas of its size, and is
      // itself left as it was.
      if (bitmap->canvas.pixels.empty()) {
        return PlatformFrames::Canvas(bitmap->width, bitmap->height).pixels;
      }
      return bitmap->canvas.pixels;
    }
  }
  return {};
}

void registerResource(const char* name, Platform::ResourceType type,
                      std::span<const std::uint8_t> bytes) {
  state().resources.add(name, type, bytes);
}

} // namespace Emulated
