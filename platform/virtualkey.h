// The Windows virtual-key codes, in which every backend takes and reports
// keys (Platform::isKeyDown, WindowMessage::keyDown): those of Windows
// itself, so that the Win32 backend passes them on as they are. Each SDL and
// browser key the drivers know has one of these.
#pragma once

namespace Platform::VirtualKey {

inline constexpr int backspace = 0x08;
inline constexpr int tab = 0x09;
inline constexpr int enter = 0x0D; // VK_RETURN: either Enter key
inline constexpr int shift = 0x10; // either Shift key
inline constexpr int control = 0x11;
inline constexpr int alt = 0x12; // VK_MENU
inline constexpr int pause = 0x13;
inline constexpr int capsLock = 0x14;
inline constexpr int escape = 0x1B;
inline constexpr int space = 0x20;
inline constexpr int pageUp = 0x21;
inline constexpr int pageDown = 0x22;
inline constexpr int end = 0x23;
inline constexpr int home = 0x24;
inline constexpr int left = 0x25;
inline constexpr int up = 0x26;
inline constexpr int right = 0x27;
inline constexpr int down = 0x28;
inline constexpr int insert = 0x2D;
inline constexpr int deleteKey = 0x2E;

// The digits and letters are their ASCII characters, the letters upper case:
// digit0 + n for n, letterA + n for the letter n places after A.
inline constexpr int digit0 = 0x30;
inline constexpr int letterA = 0x41;
inline constexpr int digitCount = 10;
inline constexpr int letterCount = 26;
inline constexpr int h = 0x48;
inline constexpr int z = 0x5A;

// The keypad: its digits from numpad0 on, and its operators.
inline constexpr int numpad0 = 0x60;
inline constexpr int multiply = 0x6A;
inline constexpr int add = 0x6B;
inline constexpr int subtract = 0x6D;
inline constexpr int decimal = 0x6E;
inline constexpr int divide = 0x6F;

// F1 to F12: f1 + n for F(n + 1).
inline constexpr int f1 = 0x70;
inline constexpr int functionKeyCount = 12;

} // namespace Platform::VirtualKey
