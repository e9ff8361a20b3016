// The Windows virtual-key codes of the keys the game reads. Every backend
// reports key state and key presses in these codes.
#pragma once

namespace Morvane::VirtualKey {

inline constexpr int space = 0x20;
inline constexpr int escape = 0x1B;
inline constexpr int left = 0x25;
inline constexpr int up = 0x26;
inline constexpr int right = 0x27;
inline constexpr int down = 0x28;
inline constexpr int h = 0x48;
inline constexpr int z = 0x5A;

} // namespace Morvane::VirtualKey
