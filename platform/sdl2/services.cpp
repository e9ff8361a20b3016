// The browser, the message box and failures.
#include "platform/sdl2/state.h"
#include "platform/sdl2/xerrors.h"

#include <cstdio>

namespace Driver {

void openAddress(const char* address) {
  // SDL starts xdg-open with the address as its one argument; no shell
  // ever sees it.
  SDL_OpenURL(address);
}

void showMessageBox(WindowId owner, const char* text, const char* caption) {
  const SdlDriver::WindowRecord* window = SdlDriver::state().findWindow(owner);
  auto show = [&] {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text,
                             window != nullptr ? window->window : nullptr);
  };
  SdlDriver::touchDisplay(show);
}

// SDL reaches no screen reader.
void announce(WindowId, const char*) {}

void reportFailure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
}

} // namespace Driver
