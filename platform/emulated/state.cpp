/*
 * Holds the one state that the emulation works on, and looks up, draws, presents and closes its
 * windows. Handles are matched against the window list before use, and a window whose id is 0
 * counts as closed although its object remains. A client area is held either as 8-bit rows or as a
 * 32-bit canvas: present shows the form that is current, and clientCanvas turns the first into the
 * second for callers that need 32-bit pixels.
 */
#include "platform/emulated/state.h"

#include "platform/emulated/moduleinstance.h"

#include <algorithm>

namespace Emulated {

State& state() {
  // Deliberately never destroyed: see state.h.
  static State* const instance = new State;
  return *instance;
}

// Compares addresses only, so an unknown handle is never dereferenced. Closed windows are found
// too; openWindow filters them out.
Platform::Window* knownWindow(Platform::WindowHandle handle) {
  for (const std::unique_ptr<Platform::Window>& window : state().windows) {
    if (window.get() == handle) {
      return window.get();
    }
  }
  return nullptr;
}

Platform::Window* openWindow(Platform::WindowHandle handle) {
  Platform::Window* window = handle != nullptr ? knownWindow(handle) : nullptr;
  return window != nullptr && window->id != 0 ? window : nullptr;
}

Platform::Window* windowWithId(Driver::WindowId id) {
  // Closed windows share id 0, so a search for it could return one of them.
  if (id == 0) {
    return nullptr;
  }
  for (const std::unique_ptr<Platform::Window>& window : state().windows) {
    if (window->id == id) {
      return window.get();
    }
  }
  return nullptr;
}

// Widened before subtracting, so that far-apart edges do not overflow an int. An outer rectangle
// narrower than its two borders gives 0.
long long clientWidthOf(const Platform::Rectangle& outer) {
  return std::max(0LL, static_cast<long long>(outer.right) - outer.left - 2 * frameBorder);
}

long long clientHeightOf(const Platform::Rectangle& outer) {
  return std::max(0LL, static_cast<long long>(outer.bottom) - outer.top - 2 * frameBorder -
                           frameCaption);
}

PlatformFrames::Canvas& clientCanvas(Platform::Window& window) {
  PlatformFrames::Canvas& canvas = window.canvas;
  // A change of size starts a new canvas; the old picture is not carried over.
  if (canvas.width != window.clientWidth || canvas.height != window.clientHeight) {
    canvas = PlatformFrames::Canvas(window.clientWidth, window.clientHeight);
  }
  // The 8-bit rows must be converted before they are invalidated. The recorded spans and bands
  // describe the 8-bit form, so they are dropped and the whole height is marked as drawn instead.
  if (window.heldIndexed) {
    const PlatformFrames::IndexedRows kept = window.indexedClient.kept();
    PlatformFrames::convertSpans(kept, PlatformFrames::everyRow(kept), 1,
                                 {canvas.pixels.data(), canvas.width});
    window.heldIndexed = false;
    window.indexedClient.invalidate();
    window.spansToShow.clear();
    window.bandsToShow.clear();
    window.firstDrawnRow = 0;
    window.endDrawnRow = canvas.height;
  }
  return canvas;
}

void present(Platform::Window& window) {
  if (window.heldIndexed) {
    // Lives on the stack and refers to the window's own lists, so the driver can use it only
    // during the call; the lists are cleared after it.
    const Driver::IndexedFrame indexed{window.indexedClient.kept(), window.spansToShow,
                                       window.bandsToShow};
    Driver::present(window.id, Driver::Frame{indexed.rows.width,
                                             indexed.rows.height,
                                             {},
                                             window.firstDrawnRow,
                                             window.endDrawnRow,
                                             &indexed});
    window.spansToShow.clear();
    window.bandsToShow.clear();
  } else {
    const PlatformFrames::Canvas& canvas = clientCanvas(window);
    Driver::present(window.id, Driver::Frame{canvas.width, canvas.height, canvas.pixels,
                                             window.firstDrawnRow, window.endDrawnRow});
  }
  // With nothing drawn since, the next present passes the empty range [0, 0), meaning that the
  // rows are those of the previous frame.
  window.firstDrawnRow = 0;
  window.endDrawnRow = 0;
}

void closeWindow(Platform::Window& window) {
  // Kept aside because the window's id is cleared before the driver closes its window. The id must
  // stay set while the procedure handles the destroy message, so that calls it makes with this
  // handle still find an open window.
  const Driver::WindowId id = window.id;
  window.visible = false;
  window.context.acquired = false;
  removeTimers(&window);
  if (window.procedure != nullptr) {
    window.procedure(&window, Platform::WindowMessage::destroy, 0);
  }
  window.id = 0;
  removeTimers(&window); // the procedure may have started one
  Driver::closeWindow(id);
}

void removeTimers(const Platform::Window* window) {
  std::erase_if(state().timers, [window](const Timer& timer) { return timer.window == window; });
}

Platform::InstanceHandle moduleInstance() {
  // The address of a member serves as the handle; it stays the same through a reset, which assigns
  // to the state in place.
  return &state().instance;
}

void installObserver(Observer* observer) {
  // Kept as a bare pointer, so the observer must live until it is replaced or removed.
  state().observer = observer;
}

} // namespace Emulated
