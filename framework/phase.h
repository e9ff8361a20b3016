// The base of every phase (screen) of a game: the core runs the current
// phase once per frame and, when the phase stops being active, acts on its
// state.
#pragma once

#include <cstdint>

namespace Morvane {

class Core;
class DIBitmap;

class Phase {
public:
  // Values of `state`, read by the core once `active` is false.
  static constexpr std::int32_t stateNone = 0;
  static constexpr std::int32_t stateNextPhase = 2;
  static constexpr std::int32_t stateQuit = 3;

  // Stores the core (not owned) and leaves the phase as start() does.
  explicit Phase(Core* core);
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

  // Draws the phase over the sprites; the target is the core's back buffer.
  virtual void draw(DIBitmap* target);
  // Advances the phase by one frame.
  virtual void update();
  // (Re)starts the phase: active, state none. Derived phases call it first.
  virtual void start();
  // Phases are always destroyed through this, so their own clean-up runs.
  virtual ~Phase();

  Core* core;
  bool active = true;
  std::int32_t state = stateNone;
};

} // namespace Morvane
