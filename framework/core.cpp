/*
 * Steps the game one frame at a time and tears down what the core owns. Sprites go into the back
 * buffer before the phase draws, and a phase that turns inactive has its state decide between
 * switching and exiting.
 */
#include "framework/core.h"

#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "framework/spritelayer.h"
#include "platform/platform.h"

namespace Morvane {

Core::Core() = default;

Core::~Core() {
  // Inside a destructor no derived override can run, so this is Core's own version.
  Core::releasePhases();
  backBuffer.reset();
  spriteLayer.reset();
  fontLayer.reset();
}

void Core::releasePhases() {
  if (phases == nullptr) {
    return;
  }
  for (std::int32_t index = 0; index < phaseCount; ++index) {
    phases[index].reset();
  }
  phases.reset();
}

Phase* Core::runningPhase() const {
  // With phaseCount 3, indices 0 to 2 pass.
  if (phases == nullptr || currentPhase < 0 || currentPhase >= phaseCount) {
    return nullptr;
  }
  return phases[currentPhase].get();
}

void Core::frame() {
  if (messageOpen) {
    return;
  }
  if (Phase* phase = runningPhase()) {
    phase->update();
  }
  if (spriteLayer != nullptr) {
    spriteLayer->draw(backBuffer.get());
  }
  // Looked up again because update() may have replaced or released the phase.
  if (Phase* phase = runningPhase()) {
    phase->draw(backBuffer.get());
  }
  Phase* phase = runningPhase();
  if (phase == nullptr || phase->active) {
    return;
  }
  switch (phase->state) {
  case Phase::stateNextPhase:
    switchPhase();
    break;
  case Phase::stateQuit:
    if (canExit()) {
      exit();
    }
    break;
  default:
    messageOpen = true;
    Platform::showMessageBox(nullptr, "invalid phasestate", "Error");
    messageOpen = false;
    break;
  }
}

bool Core::canExit() {
  return true;
}

void Core::exit() {}

} // namespace Morvane
