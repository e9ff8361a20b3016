// What Xlib holds for the server and has not sent yet. Kept apart because
// Xlib's internal header, which tells, defines macros (min, max) that
// would clash with the standard library's names elsewhere.
#pragma once

#include <X11/Xlib.h>

namespace SdlDriver {

// Whether requests wait in Xlib's output buffer for a flush.
bool requestsUnsent(Display* display);

} // namespace SdlDriver
