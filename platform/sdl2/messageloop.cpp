// Timers and the message loop. The loop sleeps in SDL until the next timer
// deadline, hands window events to the window procedures, and sends each
// due timer one message, after the other events, as Windows does.
#include "platform/sdl2/backend.h"
#include "platform/sdl2/virtualkey.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

namespace {

using SdlBackend::backend;
using SdlBackend::Clock;

// Without a due timer the loop still wakes this often, to notice a signal.
constexpr Clock::duration idleWake = std::chrono::milliseconds(30);
// Before a deadline the loop sleeps this last stretch itself, not in SDL.
constexpr Clock::duration preciseStretch = std::chrono::milliseconds(2);
// Events handled in one wake at most, so a flood cannot starve the timers.
constexpr int eventsPerWake = 1000;

volatile std::sig_atomic_t quitSignalled = 0;

void onQuitSignal(int) {
  quitSignalled = 1;
}

// SIGINT, SIGTERM and SIGHUP end the loop the normal way. The handler fires
// once: a second signal of the same kind kills a program that hangs. A
// signal the program was started to ignore (nohup) stays ignored.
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

bool stopRequested(const SdlBackend::Backend& state) {
  return state.quitPosted || quitSignalled != 0;
}

Clock::time_point nextWake(const SdlBackend::Backend& state) {
  Clock::time_point wake = Clock::now() + idleWake;
  for (const SdlBackend::TimerRecord& timer : state.timers) {
    wake = std::min(wake, timer.schedule.nextDeadline());
  }
  return wake;
}

// Blocks until an event arrives or `wake` passes; true with an event. SDL
// waits in whole milliseconds, and rounding would make every tick up to a
// millisecond late: SDL is asked to wake at least a millisecond early, and
// the last stretch before the deadline is slept on the precise clock, with
// a look at the events first (one arriving then waits that stretch at most).
bool waitForEvent(bool haveEvents, Clock::time_point wake, SDL_Event& event) {
  const Clock::time_point now = Clock::now();
  if (haveEvents && wake - now > preciseStretch) {
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(wake - now - preciseStretch / 2).count();
    return SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) == 1;
  }
  if (haveEvents && SDL_PollEvent(&event) == 1) {
    return true;
  }
  std::this_thread::sleep_until(wake);
  return false;
}

void closeWindow(SdlBackend::Backend& state, Platform::Window& window) {
  SDL_HideWindow(window.sdlWindow);
  window.visible = false;
  state.removeTimers(&window);
  if (window.procedure != nullptr) {
    window.procedure(&window, Platform::WindowMessage::destroy, 0);
  }
  state.destroyWindow(window);
}

void handleWindowEvent(SdlBackend::Backend& state, const SDL_WindowEvent& event) {
  Platform::Window* window = state.windowFromSdlId(event.windowID);
  if (window == nullptr) {
    return;
  }
  switch (event.event) {
  case SDL_WINDOWEVENT_CLOSE:
    closeWindow(state, *window);
    break;
  case SDL_WINDOWEVENT_EXPOSED:
    state.present(*window);
    break;
  case SDL_WINDOWEVENT_MOVED: {
    const int width = window->outer.right - window->outer.left;
    const int height = window->outer.bottom - window->outer.top;
    window->outer.left = event.data1 - SdlBackend::frameBorder;
    window->outer.top = event.data2 - SdlBackend::frameBorder - SdlBackend::frameCaption;
    window->outer.right = window->outer.left + width;
    window->outer.bottom = window->outer.top + height;
    break;
  }
  case SDL_WINDOWEVENT_SIZE_CHANGED:
    window->outer.right = window->outer.left + event.data1 + 2 * SdlBackend::frameBorder;
    window->outer.bottom =
        window->outer.top + event.data2 + 2 * SdlBackend::frameBorder + SdlBackend::frameCaption;
    break;
  default:
    break;
  }
}

void handleKeyDown(SdlBackend::Backend& state, const SDL_KeyboardEvent& event) {
  Platform::Window* window = state.windowFromSdlId(event.windowID);
  const int virtualKey = SdlBackend::virtualKeyFromKey(event.keysym.sym);
  if (window == nullptr || event.repeat != 0 || virtualKey == 0 || window->procedure == nullptr) {
    return;
  }
  window->procedure(window, Platform::WindowMessage::keyDown,
                    static_cast<std::uintptr_t>(virtualKey));
}

void handleEvent(SdlBackend::Backend& state, const SDL_Event& event) {
  switch (event.type) {
  case SDL_WINDOWEVENT:
    handleWindowEvent(state, event.window);
    break;
  case SDL_KEYDOWN:
    handleKeyDown(state, event.key);
    break;
  case SDL_JOYDEVICEADDED:
    SdlBackend::joystickAdded(event.jdevice.which);
    break;
  case SDL_JOYDEVICEREMOVED:
    SdlBackend::joystickRemoved(event.jdevice.which);
    break;
  default:
    // SDL_QUIT among them: closing ends the program through the window's
    // destroy message, not through SDL.
    break;
  }
}

void dispatchDueTimers(SdlBackend::Backend& state) {
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<Platform::WindowHandle, unsigned>> due;
  for (SdlBackend::TimerRecord& timer : state.timers) {
    if (timer.schedule.takeTick(now)) {
      due.emplace_back(timer.window, timer.id);
    }
  }
  for (const auto& [handle, id] : due) {
    if (stopRequested(state)) {
      return;
    }
    // An earlier message may have stopped this timer or closed its window.
    Platform::Window* window = state.liveWindow(handle);
    if (window != nullptr && window->procedure != nullptr && state.hasTimer(handle, id)) {
      window->procedure(handle, Platform::WindowMessage::timer, id);
    }
  }
}

} // namespace

unsigned Platform::startTimer(WindowHandle handle, unsigned id, unsigned milliseconds) {
  SdlBackend::Backend& state = backend();
  if (id == 0 || state.liveWindow(handle) == nullptr) {
    return 0;
  }
  // Starting a timer that runs already restarts it, as SetTimer does.
  stopTimer(handle, id);
  state.timers.push_back(
      {handle, id,
       SdlBackend::TickSchedule(Clock::now(), std::chrono::milliseconds(milliseconds))});
  return id;
}

void Platform::stopTimer(WindowHandle handle, unsigned id) {
  std::erase_if(backend().timers, [&](const SdlBackend::TimerRecord& timer) {
    return timer.window == handle && timer.id == id;
  });
}

int Platform::runMessageLoop() {
  SdlBackend::Backend& state = backend();
  installQuitSignalHandlers();
  const bool haveEvents = state.eventsReady();
  for (;;) {
    if (state.quitPosted) {
      state.quitPosted = false;
      return state.quitCode;
    }
    if (quitSignalled != 0) {
      return 0;
    }
    SDL_Event event;
    if (waitForEvent(haveEvents, nextWake(state), event)) {
      int handled = 0;
      do {
        handleEvent(state, event);
      } while (!stopRequested(state) && ++handled < eventsPerWake && SDL_PollEvent(&event) == 1);
    }
    if (!stopRequested(state)) {
      dispatchDueTimers(state);
    }
  }
}

void Platform::postQuit(int code) {
  SdlBackend::Backend& state = backend();
  state.quitPosted = true;
  state.quitCode = code;
}
