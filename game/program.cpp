// The program's one game core and its entry point.
#include "game/gamecore.h"
#include "game/mainwindow.h"

int Platform::applicationMain(InstanceHandle instance) {
  // Built when the game starts and destroyed at exit, which saves the best
  // score. A program that ends before (its command line asked only for the
  // usage, say) makes no core, so it cannot write a best score it never
  // read over the one on disk.
  static GameCore gameCore;
  installProgramCore(&gameCore);
  gameCore.run(instance);
  return 0;
}
