// The clocks and the wait for events. The wait sleeps until the display
// sends something or the deadline comes, turns SDL's window and key events into the driver's, and
// ends the program on SIGINT, SIGTERM, SIGHUP and SIGQUIT or when the display is lost.
#include "platform/sdl2/presentation.h"
#include "platform/sdl2/state.h"
#include "platform/sdl2/virtualkey.h"
#include "platform/sdl2/xerrors.h"
#include "platform/sdl2/xoutput.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <csignal>
#include <ctime>
#include <optional>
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
// SDL's X11 side hands a change of focus over 200 ms after it came, in
// whatever pump runs then: the display side is pumped every time for this
// long after the display last sent anything.
constexpr Clock::duration focusHandOver = std::chrono::milliseconds(250);
// SDL's own timers on the display side (the screen saver kept off, say)
// see a pump of it at least this often, however quiet the display.
constexpr Clock::duration displayPumpInterval = std::chrono::seconds(1);
// With no stick open, a quiet pump looks for one plugged in this often:
// sooner than the player can reach for it after plugging it in.
constexpr Clock::duration plugInLookInterval = std::chrono::milliseconds(200);

volatile std::sig_atomic_t quitSignalled = 0;

void onQuitSignal(int) {
  quitSignalled = 1;
}

// The handler stays for the life of the program: a second signal (Ctrl+C
// pressed twice, two SIGTERMs a millisecond apart) must not end the game
// in the middle of its save at exit, nor with the score unsaved, so every
// one only asks for the end that the first asked for. A game that hangs
// still ends with SIGKILL. A signal the program was started to ignore
// (nohup) stays ignored.
void installQuitSignalHandlers() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signalNumber, &action, nullptr);
  }
}

// F11, or Enter with Alt held: the full screen's keys, the driver's own.
bool isFullScreenToggle(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  return code == SDLK_F11 ||
         ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0);
}

// Turns an SDL event into the driver's; false for one the game has no use
// for (joystick hot-plugging and the full screen are handled here and now).
bool translate(const SDL_Event& sdlEvent, Driver::Event& event) {
  using Driver::EventKind;
  switch (sdlEvent.type) {
  case SDL_WINDOWEVENT: {
    SdlDriver::WindowRecord* window = state().windowFromSdlId(sdlEvent.window.windowID);
    if (window == nullptr) {
      return false;
    }
    event = {EventKind::quit, window->id, 0, sdlEvent.window.data1, sdlEvent.window.data2};
    switch (sdlEvent.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      event.kind = EventKind::close;
      return true;
    case SDL_WINDOWEVENT_EXPOSED:
      window->marginsToPaint = true;
      event.kind = EventKind::exposed;
      return true;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window->marginsToPaint = true;
      return false;
    case SDL_WINDOWEVENT_MOVED: {
      // The game hears where its window of its own size stands; on the full
      // screen it has not moved.
      if (window->fullScreen) {
        return false;
      }
      const SDL_Point where = SdlDriver::gamePosition(*window, event.x, event.y);
      event = {EventKind::moved, window->id, 0, where.x, where.y};
      return true;
    }
    default:
      return false;
    }
  }
  case SDL_KEYDOWN: {
    SdlDriver::WindowRecord* window = state().windowFromSdlId(sdlEvent.key.windowID);
    if (window != nullptr && isFullScreenToggle(sdlEvent.key)) {
      if (sdlEvent.key.repeat == 0) {
        SdlDriver::toggleFullScreen(*window);
      }
      return false;
    }
    const int virtualKey = SdlDriver::virtualKeyFromKey(sdlEvent.key.keysym.sym);
    if (window == nullptr || sdlEvent.key.repeat != 0 || virtualKey == 0) {
      return false;
    }
    event = {EventKind::keyDown, window->id, virtualKey};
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
    // close event, not through SDL. Key releases and changes of focus are
    // read as the key state and the focus.
    return false;
  }
}

// The X display of the game's windows; null under another video driver.
Display* x11Display() {
  for (const SdlDriver::WindowRecord& window : state().windows) {
    SDL_SysWMinfo information;
    SDL_VERSION(&information.version);
    if (SDL_GetWindowWMInfo(window.window, &information) == SDL_TRUE &&
        information.subsystem == SDL_SYSWM_X11) {
      return information.info.x11.display;
    }
  }
  return nullptr;
}

// Whether a pump can find display events that no sleep on the connection
// would wake for: those Xlib has read already, and every event of a video
// driver other than X11.
bool displayEventsRead() {
  Display* display = x11Display();
  return display == nullptr || XEventsQueued(display, QueuedAlready) > 0;
}

// When the display was last heard from and last pumped, to tell when a pump
// can leave the display side out: the sleep on the X connection ran to its
// end, Xlib holds nothing, nothing came lately for SDL to hand over late,
// and SDL's display side was pumped a moment ago. Then SDL_PumpEvents would
// only ask the idle connection again (several reads that find nothing), and
// updating the joysticks (their state and hot-plugging) is all a pump does.
// Such a pump updates the joysticks every time while a stick is open, for
// its state; with none open the update only looks for one plugged in (two
// polls of the devices' sockets and SDL's drivers, a tenth of a title
// frame's CPU), and it does so every plugInLookInterval.
class DisplayQuiet {
public:
  void heard(Clock::time_point now) { lastHeard = now; }
  void pumped(Clock::time_point now) {
    lastPumped = now;
    lastJoystickUpdate = now;
  }
  bool lasts(Clock::time_point now) const {
    return lastPumped && now - lastHeard >= focusHandOver &&
           now - *lastPumped < displayPumpInterval;
  }
  bool joysticksDue(Clock::time_point now, bool stickOpen) {
    if (!stickOpen && now - lastJoystickUpdate < plugInLookInterval) {
      return false;
    }
    lastJoystickUpdate = now;
    return true;
  }

private:
  Clock::time_point lastHeard{};
  std::optional<Clock::time_point> lastPumped;
  Clock::time_point lastJoystickUpdate{};
};

DisplayQuiet displayQuiet;

// The next SDL event: one already in SDL's queue, or else one the display
// has sent since SDL last looked, taken in with at most one pump per look.
// The look before a wait's first sleep pumps only for events Xlib has read:
// what the display sends later wakes the sleep, and the joysticks are read
// by the pump of the look after it, at the deadline just before the frame.
// After a sleep that the display left alone the pump may take in the
// joysticks alone (DisplayQuiet).
class EventLook {
public:
  EventLook(bool mayPump, bool afterQuietSleep)
      : pumpAlways(mayPump), quietSleep(afterQuietSleep) {}

  bool next(SDL_Event& sdlEvent) {
    bool got = false;
    auto take = [&] {
      got = SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
      if (!got && !pumped && (pumpAlways || displayEventsRead())) {
        pumped = true;
        pump();
        got = SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
      }
    };
    return SdlDriver::touchDisplay(take) && got;
  }

private:
  bool pumpAlways;
  bool quietSleep;
  bool pumped = false;

  void pump() const {
    const Clock::time_point now = Clock::now();
    if (!quietSleep || displayEventsRead()) {
      displayQuiet.heard(now);
    }
    if (quietSleep && displayQuiet.lasts(now)) {
      // What SDL asked of the display meanwhile still goes out, as a pump
      // would send it; a flush of nothing would read the idle connection.
      if (Display* display = x11Display();
          display != nullptr && SdlDriver::requestsUnsent(display)) {
        XFlush(display);
      }
      if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0 &&
          displayQuiet.joysticksDue(now, state().stick.isOpen())) {
        SDL_JoystickUpdate();
      }
      return;
    }
    displayQuiet.pumped(now);
    SDL_PumpEvents();
  }
};

