// The program's entry on the SDL backend. The command line is not used; the
// program ends with 0 whatever the game's message loop returned.
#include "platform/sdl2/moduleinstance.h"

int main() {
  Platform::applicationMain(SdlBackend::moduleInstance());
  return 0;
}
