// X errors, and the display lost. SDL wakes its own waits by sending an
// event to a window over a second connection, and the server may get to
// that event only after the window is gone; the error then arrives while
// SDL shuts down, and Xlib's default handler would end the program with
// exit code 1 in the middle of its normal exit. Before that moment every
// error is handled as before.
//
// When the connection to the X server breaks (the server died), Xlib calls
// its I/O error handler and ends the program if the handler returns. Every
// driver call that may talk to the server therefore runs through
// touchDisplay: if the connection breaks during it, the handler jumps back
// out of SDL and Xlib to there, and from then on the driver calls SDL no
// more, so the game can end and save in the normal way. A break anywhere
// else still ends the program through Xlib's exit, whose static
// destructors save the best score.
#pragma once

namespace SdlDriver {

// Before SDL's video starts, so that SDL's own handler passes errors to
// this one, and this one on to the handler that was there before.
void installXErrorHandler();

// Once SDL's video has started, so that no handler of SDL's replaces it;
// SIGPIPE is ignored from then on, so that a write to a dead server fails
// instead of killing the program.
void watchForLostDisplay();

// From now on X errors are dropped: the program is ending.
void ignoreXErrorsFromNowOn();

// Runs `action(context)` unless the display is lost; false when it is, or
// was lost during the action (whose work is then abandoned half done: it
// must hold nothing that needs destroying).
bool touchDisplay(void (*action)(void* context), void* context);

template <typename Action>
bool touchDisplay(Action& action) {
  return touchDisplay([](void* context) { (*static_cast<Action*>(context))(); }, &action);
}

bool displayLost();

} // namespace SdlDriver
