// The SDL driver's state: SDL started piece by piece on first use, the
// windows it made, the joystick it reads. It is never destroyed: the
// program's entry shuts SDL down once the game has ended, and a program
// without that entry (a test) leaves SDL up until the process ends, so its
// objects may still use the seam however late they go.
#pragma once

#include "platform/emulated/driver.h"
#include "platform/sdl2/stick.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace SdlDriver {

struct WindowRecord {
  Driver::WindowId id = 0;
  SDL_Window* window = nullptr;
  Uint32 sdlId = 0;
  bool visible = false;
  // The last frame's pixels as an SDL surface, made again when they move.
  SDL_Surface* frame = nullptr;
  // The client size the game asked for, and how it is shown (presentation.h).
  int width = 0;
  int height = 0;
  int scale = 1;
  bool fullScreen = false;
  bool marginsToPaint = true; // the window surface is new or was exposed
  // The window surface the last 8-bit frame went to: a new one (SDL makes
  // one when the window's size changes) is repainted whole.
  SDL_Surface* shownSurface = nullptr;
  std::vector<SDL_Rect> changedRectangles;   // handed over, kept for their memory
  std::vector<std::uint32_t> convertedFrame; // only where SDL's blit must convert
};

class State {
public:
  // Parts of SDL, each started on first use; false when it cannot be had
  // (no display, say). A part that failed is not tried again.
  bool videoReady();
  bool joystickReady();
  bool eventsReady();
  bool videoRunning() const { return video == Part::running; }
  // Why video could not be had, in SDL's words or ours.
  const std::string& videoFailure() const { return videoFailureText; }

  WindowRecord* findWindow(Driver::WindowId id);
  WindowRecord* windowFromSdlId(Uint32 sdlId);

  // Everything SDL holds, then SDL itself; nothing at all once the display
  // is lost, since every call would wait on a dead connection.
  void shutDown();

  std::vector<WindowRecord> windows;
  // Gone for the program, destroyed only with SDL at the very end: SDL may
  // still have a wake-up event on its way to them.
  std::vector<SDL_Window*> closedWindows;
  Driver::WindowId nextWindowId = 1;
  Stick stick;

private:
  enum class Part { untried, running, failed };
  bool start(Uint32 subsystem, Part& part);

  Part video = Part::untried;
  Part joystickPart = Part::untried;
  Part events = Part::untried;
  bool sdlStarted = false;
  std::string videoFailureText;
};

State& state();

// Joystick hot-plugging, from the event wait.
void joystickAdded(int deviceIndex);
void joystickRemoved(SDL_JoystickID instanceId);

} // namespace SdlDriver
