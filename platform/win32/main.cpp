// The program's entry on Windows. The command line and the show command are
// not used; the program ends with what the game's entry returns (0 once the
// game has run, whatever code ended its message loop).
#include "platform/win32/handles.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return Platform::applicationMain(Win32Backend::seamInstance(instance));
}
