// The framework window and the game's main window on the headless backend:
// class registration, the 480 x 640 client area, centring, the fixed
// border, the frame timer and the two window procedures.
#include "framework/virtualkey.h"
#include "framework/window.h"
#include "game/gamecore.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "platform/emulated/driver.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace VirtualKey = Morvane::VirtualKey;

// Headless screen metrics: border 1 x 1, caption 23, the fallback full screen.
constexpr int fullScreenWidth = Driver::fallbackScreenSize.width;
constexpr int fullScreenHeight = Driver::fallbackScreenSize.height;
constexpr int outerWidth = 480 + 2;
// Outer size is the client area plus the frame: 480 + 1 + 1 = 482 wide, and 640 + 1 + 1 + 23 = 665
// high, since the caption counts only once.
constexpr int outerHeight = 640 + 2 + 23;

// A game core whose frames are only counted: the window procedure's part.
class CountingCore : public GameCore {
public:
  // Nothing but the count changes here, so `frames` equals the number of times the window
  // procedure asked for a frame.
  void frame() override { ++frames; }
  int frames = 0;
};

class WindowTest : public testing::Test {
protected:
  // The headless backend is shared by all tests, and they read `windows().at(0)` or expect exactly
  // one record, so each must start from a clean list.
  void SetUp() override { Headless::reset(); }

  // The cores save their best score on destruction.
  ScratchDirectory scratch;
};

TEST_F(WindowTest, BaseWindowIsCreatedOnceWithItsClassAndSize) {
  Morvane::Window window;
  window.create(nullptr);
  // Kept so that the second `create` can be shown to leave the handle as it was; the single record
  // checked below shows that no extra window was made either.
  const Platform::WindowHandle first = window.hwnd;
  window.create(nullptr);

  ASSERT_NE(first, nullptr);
  EXPECT_EQ(window.hwnd, first);
  const std::vector<Headless::WindowSnapshot> records = Headless::windows();
  // An assertion rather than an expectation, because `records[0]` is out of range if the list is
  // empty.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].className, "Morvane Window class");
  EXPECT_EQ(records[0].title, "");
  EXPECT_EQ(records[0].rectangle.left, 32);
  EXPECT_EQ(records[0].rectangle.top, 32);
  EXPECT_EQ(records[0].rectangle.right - records[0].rectangle.left, 256);
  EXPECT_EQ(records[0].rectangle.bottom - records[0].rectangle.top, 256);
  EXPECT_TRUE(records[0].resizable);
  EXPECT_FALSE(records[0].visible);
}

TEST_F(WindowTest, OperationsWithoutAWindowDoNothing) {
  // `create` is not called, so `hwnd` stays null and every operation below has to return without
  // making a window.
  Morvane::Window window;
  window.setTitle("title");
  window.setPosition(1, 2, 3, 4, 0);
  window.setResizable(false);
  window.center();
  window.show(Platform::showNormal);
  window.hide();
  EXPECT_EQ(window.hwnd, nullptr);
  EXPECT_TRUE(Headless::windows().empty());
}

TEST_F(WindowTest, ShowHideTitleAndBorder) {
  Morvane::Window window;
  window.create(nullptr);
  window.setTitle("a title");
  window.show(Platform::showNormal);
  window.setResizable(false);
  Headless::WindowSnapshot record = Headless::windows().at(0);
  EXPECT_EQ(record.title, "a title");
  EXPECT_TRUE(record.visible);
  EXPECT_FALSE(record.resizable);

  window.hide();
  window.setResizable(true);
  // A snapshot is a copy, so it has to be taken again to see the effect of `hide` and
  // `setResizable`.
  record = Headless::windows().at(0);
  EXPECT_FALSE(record.visible);
  EXPECT_TRUE(record.resizable);
}

struct CenteringCase {
  int width;
  int expectedX;
  // GoogleTest finds this by argument-dependent lookup and uses it to name the failing width;
  // without it the case would be shown as raw bytes.
  friend void PrintTo(const CenteringCase& c, std::ostream* out) { *out << "width " << c.width; }
};

