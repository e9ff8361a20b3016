/*
 * Supplies empty drawing and updating, and a start that rearms the phase.
 */
#include "framework/phase.h"

namespace Morvane {

Phase::Phase(Core* core) : core(core) {}

Phase::~Phase() = default;

void Phase::draw(DIBitmap*) {}

void Phase::update() {}

void Phase::start() {
  active = true;
  state = stateNone;
}

} // namespace Morvane
