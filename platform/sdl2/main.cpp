// The program's entry on the SDL backend: the command line first, which may
// end the program before anything opens; then the game. The program ends
// with 0 whatever the game's message loop returned.
#include "platform/common/commandline.h"
#include "platform/sdl2/moduleinstance.h"

int main(int argc, char** argv) {
  const PlatformCommon::CommandLine commandLine = PlatformCommon::parseCommandLine(argc, argv);
  if (const std::optional<PlatformCommon::CommandLineAnswer> answer =
          PlatformCommon::answerCommandLine(commandLine)) {
    return PlatformCommon::deliver(*answer);
  }
  Platform::applicationMain(SdlBackend::moduleInstance());
  return 0;
}
