// The program's entry on the SDL driver: the command line first, which may
// end the program before anything opens. The game runs and ends (its core
// saves the best score), then SDL shuts down. The program ends with 0
// whatever code ended the game's message loop, and with 1 when the game
// could not run at all or its display was lost.
#include "platform/commandline/commandline.h"
#include "platform/commandline/rankingaddress.h"
#include "platform/emulated/moduleinstance.h"
#include "platform/sdl2/presentation.h"
#include "platform/sdl2/state.h"
#include "platform/sdl2/xerrors.h"

int main(int argc, char** argv) {
  const PlatformCommandLine::CommandLine commandLine =
      PlatformCommandLine::parseCommandLine(argc, argv);
  if (const std::optional<PlatformCommandLine::CommandLineAnswer> answer =
          PlatformCommandLine::answerCommandLine(commandLine)) {
    return PlatformCommandLine::deliver(*answer);
  }
  SdlDriver::setRequestedScale(commandLine.scale);
  PlatformCommandLine::chooseRankingAddress(commandLine.rankingAddress);
  const int result = Platform::applicationMain(Emulated::moduleInstance());
  SdlDriver::state().shutDown();
  return result == Platform::applicationFailed || SdlDriver::displayLost() ? 1 : 0;
}
