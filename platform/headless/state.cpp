/*
 * Creates the one State on first use and finds windows in it. Creation also registers
 * recordDrawCall, which appends each reported call to drawCalls. Both window lookups pass over
 * closed windows.
 */
#include "platform/headless/state.h"

#include "platform/emulated/inspection.h"

namespace Headless {

void recordDrawCall(const DrawCall& call) {
  state().drawCalls.push_back(call);
}

State& state() {
  // Deliberately never destroyed: see state.h.
  static State* const instance = [] {
    // recordDrawCall calls state(), so it must not run during this registration: that would
    // re-enter a static still being initialised.
    Emulated::setDrawObserver(recordDrawCall);
    return new State;
  }();
  return *instance;
}

WindowState* focusedWindow() {
  WindowState* focused = nullptr;
  for (WindowState& window : state().windows) {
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
