// The replay of the best score: "rukato.replay" beside "rukato.dat" in the
// current directory, a replay file (docs/replays.md) of the run that set the
// best score, up to the Game Over at which it was set. Saved as the score
// is (atomic, under the score file's lock: see HiScoreStore::save), and only
// over the replay of a lower score, or over none, or over a file that is no
// replay.
#pragma once

#include "framework/replayfile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ReplayStore {

inline constexpr const char* fileName = "rukato.replay";

// The score the replay stored now claims, when there is one that parses.
std::optional<std::uint32_t> storedScore();

// Stores `replay`, whose score is its claimedScore, unless the stored
// replay's score is as high or higher. True when the file holds it now.
// Call it under the best score's lock, so that the two files stay together.
bool keepIfBest(const Morvane::ReplayFile& replay);

// The bytes of the stored replay when it parses and its score is
// `bestScore` (the one in rukato.dat); nothing otherwise, so that no
// replay of another score goes out with the best score.
std::optional<std::vector<std::uint8_t>> replayOfBest(std::uint32_t bestScore);

} // namespace ReplayStore
