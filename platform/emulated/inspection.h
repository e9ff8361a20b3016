// What a driver may see of the emulated system, and the little it may do to
// it beyond the driver interface: the headless driver scripts and reads
// back the game's windows and drawing through these. No product driver
// needs them.
#pragma once

#include "platform/emulated/driver.h"
#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace Emulated {

// Everything back to the start: no classes, windows, timers, contexts,
// bitmaps, resources, quit request or ticks.
void reset();

// Timer messages of the oldest running timer dispatched so far, and whether
// the timer message due next is one of those.
long ticks();
bool nextTimerCountsTicks();

struct WindowRecord {
  std::string className;
  std::string title;
  Platform::Rectangle rectangle;
  bool visible;
  bool resizable;
  std::vector<unsigned> timers;
  std::string iconName;
};
// The open windows, oldest first.
std::vector<WindowRecord> windows();

// The window behind a driver's id, and a window's id (0 for none).
Platform::WindowHandle windowOf(Driver::WindowId id);
Driver::WindowId idOf(Platform::WindowHandle window);

// Every StretchDIBits call as asked, before anything is drawn.
struct DrawCall {
  Platform::DeviceContextHandle context;
  int xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight;
  unsigned usage;
  std::uint32_t rop;
  int sourceWidth, sourceHeight, sourceBitCount;
};
void setDrawObserver(std::function<void(const DrawCall&)> observer);

// What was drawn into a device bitmap: 0x00RRGGBB, top row first; empty for
// a bitmap that does not exist.
std::vector<std::uint32_t> bitmapPixels(Platform::BitmapHandle bitmap);

// A resource beside the program's own; a second of the same name and type
// replaces the first.
void registerResource(const char* name, Platform::ResourceType type,
                      std::span<const std::uint8_t> bytes);

} // namespace Emulated
