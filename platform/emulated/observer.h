// What the emulation lets a watcher see as it happens, beyond the driver
// interface: the headless driver installs one to count its ticks and to
// record the blits that tests read back. None is installed unless one is;
// the game's programs install none.
#pragma once

#include "platform/frames/changedrows.h"
#include "platform/platform.h"

namespace Emulated {

class Observer {
public:
  // A StretchDIBits call as asked, before anything is drawn.
  virtual void stretching(Platform::DeviceContextHandle context,
                          const PlatformFrames::DibBlit& blit) = 0;
  // The message loop has handled a timer message; `oldestTimer`: one of the
  // oldest running timer.
  virtual void timerMessageHandled(bool oldestTimer) = 0;

protected:
  ~Observer() = default;
};

// Watches from now on; null for none. A reset of the emulation removes it.
void installObserver(Observer* observer);

} // namespace Emulated
