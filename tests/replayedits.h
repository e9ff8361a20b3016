// Replays of recorded games changed reading by reading: how the tests that
// forge or damage a real game's replay make them.
#pragma once

#include "framework/replayfile.h"

#include <cstdint>

namespace ReplayEdits {

// The same game (flavour, seed, the header's scores) with its first
// READINGS readings, each changed by CHANGE(index, input).
template <typename Change>
Morvane::ReplayFile rewritten(const Morvane::ReplayFile& original, std::uint32_t readings,
                              Change change) {
  Morvane::ReplayFile copy;
  copy.flavour = original.flavour;
  copy.seed = original.seed;
  copy.startBestScore = original.startBestScore;
  copy.claimedScore = original.claimedScore;
  Morvane::ReplayFile::Cursor cursor(original);
  Morvane::FrameInput input;
  for (std::uint32_t reading = 0; reading < readings && cursor.next(input); ++reading) {
    change(reading, input);
    copy.append(input);
  }
  return copy;
}

} // namespace ReplayEdits
