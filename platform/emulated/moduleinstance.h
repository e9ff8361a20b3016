// The module instance of a program on the emulation: what a driver's entry
// point hands the game (Platform::applicationMain), and what a test that
// runs the game's windows on a real driver hands its window classes.
#pragma once

#include "platform/platform.h"

namespace Emulated {

Platform::InstanceHandle moduleInstance();

} // namespace Emulated
