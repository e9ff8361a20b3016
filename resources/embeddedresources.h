// The pictures built into the program: the sprite sheet (bitmap "BMP", a
// packed DIB) and the icon (icon group "ICON", the bytes of rukato.ico).
// The backends without native resources register these at start-up.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <span>

namespace Resources {

struct EmbeddedResource {
  const char* name;
  Platform::ResourceType type;
  std::span<const std::uint8_t> bytes;
};

// Every resource of the program; the bytes live as long as the program.
std::span<const EmbeddedResource> embedded();

} // namespace Resources
