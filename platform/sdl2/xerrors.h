// X errors at the end of the program. SDL wakes its own waits by sending an
// event to a window over a second connection, and the server may get to
// that event only after the window is gone; the error then arrives while
// SDL shuts down, and Xlib's default handler would end the program with
// exit code 1 in the middle of its normal exit. Before that moment every
// error is handled as before.
#pragma once

namespace SdlBackend {

// Before SDL's video starts, so that SDL's own handler passes errors to
// this one, and this one on to the handler that was there before.
void installXErrorHandler();

// From now on X errors are dropped: the program is ending.
void ignoreXErrorsFromNowOn();

} // namespace SdlBackend
