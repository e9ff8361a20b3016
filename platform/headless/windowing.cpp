// Window classes, windows, timers and the message loop on virtual time.
#include "platform/headless/state.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace Headless;

// Folds only A to Z, whatever the locale: "MainWnd" becomes "mainwnd" and other bytes stay as they
// are. The name must not be null; callers check that first.
std::string foldedName(const char* name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return folded;
}

const ClassState* findClass(const char* name) {
  const std::string folded = foldedName(name);
  for (const ClassState& windowClass : state().classes) {
    if (windowClass.foldedName == folded) {
      return &windowClass;
    }
  }
  return nullptr;
}

// The pointers lead to the live entries, so a result must not be used after code that may have
// started or stopped timers.
struct DueTimer {
  WindowState* window = nullptr;
  TimerState* timer = nullptr;
  bool countsTicks = false;
};

// The timer whose message comes next (the earliest due; on a tie the one
// started first), and whether it is the oldest running timer, whose
// messages are the ticks.
DueTimer nextTimer() {
  // One pass finds both the earliest due timer and the lowest startOrder. If A started first and
  // is due at 100 while B is due at 60, B comes next and does not count as a tick; once B has
  // moved on to 120, A is next and does.
  DueTimer next;
  const TimerState* oldest = nullptr;
  for (const std::unique_ptr<WindowState>& window : state().windows) {
    for (TimerState& timer : window->timers) {
      if (oldest == nullptr || timer.startOrder < oldest->startOrder) {
        oldest = &timer;
      }
      if (next.timer == nullptr || timer.due < next.timer->due ||
          (timer.due == next.timer->due && timer.startOrder < next.timer->startOrder)) {
        next.window = window.get();
        next.timer = &timer;
      }
    }
  }
  next.countsTicks = next.timer != nullptr && next.timer == oldest;
  return next;
}

void dispatch(const QueuedMessage& message) {
  // A closed window still hears of its own destruction, and of nothing else.
  if (message.window->procedure == nullptr ||
      (!message.window->alive && message.message != Platform::WindowMessage::destroy)) {
    return;
  }
  message.window->procedure(handleOf(message.window), message.message, message.parameter);
}

// An explicit positive limit wins over the script's bound. With neither limit nor script the
// result is 0, so the loop empties its queue and returns before sending any timer message.
long effectiveTickLimit() {
  const State& world = state();
  if (world.tickLimit > 0) {
    return world.tickLimit;
  }
  return world.tickScript ? scriptedTickBound : 0;
}

} // namespace

