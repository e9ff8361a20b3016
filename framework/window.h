// The framework's window: registers its class, creates an overlapped window
// and wraps the few operations a game does on it, plus the message loop.
#pragma once

#include "platform/platform.h"

namespace Morvane {

class Window {
public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // The system's window is left alone; only the default handling of a close
  // request destroys it.
  virtual ~Window();

  // Registers "Morvane Window class" and creates a 256 x 256 window at
  // (32, 32); does nothing when a window exists already.
  virtual void create(Platform::InstanceHandle instance);
  // These do nothing while there is no window.
  virtual void setTitle(const char* text);
  virtual void setPosition(int x, int y, int width, int height, unsigned flags);
  virtual void setResizable(bool resizable);
  // The extension point for a derived window; does nothing here, and
  // nothing in the game calls it.
  virtual void hook();
  // Moves the window to the middle of the screen.
  virtual void center();
  virtual void show(int showCommand);
  virtual void hide();
  // Dispatches messages until the quit request; returns its code.
  virtual int runMessageLoop();

  Platform::WindowHandle hwnd = nullptr;
};

// The procedure of "Morvane Window class": quits on destroy and on Escape.
void windowProc(Platform::WindowHandle window, Platform::WindowMessage message,
                std::uintptr_t parameter);

} // namespace Morvane
