// The module instance of the SDL backend, which the entry point hands the
// game. Kept apart from the backend's state so that callers need no SDL.
#pragma once

#include "platform/platform.h"

namespace SdlBackend {

Platform::InstanceHandle moduleInstance();

} // namespace SdlBackend
