// The program's entry on Windows. The command line and the show command are
// not used; the program ends with 0 whatever code ended the game's message
// loop, and with 1 when the game could not run at all.
#include "platform/win32/handles.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const int result = Platform::applicationMain(Win32Backend::seamInstance(instance));
  return result == Platform::applicationFailed ? 1 : 0;
}
