/*
 * Builds, at compile time, one table that pairs Windows key codes with SDL keys, and answers both
 * directions from it. Keys without a regular order are written out by hand; letters, digits,
 * keypad digits and function keys are filled in by loops. Callers either walk the whole table or
 * look up a single key.
 */
#include "platform/sdl2/virtualkey.h"

#include <array>
#include <cstddef>

namespace SdlDriver {

namespace {

// A code may stand here several times, but an SDL key only once, since virtualKeyFromKey() stops
// at the first match.
constexpr VirtualKeyBinding namedKeys[] = {
    {0x08, SDLK_BACKSPACE},   {0x09, SDLK_TAB},     {0x0D, SDLK_RETURN},   {0x0D, SDLK_KP_ENTER},
    {0x10, SDLK_LSHIFT},      {0x10, SDLK_RSHIFT},  {0x11, SDLK_LCTRL},    {0x11, SDLK_RCTRL},
    {0x12, SDLK_LALT},        {0x12, SDLK_RALT},    {0x13, SDLK_PAUSE},    {0x14, SDLK_CAPSLOCK},
    {0x1B, SDLK_ESCAPE},      {0x20, SDLK_SPACE},   {0x21, SDLK_PAGEUP},   {0x22, SDLK_PAGEDOWN},
    {0x23, SDLK_END},         {0x24, SDLK_HOME},    {0x25, SDLK_LEFT},     {0x26, SDLK_UP},
    {0x27, SDLK_RIGHT},       {0x28, SDLK_DOWN},    {0x2D, SDLK_INSERT},   {0x2E, SDLK_DELETE},
    {0x6A, SDLK_KP_MULTIPLY}, {0x6B, SDLK_KP_PLUS}, {0x6D, SDLK_KP_MINUS}, {0x6E, SDLK_KP_PERIOD},
    {0x6F, SDLK_KP_DIVIDE},
};

constexpr int firstLetter = 0x41;   // 'A'
constexpr int firstDigit = 0x30;    // '0'
constexpr int firstKeypad = 0x60;   // VK_NUMPAD0
constexpr int firstFunction = 0x70; // VK_F1
constexpr int letterCount = 26;
constexpr int digitCount = 10;
constexpr int functionCount = 12;

// Listed one by one because SDL numbers the keypad from 1 to 9 and puts 0 last, so adding a digit
// to SDLK_KP_0 would miss.
constexpr SDL_Keycode keypadDigits[digitCount] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3,
                                                  SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7,
                                                  SDLK_KP_8, SDLK_KP_9};
constexpr SDL_Keycode functionKeys[functionCount] = {SDLK_F1, SDLK_F2,  SDLK_F3,  SDLK_F4,
                                                     SDLK_F5, SDLK_F6,  SDLK_F7,  SDLK_F8,
                                                     SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};

// Must equal what makeBindings() writes, here 29 + 26 + 20 + 12 = 87. Too small a count fails to
// compile; too large a one leaves pairs of zeros at the end.
constexpr std::size_t bindingCount =
    std::size(namedKeys) + letterCount + 2 * digitCount + functionCount;

constexpr std::array<VirtualKeyBinding, bindingCount> makeBindings() {
  std::array<VirtualKeyBinding, bindingCount> bindings{};
  std::size_t next = 0;
  for (const VirtualKeyBinding& binding : namedKeys) {
    bindings[next++] = binding;
  }
  for (int letter = 0; letter < letterCount; ++letter) {
    // Letter 2 pairs 0x43 ('C') with SDLK_c: Windows codes use the capital, SDL's the small
    // letter.
    bindings[next++] = {firstLetter + letter, SDLK_a + letter};
  }
  for (int digit = 0; digit < digitCount; ++digit) {
    bindings[next++] = {firstDigit + digit, SDLK_0 + digit};
    bindings[next++] = {firstKeypad + digit, keypadDigits[digit]};
  }
  for (int function = 0; function < functionCount; ++function) {
    bindings[next++] = {firstFunction + function, functionKeys[function]};
  }
  return bindings;
}

constexpr std::array<VirtualKeyBinding, bindingCount> bindings = makeBindings();

} // namespace

std::span<const VirtualKeyBinding> virtualKeyBindings() {
  // The table has static storage, so the span stays valid for the whole run.
  return bindings;
}

int virtualKeyFromKey(SDL_Keycode key) {
  for (const VirtualKeyBinding& binding : bindings) {
    if (binding.key == key) {
      return binding.virtualKey;
    }
  }
  return 0;
}

} // namespace SdlDriver
