// The game's core: owns the main window and the smash layer on top of what
// Morvane::Core owns, builds the graphics from the one bitmap resource and
// the two phases (title and play), runs the frame of every timer tick, and
// keeps the score and the best score. Phases and actors reach it through
// their phase's `core`.
//
// A run records itself from its first frame (docs/replays.md): the
// generator's seed and every frame's input. When a Game Over sets the best
// score, the replay up to it is saved with the score (ReplayStore). A core
// can instead play a replay: then it reads no input, no clock and no file,
// and writes none.
#pragma once

#include "framework/core.h"
#include "framework/replayfile.h"
#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // Saves the best score (unless the game never opened its window or played
  // a replay), destroys the main window and the smash layer, then the base
  // releases phases and graphics.
  ~GameCore() override;

  // The next core to run plays `replay` (which must outlive that run) in
  // place of the player, with its generator, seed and start-up best score;
  // null: the player again.
  static void playOnNextRun(const Morvane::ReplayFile* replay);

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
  // After the frame in which a game ended: a best score set by this run
  // is saved with its replay.
  virtual void gameOverReached();
  // The extension point for a further derived core; does nothing here, and
  // nothing in the game calls it.
  virtual void gameHook();
  // Adds points (wrapping modulo 2^32) and raises the best score with them.
  virtual void addScore(std::uint32_t points);
  // Saves the best score and opens the ranking page with it in the browser,
  // with the token of its replay when the server took the replay first.
  virtual void submitRanking();
  // The stored replay of the best score in rukato.dat, when it is that
  // score's: what proves the score the ranking page is opened with.
  std::optional<std::vector<std::uint8_t>> bestScoreReplay() const;

  // Whether a game in play is held: while the player looks away (the main
  // window has lost the focus or is minimised) no key reaches the game, so
  // nothing may move until the focus comes back. The title and "Game Over"
  // are never held.
  bool playHeld() const;
  // Whether the game phase shows "Game Over".
  bool gameIsOver() const;
  // Saves the best score (keeping the larger of it and the stored one), with
  // `alongside` run under the file's lock as HiScoreStore::save runs it.
  void saveBestScore(const std::function<void(std::uint32_t)>& alongside = nullptr);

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
  // What this run has read so far, from start-up on; its claimedScore is
  // the score at the last Game Over. Empty while a replay plays.
  Morvane::ReplayFile recording;
  // False once the recording could take no more frames: it proves nothing
  // from then on.
  bool recordingWhole = true;
  // The replay this core plays, or null.
  const Morvane::ReplayFile* playback = nullptr;

private:
  enum class ShownScreen { none, title, play, gameOver };
  // Tells the screen reader of a screen that differs from the one it was
  // last told of.
  void announceScreen();
  ShownScreen announcedScreen = ShownScreen::none;
  // The token the server answered for the best score's replay, posted now;
  // empty without a replay of that score, while a replay plays, or when the
  // server could not be reached or took no replay in time.
  std::string replayToken() const;
  // Calls gameOverReached once when the running game has just ended.
  void noticeGameOver();

  std::optional<Morvane::ReplayFile::Cursor> playbackCursor;
  bool gameWasOver = false;
};
