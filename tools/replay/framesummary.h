// One line per shown frame of a replay: what the game core and the play
// phase hold after the frame, and a checksum of the picture. Columns, split
// by single spaces:
//
//   frame phase score hiscore lives x y vx vy enemies stars items clouds
//   recent particles crc32
//
// frame is the tick that showed the picture (0 for the first), phase the
// index of the running phase (0 title, 1 play); score and hiscore unsigned
// decimals; lives, x, y (the player's top-left corner), vx, vy (with four
// decimals) and the counts of enemies, stars, items, clouds and recent items
// are '-' unless the play phase is running with a player; particles counts
// the smash layer's; crc32 is the CRC-32 (as in zlib) of the picture's
// pixels, each 0x00RRGGBB as four little-endian bytes, top row first, in
// eight lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class GameCore;

namespace Replay {

inline constexpr const char* summaryColumns =
    "frame phase score hiscore lives x y vx vy enemies stars items clouds recent particles crc32";

std::uint32_t crc32(std::span<const std::uint32_t> pixels);

std::string summaryLine(long frame, const GameCore& core, std::span<const std::uint32_t> pixels);

} // namespace Replay
