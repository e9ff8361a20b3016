#include "platform/sdl2/xerrors.h"

#include <X11/Xlib.h>

namespace SdlBackend {

namespace {

XErrorHandler previousHandler = nullptr;
bool ending = false;

int onXError(Display* display, XErrorEvent* error) {
  if (ending || previousHandler == nullptr) {
    return 0;
  }
  return previousHandler(display, error);
}

} // namespace

void installXErrorHandler() {
  static bool installed = false;
  if (!installed) {
    previousHandler = XSetErrorHandler(onXError);
    installed = true;
  }
}

void ignoreXErrorsFromNowOn() {
  ending = true;
}

} // namespace SdlBackend
