/*
 * Keeps the single headless State, finds windows in it and fills it from the emulation. The first
 * state() call installs the Recorder, which then appends reported blits to drawCalls and counts
 * ticks. Window lookups return pointers into State::windows, good only until that vector
 * reallocates or is reset.
 */
#include "platform/headless/state.h"

#include "platform/emulated/observer.h"
#include "platform/frames/canvas.h"

namespace Headless {

namespace {

class Recorder final : public Emulated::Observer {
public:
  void stretching(Platform::DeviceContextHandle context,
                  const PlatformFrames::DibBlit& blit) override {
    const Platform::BitmapInfoHeader header = Platform::readBitmapInfoHeader(blit.info);
    state().drawCalls.push_back({context, blit.xDest, blit.yDest, blit.destWidth, blit.destHeight,
                                 blit.xSrc, blit.ySrc, blit.srcWidth, blit.srcHeight, blit.usage,
                                 blit.rop, header.width, header.height, header.bitCount});
  }

  void timerMessageHandled(bool oldestTimer) override {
    if (oldestTimer) {
      ++state().ticks;
    }
  }
};

} // namespace

void watchEmulation() {
  static Recorder recorder;
  Emulated::installObserver(&recorder);
}

State& state() {
  // Deliberately never destroyed: see state.h.
  static State* const instance = [] {
    // Runs inside the static's initialiser, so watchEmulation must not call state() itself.
    watchEmulation();
    return new State;
  }();
  return *instance;
}

WindowState* focusedWindow() {
  WindowState* focused = nullptr;
  for (WindowState& window : state().windows) {
    // The highest activation wins: of visible windows with 3 and 5, the second is chosen, and once
    // it is hidden, the first.
    if (window.open && window.visible &&
        (focused == nullptr || window.activation > focused->activation)) {
      focused = &window;
    }
  }
  return focused;
}

WindowState* findWindow(Driver::WindowId id) {
  for (WindowState& window : state().windows) {
    if (window.id == id && window.open) {
      return &window;
    }
  }
  return nullptr;
}

} // namespace Headless