class WindowCenteringTest : public WindowTest, public testing::WithParamInterface<CenteringCase> {};

// (full screen - width) / 2 truncates toward zero: one pixel narrower or
// wider than the screen both give 0, three wider gives -1.
TEST_P(WindowCenteringTest, DividesTowardZero) {
  Morvane::Window window;
  window.create(nullptr);
  // The left edge starts at 5, which is no case's expected result, so a `center` that does nothing
  // cannot pass.
  window.setPosition(5, 7, GetParam().width, 100, 0);
  window.center();
  const Platform::Rectangle rectangle = Headless::windows().at(0).rectangle;
  EXPECT_EQ(rectangle.left, GetParam().expectedX);
  EXPECT_EQ(rectangle.top, (fullScreenHeight - 100) / 2);
  EXPECT_EQ(rectangle.right - rectangle.left, GetParam().width);
}

// The screen-relative cases pin the rounding: three wider gives -3 / 2 = -1, where a right shift
// would give -2; four wider gives -4 / 2 = -2 either way. The last case is tied to the actual
// screen: 399 fits a width of 1280, as (1280 - 482) / 2 = 399.
INSTANTIATE_TEST_SUITE_P(Widths, WindowCenteringTest,
                         testing::Values(CenteringCase{fullScreenWidth - 1, 0},
                                         CenteringCase{fullScreenWidth + 1, 0},
                                         CenteringCase{fullScreenWidth + 3, -1},
                                         CenteringCase{fullScreenWidth + 4, -2},
                                         CenteringCase{outerWidth, 399}));

TEST_F(WindowTest, BaseProcedureQuitsOnEscapeOnly) {
  Morvane::Window window;
  window.create(nullptr);
  window.show(Platform::showNormal);
  Platform::startTimer(window.hwnd, 7, 30);
  // A backstop: if the quit were missed, the count would run on past the bound of 10 checked below
  // instead of the loop going on for ever.
  Headless::setTickLimit(50);
  Headless::setTickScript([](long tick) {
    if (tick == 3) {
      Headless::setKeyDown(VirtualKey::space, true);
    }
    if (tick == 5) {
      Headless::setKeyDown(VirtualKey::escape, true);
    }
  });
  EXPECT_EQ(window.runMessageLoop(), 0);
  EXPECT_LT(Headless::tickCount(), 10);
  // Space goes down at tick 3 and Escape at tick 5, so reaching 5 shows that space did not end the
  // loop.
  EXPECT_GE(Headless::tickCount(), 5);
}

TEST_F(WindowTest, BaseProcedureQuitsWhenTheWindowIsClosed) {
  Morvane::Window window;
  window.create(nullptr);
  Platform::startTimer(window.hwnd, 7, 30);
  Headless::setTickLimit(50);
  Headless::setTickScript([&window](long tick) {
    if (tick == 4) {
      Headless::closeWindow(window.hwnd);
    }
  });
  EXPECT_EQ(window.runMessageLoop(), 0);
  EXPECT_LT(Headless::tickCount(), 10);
}

TEST_F(WindowTest, MainWindowStartsCentredFixedWithItsTimer) {
  CountingCore core;
  MainWindow& window = *core.mainWindow;
  // Constructing the core already makes the window object and links it back, but the system window
  // and timer exist only after `start`.
  EXPECT_EQ(window.hwnd, nullptr);
  EXPECT_EQ(window.core, &core);
  EXPECT_EQ(window.timerId, 0u);
  EXPECT_EQ(window.instance, nullptr);

  // A loop that returns at once: no tick limit and no script.
  EXPECT_EQ(window.start(nullptr, 0), 0);

  const std::vector<Headless::WindowSnapshot> records = Headless::windows();
  ASSERT_EQ(records.size(), 1u);
  const Headless::WindowSnapshot& record = records[0];
  EXPECT_EQ(record.className, "Morvane main");
  EXPECT_EQ(record.iconName, "icon");
  EXPECT_EQ(record.title, "window");
  EXPECT_FALSE(record.resizable);
  EXPECT_EQ(record.rectangle.right - record.rectangle.left, outerWidth);
  EXPECT_EQ(record.rectangle.bottom - record.rectangle.top, outerHeight);
  EXPECT_EQ(record.rectangle.left, (fullScreenWidth - outerWidth) / 2);
  EXPECT_EQ(record.rectangle.top, (fullScreenHeight - outerHeight) / 2);
  // Read after `start` has returned: leaving the loop neither destroys the window nor stops its
  // timer.
  EXPECT_EQ(record.timers, std::vector<unsigned>{MainWindow::frameTimerId});
  EXPECT_NE(window.timerId, 0u);
  EXPECT_NE(window.hwnd, nullptr);
}

