// The program's entry on Windows: the command line first, which may end the
// program before any window opens; then the game. The show command is not
// used; the program ends with 0 whatever code ended the game's message
// loop, and with 1 when the game could not run at all.
#include "platform/commandline/commandline.h"
#include "platform/commandline/rankingaddress.h"
#include "platform/win32/handles.h"
#include "platform/win32/presentation.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A GUI program has no console of its own. What it prints reaches the
// console of the prompt that started it, unless its output is redirected
// already (to a file, a pipe, or by Wine to the terminal).
void printToTheParentConsole() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE) {
    return;
  }
  if (AttachConsole(ATTACH_PARENT_PROCESS) != FALSE) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const PlatformCommandLine::CommandLine commandLine =
      PlatformCommandLine::parseCommandLine(__argc, __argv);
  if (commandLine.request != PlatformCommandLine::CommandLine::Request::play) {
    printToTheParentConsole();
  }
  if (const std::optional<PlatformCommandLine::CommandLineAnswer> answer =
          PlatformCommandLine::answerCommandLine(commandLine)) {
    return PlatformCommandLine::deliver(*answer);
  }
  Win32Backend::setWindowScale(commandLine.scale);
  PlatformCommandLine::chooseRankingAddress(commandLine.rankingAddress);
  const int result = Platform::applicationMain(Win32Backend::seamInstance(instance));
  return result == Platform::applicationFailed ? 1 : 0;
}
