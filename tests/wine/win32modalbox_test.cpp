// The Win32 backend's message boxes under Wine on an X screen of their own:
// MessageBoxA's own message loop dispatches the window's timer messages,
// but while one of the program's boxes shows they reach no seam procedure,
// so no frame of the game runs inside the one that showed the box; once it
// is closed the timer ticks on.
#include "platform/platform.h"
#include "platform/win32/inspection.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr unsigned frameTimer = 1;
constexpr unsigned frameMilliseconds = 30;
constexpr int ticksAfterTheBox = 5;

struct Ticks {
  int all = 0;
  int insideTheBox = 0;
  bool boxShowing = false;
  bool boxShown = false;
};
Ticks ticks;

void tickingProcedure(Platform::WindowHandle, Platform::WindowMessage message, std::uintptr_t) {
  if (message != Platform::WindowMessage::timer) {
    return;
  }
  ++ticks.all;
  if (ticks.boxShowing) {
    ++ticks.insideTheBox;
    return;
  }
  if (!ticks.boxShown) {
    ticks.boxShown = true;
    ticks.boxShowing = true;
    Platform::reportProblem("rukato: the best score is not saved: a test's own reason");
    ticks.boxShowing = false;
    ticks.all = 0;
  } else if (ticks.all >= ticksAfterTheBox) {
    Platform::postQuit(0);
  }
}

TEST(ModalBox, HoldsTheFramesWhileItShowsAndLetsThemGoOnAfter) {
  const Platform::InstanceHandle program = Win32Inspection::programInstance();
  Platform::registerWindowClass({"Ticking", tickingProcedure, program, nullptr});
  Platform::WindowHandle window =
      Platform::createWindow(program, "Ticking", "ticking", 0, 0, 200, 200);
  ASSERT_NE(window, nullptr);
  Platform::showWindow(window, Platform::showNormal);
  const Win32Inspection::BoxCloser closer("rukato", 20 * frameMilliseconds);
  Platform::startTimer(window, frameTimer, frameMilliseconds);
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  EXPECT_TRUE(ticks.boxShown);
  EXPECT_TRUE(closer.closed()) << "the box was closed from outside";
  EXPECT_EQ(ticks.insideTheBox, 0) << "timer messages reached the window inside the box";
  EXPECT_GE(ticks.all, ticksAfterTheBox) << "the timer ticks on after the box";
}

} // namespace
