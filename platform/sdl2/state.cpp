#include "platform/sdl2/state.h"

#include "platform/sdl2/xerrors.h"

namespace SdlDriver {

State& state() {
  // Deliberately never destroyed: see state.h.
  static State* const instance = new State;
  return *instance;
}

bool State::start(Uint32 subsystem, Part& part) {
  if (part == Part::untried) {
    if (!sdlStarted) {
      // Ctrl+C, SIGTERM, SIGHUP and SIGQUIT are the event wait's to
      // handle: they end the message loop the normal way, which saves the
      // best score.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      // The stick is read whatever window has the focus, as joyGetPos does;
      // only the keyboard is the focused window's.
      SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
      // The window surface is the system's own framebuffer (XShm on X11):
      // no OpenGL renderer behind it, no vsync, and no recreation of the
      // window on its first frame.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      // The window's class (X11) and application id (Wayland) are the
      // desktop entry's id, by which docks tie the window to its entry;
      // the player's own setting of them stands.
      SDL_setenv("SDL_VIDEO_X11_WMCLASS", RUKATO_APP_ID, 0);
      SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", RUKATO_APP_ID, 0);
      sdlStarted = true;
    }
    part = SDL_InitSubSystem(subsystem) == 0 ? Part::running : Part::failed;
  }
  return part == Part::running;
}

// Without a display SDL falls back on a driver that shows nothing
// (offscreen), and the game would run on unseen for ever: such a driver
// serves only when SDL_VIDEODRIVER asks for it by name.
bool State::videoReady() {
  if (video == Part::untried) {
    installXErrorHandler();
    if (!start(SDL_INIT_VIDEO, video)) {
      videoFailureText = SDL_GetError();
    } else if (const char* driver = SDL_GetCurrentVideoDriver();
               SDL_getenv("SDL_VIDEODRIVER") == nullptr && driver != nullptr &&
               (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      video = Part::failed;
      videoFailureText = "no display (DISPLAY and WAYLAND_DISPLAY name none that SDL could open)";
    } else {
      watchForLostDisplay();
    }
  }
  return video == Part::running && !displayLost();
}

bool State::joystickReady() {
  return start(SDL_INIT_JOYSTICK, joystickPart);
}

bool State::eventsReady() {
  return start(SDL_INIT_EVENTS, events);
}

WindowRecord* State::findWindow(Driver::WindowId id) {
  for (WindowRecord& window : windows) {
    if (window.id == id) {
      return &window;
    }
  }
  return nullptr;
}

WindowRecord* State::windowFromSdlId(Uint32 sdlId) {
  for (WindowRecord& window : windows) {
    if (window.sdlId == sdlId) {
      return &window;
    }
  }
  return nullptr;
}

void State::shutDown() {
  if (!sdlStarted || displayLost()) {
    return;
  }
  ignoreXErrorsFromNowOn();
  stick.close();
  for (const WindowRecord& window : windows) {
    SDL_FreeSurface(window.frame);
    SDL_DestroyWindow(window.window);
  }
  for (SDL_Window* closed : closedWindows) {
    SDL_DestroyWindow(closed);
  }
  windows.clear();
  closedWindows.clear();
  SDL_Quit();
  sdlStarted = false;
  video = joystickPart = events = Part::untried;
}

} // namespace SdlDriver
