// The browser beneath the web driver: the page's canvas, keyboard, gamepads,
// clock, tabs, dialog and storage, as the page script (browser.js) offers
// them to the program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace WebBrowser {

// Tells the page that a key stands for this Windows virtual-key code: a
// lower-case letter names the key that types it on the player's layout
// (KeyboardEvent.key), anything else the key's place (KeyboardEvent.code).
// The page then reports it and prevents its default action.
void mapKey(const char* code, int virtualKey);

// The page's monotonic clock (performance.now()), in milliseconds.
double now();

// What the page saw since it was last asked, oldest first.
struct InputEvent {
  // leaving: the page was hidden or left, and may never come back; it runs
  // no animation frames from now on.
  enum class Kind { keyDown, keyUp, focusGained, focusLost, leaving };
  Kind kind;
  int virtualKey; // for keyDown and keyUp
};
std::optional<InputEvent> nextInputEvent();

// Yields to the browser until the page sees input, or until an animation
// frame finds `deadline` (on now()'s clock; infinity for none) passed. So a
// deadline is met in the first animation frame after it (the driver takes
// the other ticks already due in that frame without waiting again), and
// while the page is hidden, when the browser runs no animation frames, the
// program holds.
void waitForInputOrFrame(double deadline);

// The first gamepad with the standard mapping, read now: the left stick or
// the d-pad, each axis from -1 to 1, and its buttons (bit 0: button 0).
struct Gamepad {
  double x = 0;
  double y = 0;
  unsigned buttons = 0;
};
std::optional<Gamepad> readGamepad();

// Columns [left, right) of rows [top, bottom) of a picture; empty when
// right <= left or bottom <= top.
struct PictureRectangle {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Puts a rectangle of a picture of `width` x `height` RGBA pixels (each a
// word, its bytes in that order) on the canvas; the rest stays as it is.
// Called once for every frame, with an empty rectangle when nothing
// changed.
void showPicture(const std::uint32_t* rgba, int width, int height, PictureRectangle shown);

// Opens the address, resolved against the page's own, in a new tab.
void openAddress(const char* address);

// Platform::postBytes with fetch, the address resolved against the page's
// own; the game waits for it (the page goes on), at most the time given.
std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds);

// A dialog in the page over the game; returns when it is closed.
void showMessageBox(const char* text, const char* caption);

// Has the page's polite live region read this line out, in place of the
// one before.
void announce(const char* text);

// Mounts the browser's storage (IndexedDB) at this existing directory and
// loads what it holds; returns when the files are there. Emscripten's fsync
// writes the directory back and waits until it is stored; each store makes
// the game's other tabs load the directory again. Where the storage cannot
// be used the directory stays the page's own, and the page says once that
// the best score is not kept.
void mountStorage(const char* directory);

// Puts the page that thanks the player for playing in place of the game.
void showEnded();

// The wall clock in whole seconds since 1970.
std::uint32_t clockSeconds();

} // namespace WebBrowser