TEST_F(WindowTest, MainWindowShowCommandIsPassedOn) {
  CountingCore core;
  core.mainWindow->start(nullptr, Platform::showNormal);
  EXPECT_TRUE(Headless::windows().at(0).visible);
}

TEST_F(WindowTest, SecondCreateOfTheMainWindowDoesNothing) {
  CountingCore core;
  core.mainWindow->create(nullptr);
  const Platform::WindowHandle first = core.mainWindow->hwnd;
  core.mainWindow->create(nullptr);
  EXPECT_EQ(core.mainWindow->hwnd, first);
  EXPECT_EQ(Headless::windows().size(), 1u);
}

TEST_F(WindowTest, EveryTimerMessageRunsOneFrameOfTheProgramCore) {
  CountingCore core;
  CountingCore other;
  installProgramCore(&core);
  Headless::setTickLimit(20);
  // Captures by reference because `other` has no window handle yet; `start` creates it before the
  // loop reaches tick 0.
  Headless::setTickScript([&other](long tick) {
    if (tick == 0) {
      // A second timer of the main window: its messages advance the game too.
      Platform::startTimer(other.mainWindow->hwnd, 99, 30);
    }
  });
  // The procedure goes to the installed core, not to the window's `core`.
  other.mainWindow->start(nullptr, Platform::showNormal);
  // Uninstalled before `core` goes out of scope, so the program-wide pointer does not outlive the
  // object.
  installProgramCore(nullptr);

  EXPECT_EQ(other.frames, 0);
  // One timer gives about one frame per tick, so a count above the ticks needs the messages of
  // both timers.
  EXPECT_GT(core.frames, Headless::tickCount());
}

TEST_F(WindowTest, MainWindowQuitsOnEscapeAndOnClose) {
  for (const bool closeIt : {false, true}) {
    // `SetUp` ran only once for both rounds; without this the second would begin with Escape still
    // held and the first round's window at index 0.
    Headless::reset();
    CountingCore core;
    installProgramCore(&core);
    Headless::setTickLimit(100);
    Headless::setTickScript([&core, closeIt](long tick) {
      if (tick == 6) {
        if (closeIt) {
          Headless::closeWindow(core.mainWindow->hwnd);
        } else {
          Headless::setKeyDown(VirtualKey::escape, true);
        }
      }
    });
    EXPECT_EQ(core.mainWindow->start(nullptr, Platform::showNormal), 0);
    installProgramCore(nullptr);
    EXPECT_GE(core.frames, 6) << (closeIt ? "close" : "Escape");
    // The stop comes at tick 6, so 6 to 8 frames leaves a little room for timer messages around
    // the quit, yet stays far below the limit of 100.
    EXPECT_LE(core.frames, 8) << (closeIt ? "close" : "Escape");
  }
}

TEST_F(WindowTest, DestroyingTheMainWindowStopsItsTimer) {
  auto core = std::make_unique<CountingCore>();
  core->mainWindow->start(nullptr, Platform::showNormal);
  ASSERT_EQ(Headless::windows().at(0).timers.size(), 1u);
  // Only the window is destroyed while its core lives on, so the timer's end must come from the
  // window's own destruction.
  core->mainWindow.reset();
  // The record is still listed after the window object is gone; `at(0)` would throw otherwise.
  EXPECT_TRUE(Headless::windows().at(0).timers.empty());
}

} // namespace
