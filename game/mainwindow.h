// The game's main window: a 480 x 640 client area with a fixed border,
// centred on the screen, whose 30 ms frame timer drives the whole game.
#pragma once

#include "framework/window.h"
#include "game/screen.h"

#include <cstdint>

class GameCore;

class MainWindow : public Morvane::Window {
public:
  static constexpr unsigned frameTimerId = 1025;
  static constexpr unsigned frameMilliseconds = 30;
  static constexpr int clientWidth = Screen::width;
  static constexpr int clientHeight = Screen::height;
  // What start returns when the window could not be made.
  static constexpr int noWindow = -1;

  // No window of the system yet; `core` owns this window.
  explicit MainWindow(GameCore* core);
  // Stops the frame timer if it runs.
  ~MainWindow() override;

  // Registers "Morvane main" and creates a window whose client area is
  // 480 x 640; does nothing when a window exists already.
  void create(Platform::InstanceHandle instance) override;

  // Opens, titles, shows, fixes and centres the window, starts the frame
  // timer and runs the message loop; returns the loop's code. When the
  // window cannot be made there is nothing to run: returns noWindow at once.
  virtual int start(Platform::InstanceHandle instance, int showCommand);
  // The extension point for a further derived window; does nothing here,
  // and nothing in the game calls it.
  virtual void extraHook();

  GameCore* core;
  std::uint32_t timerId = 0;
  Platform::InstanceHandle instance = nullptr;
};

// The procedure of "Morvane main": quits as the base one does, and every
// timer message runs one frame of the program's game core.
void mainWindowProc(Platform::WindowHandle window, Platform::WindowMessage message,
                    std::uintptr_t parameter);

// The program's single game core, the one the timer messages advance; null
// while there is none. The program's entry defines it (program.cpp); a
// program that drives a core of its own, as the tests and the benchmarks
// do, takes the definition of game_installed_core instead.
GameCore* programCore();
