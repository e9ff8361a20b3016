// The program's one game core and its entry point.
#include "game/gamecore.h"
#include "game/mainwindow.h"

#include <optional>
#include <string>

namespace {

// Built before the entry runs, and destroyed by the entry once the message
// loop has returned: that saves the best score while the backend still
// runs, which it shuts down only after the entry has returned.
std::optional<GameCore> gameCore{std::in_place};

constexpr const char* noWindowMessage = "rukato: cannot open the game window: ";

} // namespace

GameCore* programCore() {
  return gameCore ? &*gameCore : nullptr;
}

int Platform::applicationMain(InstanceHandle instance) {
  gameCore->run(instance);
  const bool ran = gameCore->windowOpened;
  const std::string reason = ran ? "" : Platform::lastWindowError();
  gameCore.reset();
  if (!ran) {
    Platform::reportFailure((noWindowMessage + reason).c_str());
    return Platform::applicationFailed;
  }
  return 0;
}
