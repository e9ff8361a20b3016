// The game's core: owns the main window and the smash layer on top of what
// Morvane::Core owns, builds the graphics from the one bitmap resource and
// the two phases (title and play), runs the frame of every timer tick, and
// keeps the score and the best score. Phases and actors reach it through
// their phase's `core`.
#pragma once

#include "framework/core.h"
#include "platform/platform.h"

#include <cstdint>
#include <memory>

namespace Morvane {
class SmashLayer;
}
class MainWindow;

class GameCore : public Morvane::Core {
public:
  // The indices of the two phases in `phases`.
  static constexpr std::int32_t titlePhaseIndex = 0;
  static constexpr std::int32_t gamePhaseIndex = 1;

  // Creates the main window object (no window of the system yet).
  GameCore();
  // Saves the best score (unless the game never opened its window),
  // destroys the main window and the smash layer, then the base releases
  // phases and graphics.
  ~GameCore() override;

  // Builds both phases, starts the title and gives both layers fresh lists.
  void initialize() override;
  // Toggles between the title and the play phase with fresh layer lists.
  void switchPhase() override;
  // Loads the sheet and builds the back buffer and the three layers.
  void loadGraphics() override;
  // Clears the back buffer, runs the base frame, moves and draws the
  // particles and shows the back buffer in the main window.
  void frame() override;

  // Start-up and the message loop; returns when the program is to end.
  virtual void run(Platform::InstanceHandle instance);
  // The extension point for a further derived core; does nothing here, and
  // nothing in the game calls it.
  virtual void gameHook();
  // Adds points (wrapping modulo 2^32) and raises the best score with them.
  virtual void addScore(std::uint32_t points);
  // Saves the best score and opens the ranking page with it in the browser.
  virtual void submitRanking();

  std::unique_ptr<MainWindow> mainWindow;
  std::unique_ptr<Morvane::SmashLayer> smashLayer;
  Platform::InstanceHandle instance = nullptr;
  std::uint32_t score = 0;
  std::uint32_t hiScore = 0;
  // False once run found that the main window could not be made: the game
  // never ran, and its file is left as it was.
  bool windowOpened = true;
};
