// A position in pixels: a cell corner in a picture, or a place on a surface.
#pragma once

#include <cstdint>

namespace Morvane {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

} // namespace Morvane
