// The program's entry on Windows. The command line and the show command are
// not used; the program ends with 0 whatever the game's message loop
// returned.
#include "platform/win32/handles.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  Platform::applicationMain(Win32Backend::seamInstance(instance));
  return 0;
}