// The X connection's descriptor, which becomes readable when the display
// sends anything; -1 under another video driver.
int displayDescriptor() {
  Display* display = x11Display();
  return display != nullptr ? ConnectionNumber(display) : -1;
}

// Sleeps until `wake` or until the display has something to say. On X11 it
// waits on the connection itself, to the microsecond and in one sleep;
// elsewhere in SDL, which waits in whole milliseconds, up to the last
// stretch, which it sleeps on the precise clock. True when it slept on the
// X connection and nothing came on it.
bool sleepUntil(Clock::time_point wake, bool haveEvents) {
  const Clock::duration left = wake - Clock::now();
  if (left <= Clock::duration::zero()) {
    return false;
  }
  if (const int descriptor = haveEvents ? displayDescriptor() : -1; descriptor >= 0) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    const timespec timeout{static_cast<std::time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    pollfd display{descriptor, POLLIN, 0};
    return ppoll(&display, 1, &timeout, nullptr) == 0;
  }
  if (haveEvents && left > preciseStretch) {
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(left - preciseStretch / 2).count();
    auto wait = [milliseconds] { SDL_WaitEventTimeout(nullptr, static_cast<int>(milliseconds)); };
    SdlDriver::touchDisplay(wait);
    return false;
  }
  std::this_thread::sleep_until(wake);
  return false;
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

// Every event that came is handed over before the wait sleeps, and after the
// deadline those already there (at most eventsPastDeadline, so that a flood
// cannot starve the timers): a frame's wait costs one sleep, two looks and
// on X11 one pump, at the deadline, which reads only the joysticks while the
// display has been quiet.
bool waitForEvent(Clock::time_point deadline, Event& event) {
  installQuitSignalHandlers();
  const bool haveEvents = state().eventsReady();
  bool slept = false;
  bool sleptQuietly = false;
  for (;;) {
    if (quitSignalled != 0 || SdlDriver::displayLost()) {
      event = Event{EventKind::quit};
      return true;
    }
    const Clock::time_point start = Clock::now();
    const bool due = start >= deadline;
    EventLook look(due || slept, sleptQuietly);
    SDL_Event sdlEvent;
    while (haveEvents && !(due && eventsSinceDeadline >= eventsPastDeadline) &&
           look.next(sdlEvent)) {
      eventsSinceDeadline += due ? 1 : 0;
      if (translate(sdlEvent, event)) {
        return true;
      }
    }
    eventsSinceDeadline = 0;
    if (due) {
      return SdlDriver::displayLost() ? waitForEvent(deadline, event) : false;
    }
    sleptQuietly = sleepUntil(std::min(deadline, start + idleWake), haveEvents);
    slept = true;
  }
}

} // namespace Driver
