#include "platform/sdl2/xerrors.h"

#include <X11/Xlib.h>

#include <csetjmp>
#include <csignal>

namespace SdlDriver {

namespace {

XErrorHandler previousHandler = nullptr;
bool ending = false;
bool lost = false;
sigjmp_buf* guard = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  if (ending || previousHandler == nullptr) {
    return 0;
  }
  return previousHandler(display, error);
}

int onConnectionLost(Display*) {
  lost = true;
  if (guard != nullptr) {
    siglongjmp(*guard, 1);
  }
  return 0; // Xlib ends the program
}

} // namespace

void installXErrorHandler() {
  static bool installed = false;
  if (!installed) {
    previousHandler = XSetErrorHandler(onXError);
    installed = true;
  }
}

void watchForLostDisplay() {
  // A write to a server that has died raises SIGPIPE, whose default action
  // would end the program, unsaved, before Xlib reports the broken
  // connection; ignored, the write fails and the handler below runs.
  std::signal(SIGPIPE, SIG_IGN);
  XSetIOErrorHandler(onConnectionLost);
}

void ignoreXErrorsFromNowOn() {
  ending = true;
}

bool touchDisplay(void (*action)(void* context), void* context) {
  if (lost) {
    return false;
  }
  sigjmp_buf here;
  sigjmp_buf* const outer = guard;
  if (sigsetjmp(here, 0) != 0) {
    guard = outer;
    return false;
  }
  guard = &here;
  action(context);
  guard = outer;
  return !lost;
}

bool displayLost() {
  return lost;
}

} // namespace SdlDriver
