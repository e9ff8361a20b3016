// The framework's abstract game core: owns the phases, the back buffer, the
// sprite layer and the font layer, and runs the frame step with the phase
// state machine. A game derives its own core from it.
#pragma once

#include "framework/phase.h"

#include <cstdint>
#include <memory>

namespace Morvane {

class DIBitmap;
class SpriteLayer;
class FontLayer;

class Core {
public:
  // Leaves every field empty; creates nothing.
  Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // After the derived core's own clean-up: the phases, then the back
  // buffer, the sprite layer and the font layer, in that order.
  virtual ~Core();

  // Builds the phases and starts the first.
  virtual void initialize() = 0;
  // Destroys every phase and the table; phaseCount and currentPhase stay.
  virtual void releasePhases();
  // Chooses and starts the next phase.
  virtual void switchPhase() = 0;
  // Creates backBuffer, spriteLayer, fontLayer and whatever else is drawn.
  virtual void loadGraphics() = 0;
  // One frame: the current phase's update, the sprite layer's draw, the
  // phase's draw, then the state check of a phase that is no longer active.
  // While the "invalid phasestate" box is open (its modal loop keeps the
  // timer running) a re-entrant call returns at once, so no second box
  // opens on top; a derived frame() extending this one should test
  // showingMessage() and hold back its own work the same way.
  virtual void frame();
  // Asked before exit(); answers true.
  virtual bool canExit();
  // Ends the game once canExit() agreed; does nothing here.
  virtual void exit();

  bool showingMessage() const { return messageOpen; }

  // A table of phaseCount phases, null until a derived core fills it.
  std::unique_ptr<std::unique_ptr<Phase>[]> phases;
  std::int32_t phaseCount = 0;
  std::int32_t currentPhase = 0;
  std::unique_ptr<DIBitmap> backBuffer;
  std::unique_ptr<SpriteLayer> spriteLayer;
  std::unique_ptr<FontLayer> fontLayer;

private:
  // The phase at currentPhase, or null when there is none.
  Phase* runningPhase() const;

  bool messageOpen = false;
};

} // namespace Morvane
