// Windows virtual-key codes, the game's names for keys, and the SDL keys
// behind them. Letters and digits go through SDL's key codes, so they follow
// the keyboard layout as Windows' codes do.
#pragma once

#include <SDL.h>

#include <span>

namespace SdlDriver {

struct VirtualKeyBinding {
  int virtualKey;
  SDL_Keycode key;
};

// Every known binding. A virtual key may have several SDL keys (VK_SHIFT is
// either Shift key; VK_RETURN also the keypad's Enter).
std::span<const VirtualKeyBinding> virtualKeyBindings();

// The virtual-key code of an SDL key; 0 for a key without one.
int virtualKeyFromKey(SDL_Keycode key);

} // namespace SdlDriver
