/*
 * Holds a non-owning pointer to the last installed core, which mainWindowProc fetches through
 * programCore.
 */
#include "game/installedcore.h"

#include "game/mainwindow.h"

namespace {

GameCore* installedCore = nullptr;

} // namespace

GameCore* programCore() {
  return installedCore;
}

void installProgramCore(GameCore* core) {
  installedCore = core;
}
