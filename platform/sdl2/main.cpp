// The program's entry on the SDL driver. The command line is not used. The
// game runs and ends (its core saves the best score), then SDL shuts down;
// a display lost under the game ends it with status 1.
#include "platform/emulated/inspection.h"
#include "platform/sdl2/driver.h"
#include "platform/sdl2/xerrors.h"

int main() {
  const int status = Platform::applicationMain(Emulated::moduleInstance());
  SdlDriver::state().shutDown();
  return SdlDriver::displayLost() ? 1 : status;
}
