// The browser beneath the web build: the page's canvas, keyboard, gamepads,
// clock, tabs, dialog and storage, as the page script (browser.js) offers
// them to the program.
#pragma once

#include <cstdint>
#include <optional>

namespace WebBrowser {

// Tells the page that a key with this KeyboardEvent.code stands for this
// Windows virtual-key code: the page then reports it and prevents its
// default action.
void mapKey(const char* code, int virtualKey);

// Yields to the browser until an animation frame finds the next deadline of
// the frame schedule passed: deadlines every `milliseconds` from the first
// call, at most one owed after a stall (the schedule then starts afresh), so
// a frame never follows another in the same animation frame. While the page
// is hidden the browser runs no animation frames, and the program holds.
void waitForFrame(int milliseconds);

// What the page saw since it was last asked, oldest first.
struct InputEvent {
  enum class Kind { keyDown, keyUp, focusGained, focusLost };
  Kind kind;
  int virtualKey; // for keyDown and keyUp
};
std::optional<InputEvent> nextInputEvent();

// The first gamepad with the standard mapping, read now: the left stick or
// the d-pad, each axis from -1 to 1, and its buttons (bit 0: button 0).
struct Gamepad {
  double x = 0;
  double y = 0;
  unsigned buttons = 0;
};
std::optional<Gamepad> readGamepad();

// Puts a picture of `width` x `height` RGBA pixels on the canvas.
void showPicture(const std::uint8_t* rgba, int width, int height);

// Opens the address, resolved against the page's own, in a new tab.
void openAddress(const char* address);

// A dialog in the page over the game; returns when it is closed.
void showMessageBox(const char* text, const char* caption);

// Mounts the browser's storage (IndexedDB) at this directory and loads
// what it holds; returns when the files are there.
void mountStorage(const char* directory);

// Puts the page that thanks the player for playing in place of the game.
void showEnded();

// The wall clock in whole seconds since 1970.
std::uint32_t clockSeconds();

} // namespace WebBrowser
