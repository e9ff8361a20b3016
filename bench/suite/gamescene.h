// The real game on the headless backend, set up as rukato-replay sets it up
// (the embedded sheet, a fixed seed), without a window, and the scenes the
// benchmarks measure, built through the game's own classes. Its frames are
// composed with GameCore::compose, which is all of a frame but showing it:
// without a window to have the focus a game in play would hold.
#pragma once

#include "game/gamecore.h"

#include <cstdint>

namespace Morvane {
class DIBitmap;
}

namespace Bench {

inline constexpr unsigned sceneSeed = 2024;

// The heavy scene of the tables: its actors and its bursts of particles.
inline constexpr int heavyActors = 200;
inline constexpr int heavyBursts = 3;

// The one game core of the benchmarks: graphics loaded, phases built, the
// title running.
GameCore& sharedGame();

// The title screen after its first frame composed.
void showTitle(GameCore& core);

// A game started as Space starts it, `frames` frames composed without
// input: the mouse falls, clouds drift, things spawn.
void playFor(GameCore& core, int frames);

// A busy game in play: a new game whose clouds are replaced by `actors`
// enemies, stars, clouds and items (in the proportions in which they spawn)
// spread over the screen, and `bursts` enemies smashed into particles. The
// mouse hovers on wings, and nothing is placed where it could reach the
// mouse within framesPerBuild frames, so the scene stays what it is: nobody
// scores, loses a life or ends the game while it is measured.
class HeavyScene {
public:
  static constexpr int framesPerBuild = 8;

  HeavyScene(GameCore& core, int actors, int bursts);

  // Back to the scene as first built, with the same random numbers.
  void rebuild();

  // Whether the frames since the last build left the game as it was: no
  // points scored, no life lost, the game not over.
  bool undisturbed() const;

  int actorCount() const;
  int particleCount() const;

private:
  GameCore& core;
  int actors;
  int bursts;
  std::uint32_t scoreAtBuild = 0;
};

// An 8-bit copy of the back buffer as the last frame left it.
void copyBackBuffer(const GameCore& core, Morvane::DIBitmap& picture);

} // namespace Bench
