// What the headless driver sees of the emulated system beyond the driver
// interface, and the little it may do to it: it scripts and reads back the
// game's windows and drawing through these. Only the headless driver and the
// tests link them (platform_emulated_inspection); no program of the game
// does.
#pragma once

#include "platform/emulated/driver.h"
#include "platform/platform.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Emulated {

// Everything back to the start: no classes, windows, timers, contexts,
// bitmaps, resources, quit request or observer.
void reset();

// Whether the timer message due next is one of the oldest running timer.
bool nextTimerIsOldest();

// An open window as the program made it, at the moment it was asked for.
struct WindowSnapshot {
  std::string className;
  std::string title;
  Platform::Rectangle rectangle;
  bool visible;
  bool resizable;
  std::vector<unsigned> timers;
  std::string iconName;
};
// The open windows, oldest first.
std::vector<WindowSnapshot> windows();

// The window behind a driver's id, and a window's id (0 for none).
Platform::WindowHandle windowOf(Driver::WindowId id);
Driver::WindowId idOf(Platform::WindowHandle window);

// What was drawn into a device bitmap: 0x00RRGGBB, top row first; empty for
// a bitmap that does not exist.
std::vector<std::uint32_t> bitmapPixels(Platform::BitmapHandle bitmap);

// A resource beside the program's own; a second of the same name and type
// replaces the first.
void registerResource(const char* name, Platform::ResourceType type,
                      std::span<const std::uint8_t> bytes);

} // namespace Emulated
