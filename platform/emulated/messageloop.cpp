// Timers and the message loop. The loop waits in the driver until the next
// timer is due, hands the driver's events to the window procedures, and
// sends a due timer its message after the events, as Windows does; like a
// Windows timer, each owes at most one message however late the loop is.
#include "platform/emulated/state.h"

#include <algorithm>

Emulated::Timer* Emulated::nextTimer() {
  Timer* next = nullptr;
  for (Timer& timer : state().timers) {
    if (next == nullptr || timer.schedule.nextDeadline() < next->schedule.nextDeadline() ||
        (timer.schedule.nextDeadline() == next->schedule.nextDeadline() &&
         timer.startOrder < next->startOrder)) {
      next = &timer;
    }
  }
  return next;
}

bool Emulated::isOldest(const Timer& candidate) {
  return std::none_of(state().timers.begin(), state().timers.end(),
                      [&](const Timer& timer) { return timer.startOrder < candidate.startOrder; });
}

namespace {

using Emulated::nextTimer;
using Emulated::state;
using Emulated::Timer;

void moveWindow(Platform::Window& window, int clientX, int clientY) {
  Platform::Rectangle& outer = window.outer;
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  outer.left = clientX - Emulated::frameBorder;
  outer.top = clientY - Emulated::frameBorder - Emulated::frameCaption;
  outer.right = outer.left + width;
  outer.bottom = outer.top + height;
}

void handleEvent(const Driver::Event& event) {
  Platform::Window* window = Emulated::windowWithId(event.window);
  if (window == nullptr) {
    return;
  }
  switch (event.kind) {
  case Driver::EventKind::keyDown:
    if (window->procedure != nullptr) {
      window->procedure(window, Platform::WindowMessage::keyDown,
                        static_cast<std::uintptr_t>(event.virtualKey));
    }
    break;
  case Driver::EventKind::exposed:
    Emulated::present(*window);
    break;
  case Driver::EventKind::moved:
    moveWindow(*window, event.x, event.y);
    break;
  case Driver::EventKind::close:
    Emulated::closeWindow(*window);
    break;
  case Driver::EventKind::quit:
    // The loop's own.
    break;
  }
}

// Events already there when the quit request came are still handled.
void handlePendingEvents() {
  Driver::Event event;
  while (Driver::waitForEvent(Driver::Clock::time_point::min(), event) &&
         event.kind != Driver::EventKind::quit) {
    handleEvent(event);
  }
}

} // namespace

unsigned Platform::startTimer(WindowHandle handle, unsigned id, unsigned milliseconds) {
  Window* window = Emulated::openWindow(handle);
  if (window == nullptr || id == 0) {
    return 0;
  }
  Emulated::State& world = state();
  const Emulated::TickSchedule schedule(Driver::now(), std::chrono::milliseconds(milliseconds));
  // Starting a timer that runs already restarts it, as SetTimer does.
  for (Timer& timer : world.timers) {
    if (timer.window == window && timer.id == id) {
      timer.schedule = schedule;
      return id;
    }
  }
  world.timers.push_back(Timer{window, id, world.nextStartOrder++, schedule});
  return id;
}

void Platform::stopTimer(WindowHandle handle, unsigned id) {
  std::erase_if(state().timers,
                [&](const Timer& timer) { return timer.window == handle && timer.id == id; });
}

int Platform::runMessageLoop() {
  Emulated::State& world = state();
  for (;;) {
    if (world.quitPosted) {
      handlePendingEvents();
      world.quitPosted = false;
      return world.quitCode;
    }
    const Timer* next = nextTimer();
    const Driver::Clock::time_point deadline =
        next != nullptr ? next->schedule.nextDeadline() : Driver::Clock::time_point::max();
    Driver::Event event;
    if (Driver::waitForEvent(deadline, event)) {
      if (event.kind == Driver::EventKind::quit) {
        return 0;
      }
      handleEvent(event);
      continue;
    }
    // The wait may have changed the timers, or asked to quit.
    Timer* due = nextTimer();
    const Driver::Clock::time_point now = Driver::now();
    if (world.quitPosted || due == nullptr || due->schedule.nextDeadline() > now) {
      continue;
    }
    const bool oldestTimer = world.observer != nullptr && Emulated::isOldest(*due);
    due->schedule.takeTick(now);
    Window* window = due->window;
    const unsigned id = due->id;
    if (window->procedure != nullptr) {
      window->procedure(window, WindowMessage::timer, id);
    }
    if (world.observer != nullptr) {
      world.observer->timerMessageHandled(oldestTimer);
    }
  }
}

void Platform::postQuit(int code) {
  Emulated::State& world = state();
  world.quitPosted = true;
  world.quitCode = code;
}
