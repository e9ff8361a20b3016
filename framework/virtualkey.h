// The Windows virtual-key codes of the keys the game reads, under the
// framework's name: the seam's own (platform/virtualkey.h), in which every
// backend reports key state and key presses.
#pragma once

#include "platform/platform.h"

namespace Morvane {

namespace VirtualKey = Platform::VirtualKey;

} // namespace Morvane
