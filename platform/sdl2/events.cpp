// The clocks and the wait for events. The wait sleeps in SDL until an event
// or the deadline, turns SDL's window and key events into the driver's, and
// ends the program on SIGINT, SIGTERM and SIGHUP or when the display is lost.
#include "platform/sdl2/driver.h"
#include "platform/sdl2/virtualkey.h"
#include "platform/sdl2/xerrors.h"

#include <csignal>
#include <ctime>
#include <thread>

namespace {

using Driver::Clock;
using SdlDriver::state;

// Without a deadline the wait still wakes this often, to notice a signal.
constexpr Clock::duration idleWake = std::chrono::milliseconds(30);
// Before a deadline the wait sleeps this last stretch itself, not in SDL.
constexpr Clock::duration preciseStretch = std::chrono::milliseconds(2);
// Events handed over after the deadline at most, so that a flood cannot
// starve the timers.
constexpr int eventsPastDeadline = 1000;

volatile std::sig_atomic_t quitSignalled = 0;

void onQuitSignal(int) {
  quitSignalled = 1;
}

// The handler fires once: a second signal of the same kind kills a program
// that hangs. A signal the program was started to ignore (nohup) stays
// ignored.
void installQuitSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

// Turns an SDL event into the driver's; false for one the game has no use
// for (joystick hot-plugging is handled here and now).
bool translate(const SDL_Event& sdlEvent, Driver::Event& event) {
  using Driver::EventKind;
  switch (sdlEvent.type) {
  case SDL_WINDOWEVENT: {
    const SdlDriver::WindowRecord* window = state().windowFromSdlId(sdlEvent.window.windowID);
    if (window == nullptr) {
      return false;
    }
    event = {EventKind::quit, window->id, 0, sdlEvent.window.data1, sdlEvent.window.data2};
    switch (sdlEvent.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      event.kind = EventKind::close;
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
      event.kind = EventKind::exposed;
      return true;
    case SDL_WINDOWEVENT_MOVED:
      event.kind = EventKind::moved;
      return true;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      event.kind = EventKind::focusGained;
      return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      event.kind = EventKind::focusLost;
      return true;
    default:
      return false;
    }
  }
  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    const SdlDriver::WindowRecord* window = state().windowFromSdlId(sdlEvent.key.windowID);
    const int virtualKey = SdlDriver::virtualKeyFromKey(sdlEvent.key.keysym.sym);
    if (window == nullptr || sdlEvent.key.repeat != 0 || virtualKey == 0) {
      return false;
    }
    event = {sdlEvent.type == SDL_KEYDOWN ? EventKind::keyDown : EventKind::keyUp, window->id,
             virtualKey};
    return true;
  }
  case SDL_JOYDEVICEADDED:
    SdlDriver::joystickAdded(sdlEvent.jdevice.which);
    return false;
  case SDL_JOYDEVICEREMOVED:
    SdlDriver::joystickRemoved(sdlEvent.jdevice.which);
    return false;
  default:
    // SDL_QUIT among them: closing ends the program through the window's
    // close event, not through SDL.
    return false;
  }
}

// One SDL event, waiting for it at most `milliseconds` (0: only a look).
bool nextSdlEvent(int milliseconds, SDL_Event& sdlEvent) {
  bool got = false;
  auto wait = [&] {
    got = milliseconds > 0 ? SDL_WaitEventTimeout(&sdlEvent, milliseconds) == 1
                           : SDL_PollEvent(&sdlEvent) == 1;
  };
  return SdlDriver::touchDisplay(wait) && got;
}

int eventsSinceDeadline = 0;

} // namespace

namespace Driver {

Clock::time_point now() {
  return Clock::now();
}

std::uint32_t wallClockSeconds() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

// SDL waits in whole milliseconds, and rounding would make every tick up
// to a millisecond late: SDL is asked to wake at least a millisecond early,
// and the last stretch before the deadline is slept on the precise clock,
// with a look at the events first (one arriving then waits that stretch at
// most).
bool waitForEvent(Clock::time_point deadline, Event& event) {
  installQuitSignalHandlers();
  const bool haveEvents = state().eventsReady();
  for (;;) {
    if (quitSignalled != 0 || SdlDriver::displayLost()) {
      event = Event{EventKind::quit};
      return true;
    }
    const Clock::time_point start = Clock::now();
    if (start >= deadline) {
      SDL_Event sdlEvent;
      while (haveEvents && eventsSinceDeadline < eventsPastDeadline && nextSdlEvent(0, sdlEvent)) {
        ++eventsSinceDeadline;
        if (translate(sdlEvent, event)) {
          return true;
        }
      }
      eventsSinceDeadline = 0;
      return SdlDriver::displayLost() ? waitForEvent(deadline, event) : false;
    }
    eventsSinceDeadline = 0;
    const Clock::time_point wake = std::min(deadline, start + idleWake);
    SDL_Event sdlEvent;
    bool got = false;
    if (haveEvents && wake - start > preciseStretch) {
      const auto milliseconds =
          std::chrono::floor<std::chrono::milliseconds>(wake - start - preciseStretch / 2).count();
      got = nextSdlEvent(static_cast<int>(milliseconds), sdlEvent);
    } else if (haveEvents && nextSdlEvent(0, sdlEvent)) {
      got = true;
    } else {
      std::this_thread::sleep_until(wake);
    }
    if (got && translate(sdlEvent, event)) {
      return true;
    }
  }
}

} // namespace Driver
