// The best score between runs: the four bytes of the score, least
// significant first, in "rukato.dat" in the current directory, in the
// CryptFile format (a 5-byte file).
#pragma once

#include <cstdint>
#include <functional>

namespace HiScoreStore {

inline constexpr const char* fileName = "rukato.dat";
// The byte key every CryptFile of the store gets; it does not change the
// file's bytes.
inline constexpr std::int32_t fileKey = 0x5A;

// Reads the file into `hiScore`: a missing or rejected file leaves it as it
// is, a shorter file sets only its low-order bytes.
void load(std::uint32_t& hiScore);
// Saves the larger of `hiScore` and the score the file holds now (another
// game in the same folder may have saved since this one loaded), and makes
// `hiScore` that larger one: a save never lowers the best score on disk.
// The file is read again and replaced in one step against other games. When
// the score cannot be saved (the file is there but cannot be read, or
// neither a new file nor the old one can be written) the game plays on with
// its score in memory and says why on standard error, once for each reason.
// `alongside`, when given, runs while the file is locked, with the score
// about to be saved: what must stay together with the score is saved there.
void save(std::uint32_t& hiScore,
          const std::function<void(std::uint32_t bestScore)>& alongside = nullptr);

} // namespace HiScoreStore
