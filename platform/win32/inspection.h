// What the tests of the Win32 backend do to its windows beyond the seam, on
// the real system: read back what a window shows, minimise and restore it,
// put another window over it, hand the messages to the windows for a while
// as the message loop would, measure a class's icons and close a message
// box as the player would. The game never links this.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

namespace Win32Inspection {

// The scale of the windows made from now on, as --scale sets it.
void setWindowScale(int scale);

struct ClientPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first
};
// What the window's client area shows, read back from its device context.
ClientPicture clientPicture(Platform::WindowHandle window);

void minimise(Platform::WindowHandle window);
void restore(Platform::WindowHandle window);

// A window of another class on top of the middle quarter of the window's
// client area, for as long as the Cover lives.
class Cover {
public:
  explicit Cover(Platform::WindowHandle window);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

private:
  void* cover;
};

void destroyWindow(Platform::WindowHandle window);

// The widths of a registered class's large and small icons, 0 for one it
// has none of, and the system's sizes for each.
struct ClassIconSizes {
  int large = 0;
  int small = 0;
  int systemLarge = 0;
  int systemSmall = 0;
};
ClassIconSizes classIconSizes(Platform::InstanceHandle instance, const char* className);

// The program's own module instance.
Platform::InstanceHandle programInstance();

// Closes the next message box of this caption from a thread of its own,
// once it has shown for this long; gives up after ten seconds without one.
// The thread is joined when the object goes.
class BoxCloser {
public:
  BoxCloser(const char* caption, unsigned milliseconds);
  ~BoxCloser();
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;

  // Whether it found the box and closed it; once the box is gone.
  bool closed() const;

private:
  void* thread;
  bool found = false;
};

// Dispatches every message of this thread for at least this long.
void handMessages(unsigned milliseconds);

} // namespace Win32Inspection
