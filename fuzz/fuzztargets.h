// What the fuzzers do with one input, shared with the regression test that
// replays the inputs they once crashed on. Each check loads the bytes the way
// the program would, uses what was accepted, and returns a description of
// anything wrong with the result; an empty string when all is well. Memory
// faults are left to the sanitizers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace FuzzTargets {

// The bytes as a .bmp file given to DIBitmap::loadFile.
std::string checkBitmapFile(std::span<const std::uint8_t> bytes);
// The bytes past the first 14 (a .bmp file without its file header is a
// packed DIB) as the "BMP" bitmap resource given to DIBitmap::loadResource.
std::string checkBitmapResource(std::span<const std::uint8_t> bytes);
// The bytes as a score file read by CryptFile::read into 4 bytes, compared
// with what the format says the read must give.
std::string checkScoreFile(std::span<const std::uint8_t> bytes);
// The bytes as a replay given to ReplayFile::parse: what it accepts reads
// back reading for reading, encodes to no more bytes, and encodes again to
// the same bytes.
std::string checkReplayFile(std::span<const std::uint8_t> bytes);

} // namespace FuzzTargets
