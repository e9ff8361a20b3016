// The best score between runs: the four bytes of the score, least
// significant first, in "rukato.dat" in the current directory, in the
// CryptFile format (a 5-byte file).
#pragma once

#include <cstdint>

namespace HiScoreStore {

inline constexpr const char* fileName = "rukato.dat";
// The byte key every CryptFile of the store gets; it does not change the
// file's bytes.
inline constexpr std::int32_t fileKey = 0x5A;

// Reads the file into `hiScore`: a missing or rejected file leaves it as it
// is, a shorter file sets only its low-order bytes.
void load(std::uint32_t& hiScore);
// Replaces the file by `hiScore`; a failure goes unnoticed and the old file
// stays whole.
void save(std::uint32_t hiScore);

} // namespace HiScoreStore