namespace Platform {

void registerWindowClass(const WindowClass& windowClass) {
  // As in Windows, a name already registered keeps its first class.
  if (windowClass.name == nullptr || findClass(windowClass.name) != nullptr) {
    return;
  }
  state().classes.push_back(ClassState{windowClass.name, foldedName(windowClass.name),
                                       windowClass.procedure,
                                       windowClass.iconName ? windowClass.iconName : ""});
}

WindowHandle createWindow(InstanceHandle, const char* className, const char* title, int x, int y,
                          int width, int height) {
  if (className == nullptr) {
    return nullptr;
  }
  const ClassState* windowClass = findClass(className);
  if (windowClass == nullptr) {
    return nullptr;
  }
  auto window = std::make_unique<WindowState>();
  window->className = windowClass->name;
  window->title = title ? title : "";
  window->iconName = windowClass->iconName;
  window->procedure = windowClass->procedure;
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  window->context.kind = ContextKind::window;
  // The context points back at its window. That stays correct when the list grows, because the
  // list holds owning pointers and the WindowState itself does not move.
  window->context.window = window.get();
  state().windows.push_back(std::move(window));
  // The handle comes from the list's last entry, since the local pointer is empty after the move.
  return handleOf(state().windows.back().get());
}

void setWindowTitle(WindowHandle window, const char* text) {
  if (WindowState* target = findWindow(window)) {
    target->title = text ? text : "";
  }
}

void setWindowPosition(WindowHandle window, int x, int y, int width, int height, unsigned flags) {
  WindowState* target = findWindow(window);
  if (target == nullptr) {
    return;
  }
  target->x = x;
  target->y = y;
  // Only the no-size bit is looked at; other flags, positionNoZOrder among them, change nothing
  // here.
  if ((flags & positionNoSize) == 0) {
    target->width = width;
    target->height = height;
  }
}

void setWindowResizable(WindowHandle window, bool resizable) {
  if (WindowState* target = findWindow(window)) {
    target->resizable = resizable;
  }
}

Rectangle windowRectangle(WindowHandle window) {
  const WindowState* target = findWindow(window);
  return target ? rectangleOf(*target) : Rectangle{0, 0, 0, 0};
}

int systemMetric(SystemMetric metric) {
  switch (metric) {
  case SystemMetric::borderWidth:
  case SystemMetric::borderHeight:
    return borderSize;
  case SystemMetric::captionHeight:
    return captionHeight;
  case SystemMetric::fullScreenWidth:
    return screenWidth;
  case SystemMetric::fullScreenHeight:
    return screenHeight;
  }
  return 0;
}

void showWindow(WindowHandle window, int showCommand) {
  WindowState* target = findWindow(window);
  if (target == nullptr) {
    return;
  }
  target->visible = showCommand != showHide;
  // Showing a window again, even one already visible, gives it a fresh and higher number and so
  // makes it the one shown last. Hiding leaves the number alone.
  if (target->visible) {
    target->activation = state().nextActivation++;
  }
}

unsigned startTimer(WindowHandle window, unsigned id, unsigned milliseconds) {
  WindowState* target = findWindow(window);
  if (target == nullptr || id == 0) {
    return 0;
  }
  State& world = state();
  const unsigned interval = std::max(milliseconds, minimumTimerInterval);
  for (TimerState& timer : target->timers) {
    // A restart sets a new due time but keeps startOrder, so restarting the oldest timer leaves it
    // the one that counts ticks. Stopping and then starting it gives it a new startOrder behind
    // the others.
    if (timer.id == id) {
      timer.interval = interval;
      timer.due = world.virtualMilliseconds + interval;
      return id;
    }
  }
  target->timers.push_back(
      TimerState{id, interval, world.virtualMilliseconds + interval, world.nextStartOrder++});
  return id;
}

// When the oldest timer is stopped, the next oldest takes over the ticks. With no timer left in
// any window, the message loop returns 0.
void stopTimer(WindowHandle window, unsigned id) {
  if (WindowState* target = findWindow(window)) {
    std::erase_if(target->timers, [id](const TimerState& timer) { return timer.id == id; });
  }
}

// Each pass does one thing, in fixed order: a queued message, the quit request, the tick limit,
// then a timer. Nothing really waits; the virtual clock jumps to the due time. The tick count
// lives in the state, so a later call carries on from it.
int runMessageLoop() {
  State& world = state();
  long scriptedTick = -1;
  for (;;) {
    if (!world.queue.empty()) {
      // Copied and removed before the dispatch, because the procedure may itself change the queue.
      const QueuedMessage message = world.queue.front();
      world.queue.pop_front();
      dispatch(message);
      continue;
    }
    // As in Windows, the quit request comes after the posted messages and
    // before any timer message.
    if (world.quitPosted) {
      // Cleared so that the next message loop does not end on this same request.
      world.quitPosted = false;
      return world.quitCode;
    }
    if (world.ticks >= effectiveTickLimit()) {
      return 0;
    }
    const DueTimer next = nextTimer();
    if (next.timer == nullptr) {
      return 0;
    }
    // The clock never runs backwards: a timer due at 120 when the clock already stands at 130
    // leaves it at 130.
    world.virtualMilliseconds = std::max(world.virtualMilliseconds, next.timer->due);
    // The script runs once before each tick. At tick 0 scriptedTick is -1, so script(0) runs and
    // the loop starts over; on the next pass both are 0 and the timer message goes out.
    if (next.countsTicks && world.tickScript && scriptedTick != world.ticks) {
      // The script may queue messages, quit or change the timers: look again
      // before the tick goes out.
      scriptedTick = world.ticks;
      const std::function<void(long)> script = world.tickScript; // it may replace itself
      script(world.ticks);
      continue;
    }
    // Counting from the old due time keeps the period even: 50, 100, 150 for an interval of 50. It
    // must come before the dispatch, since the procedure may stop the timer or set a new due time
    // by restarting it.
    next.timer->due += next.timer->interval;
    const unsigned id = next.timer->id;
    dispatch(QueuedMessage{next.window, WindowMessage::timer, id});
    // Counted after the dispatch, so the procedure still runs under the current tick's number.
    // Only the copied flag is read here, as the timer may be gone by now.
    if (next.countsTicks) {
      ++world.ticks;
    }
  }
}

// Only leaves the request for the loop to find. A second call before the loop takes it replaces
// the code.
void postQuit(int code) {
  State& world = state();
  world.quitPosted = true;
  world.quitCode = code;
}

} // namespace Platform
