/*
 * Compares Xlib's write position with its buffer's start and sends nothing itself.
 */
#include "platform/sdl2/xoutput.h"

#include <X11/Xlibint.h>

namespace SdlDriver {

bool requestsUnsent(Display* display) {
  return display->bufptr != display->buffer;
}

} // namespace SdlDriver
