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
  // Toggles between the title and the play phase with fresh layer lists;
  // the title shows the larger of the best score and the one stored now
  // (another game may have stored a better one meanwhile).
  void switchPhase() override;
  // Loads the sheet and builds the back buffer and the three layers.
  void loadGraphics() override;
  // Composes the frame and shows the back buffer in the main window. While
  // play is held only the picture of the last frame is shown again. A best
  // score raised in play is saved as soon as its game is over or the main
  // window loses the focus, so that no way of leaving the program (a
  // browser tab closed, a session ended) loses it. The first frame of the
  // title tells the screen reader "Best score N", the first of "Game Over"
  // "Game Over. Score N": once each time either shows, never in between.
  void frame() override;
  // The frame in the back buffer alone: clears it, runs the base frame,
  // moves and draws the particles.
  void compose();

  // Start-up and the message loop; returns when the program is to end.
  virtual void run(Platform::InstanceHandle instance);
  // The extension point for a further derived core; does nothing here, and
  // nothing in the game calls it.
  virtual void gameHook();
  // Adds points (wrapping modulo 2^32) and raises the best score with them.
  virtual void addScore(std::uint32_t points);
  // Saves the best score and opens the ranking page with it in the browser.
  virtual void submitRanking();

  // Whether a game in play is held: while the player looks away (the main
  // window has lost the focus or is minimised) no key reaches the game, so
  // nothing may move until the focus comes back. The title and "Game Over"
  // are never held.
  bool playHeld() const;
  // Whether the game phase shows "Game Over".
  bool gameIsOver() const;
  // Saves the best score (keeping the larger of it and the stored one).
  void saveBestScore();

  std::unique_ptr<MainWindow> mainWindow;
  std::unique_ptr<Morvane::SmashLayer> smashLayer;
  Platform::InstanceHandle instance = nullptr;
  std::uint32_t score = 0;
  std::uint32_t hiScore = 0;
  // The best score as last loaded or saved.
  std::uint32_t savedHiScore = 0;
  // False once run found that the main window could not be made: the game
  // never ran, and its file is left as it was.
  bool windowOpened = true;

private:
  enum class ShownScreen { none, title, play, gameOver };
  // Tells the screen reader of a screen that differs from the one it was
  // last told of.
  void announceScreen();
  ShownScreen announcedScreen = ShownScreen::none;
};
