/*
 * Builds, at compile time, one flat table pairing virtual-key codes with SDL key codes, and
 * answers lookups from it. Irregular keys are listed by hand, while letters, digits and function
 * keys are appended by loops. Callers either walk the whole table through a span or search it by
 * SDL key. Nothing changes at run time, so no call order matters.
 */
#include "platform/sdl2/virtualkey.h"

#include "platform/virtualkey.h"

#include <array>
#include <cstddef>

namespace SdlDriver {

namespace {

namespace Key = Platform::VirtualKey;

constexpr VirtualKeyBinding namedKeys[] = {
    {Key::backspace, SDLK_BACKSPACE},
    {Key::tab, SDLK_TAB},
    {Key::enter, SDLK_RETURN},
    {Key::enter, SDLK_KP_ENTER},
    {Key::shift, SDLK_LSHIFT},
    {Key::shift, SDLK_RSHIFT},
    {Key::control, SDLK_LCTRL},
    {Key::control, SDLK_RCTRL},
    {Key::alt, SDLK_LALT},
    {Key::alt, SDLK_RALT},
    {Key::pause, SDLK_PAUSE},
    {Key::capsLock, SDLK_CAPSLOCK},
    {Key::escape, SDLK_ESCAPE},
    {Key::space, SDLK_SPACE},
    {Key::pageUp, SDLK_PAGEUP},
    {Key::pageDown, SDLK_PAGEDOWN},
    {Key::end, SDLK_END},
    {Key::home, SDLK_HOME},
    {Key::left, SDLK_LEFT},
    {Key::up, SDLK_UP},
    {Key::right, SDLK_RIGHT},
    {Key::down, SDLK_DOWN},
    {Key::insert, SDLK_INSERT},
    {Key::deleteKey, SDLK_DELETE},
    {Key::multiply, SDLK_KP_MULTIPLY},
    {Key::add, SDLK_KP_PLUS},
    {Key::subtract, SDLK_KP_MINUS},
    {Key::decimal, SDLK_KP_PERIOD},
    {Key::divide, SDLK_KP_DIVIDE},
};

// Indexed by digit. SDL numbers the keypad's 0 after its 9, so adding the digit to one base code
// would not work here.
constexpr SDL_Keycode keypadDigits[Key::digitCount] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3,
                                                       SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7,
                                                       SDLK_KP_8, SDLK_KP_9};
constexpr SDL_Keycode functionKeys[Key::functionKeyCount] = {SDLK_F1, SDLK_F2,  SDLK_F3,  SDLK_F4,
                                                             SDLK_F5, SDLK_F6,  SDLK_F7,  SDLK_F8,
                                                             SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};

// Must equal the number of entries makeBindings writes, digits counting twice for main row and
// keypad. Too small a count fails to compile; too large leaves zeroed entries at the end.
constexpr std::size_t bindingCount =
    std::size(namedKeys) + Key::letterCount + 2 * Key::digitCount + Key::functionKeyCount;

constexpr std::array<VirtualKeyBinding, bindingCount> makeBindings() {
  std::array<VirtualKeyBinding, bindingCount> bindings{};
  std::size_t next = 0;
  for (const VirtualKeyBinding& binding : namedKeys) {
    bindings[next++] = binding;
  }
  for (int letter = 0; letter < Key::letterCount; ++letter) {
    // Both sides run in alphabetical order: letter 2 pairs letterA + 2 with SDLK_c.
    bindings[next++] = {Key::letterA + letter, SDLK_a + letter};
  }
  for (int digit = 0; digit < Key::digitCount; ++digit) {
    bindings[next++] = {Key::digit0 + digit, SDLK_0 + digit};
    bindings[next++] = {Key::numpad0 + digit, keypadDigits[digit]};
  }
  for (int function = 0; function < Key::functionKeyCount; ++function) {
    bindings[next++] = {Key::f1 + function, functionKeys[function]};
  }
  return bindings;
}

constexpr std::array<VirtualKeyBinding, bindingCount> bindings = makeBindings();

} // namespace

// The span views a table of static lifetime, so callers may keep it.
std::span<const VirtualKeyBinding> virtualKeyBindings() {
  return bindings;
}

// Scans linearly; each SDL key occurs once, so the first match is the only one.
int virtualKeyFromKey(SDL_Keycode key) {
  for (const VirtualKeyBinding& binding : bindings) {
    if (binding.key == key) {
      return binding.virtualKey;
    }
  }
  return 0;
}

} // namespace SdlDriver
