// The program's one game core and its entry point.
#include "game/gamecore.h"
#include "game/mainwindow.h"

namespace {

// Built before the entry runs and destroyed at exit, which saves the best
// score.
GameCore gameCore;

} // namespace

int Platform::applicationMain(InstanceHandle instance) {
  installProgramCore(&gameCore);
  gameCore.run(instance);
  return 0;
}
