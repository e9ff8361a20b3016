// The program's entry on the SDL driver. The command line is not used. The
// game runs and ends (its core saves the best score), then SDL shuts down.
// The program ends with 0 whatever code ended the game's message loop, and
// with 1 when the game could not run at all or its display was lost.
#include "platform/emulated/inspection.h"
#include "platform/sdl2/driver.h"
#include "platform/sdl2/xerrors.h"

int main() {
  const int result = Platform::applicationMain(Emulated::moduleInstance());
  SdlDriver::state().shutDown();
  return result == Platform::applicationFailed || SdlDriver::displayLost() ? 1 : 0;
}
