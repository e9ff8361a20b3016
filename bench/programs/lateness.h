// How late shown frames are against the ideal grid of their ticks, for the
// pacing of the game (rukato-pacing) and of the blank window beside it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace Bench {

// The value below which `fraction` of the values lie (0.99 for p99).
inline double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[rank];
}

// How late each moment is, in milliseconds, against a grid of ticks of this
// length: moment k is due k ticks after moment 0, and the grid lies where
// the earliest moment, relative to it, is exactly on time.
inline std::vector<double>
latenessOf(const std::vector<std::chrono::steady_clock::time_point>& moments,
           double tickMilliseconds) {
  std::vector<double> offsets;
  for (std::size_t k = 0; k < moments.size(); ++k) {
    offsets.push_back(std::chrono::duration<double, std::milli>(moments[k] - moments[0]).count() -
                      tickMilliseconds * static_cast<double>(k));
  }
  const double earliest = *std::min_element(offsets.begin(), offsets.end());
  for (double& offset : offsets) {
    offset -= earliest;
  }
  return offsets;
}

} // namespace Bench
