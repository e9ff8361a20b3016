// The headless backend: windows and their placement, the message loop on
// virtual time, keys and focus, frames and device contexts, the records of
// the shell and the message box, joystick, resources, clock and files.
#include "platform/headless/headless.h"
#include "platform/virtualkey.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

namespace VirtualKey = Platform::VirtualKey;

using Platform::WindowHandle;
using Platform::WindowMessage;

// One message as the window procedure received it. The defaulted comparison goes field by field,
// so the tests can compare a whole history of messages in one expectation.
struct Delivered {
  WindowHandle window;
  WindowMessage message;
  std::uintptr_t parameter;
  bool operator==(const Delivered&) const = default;
};

// Kept at namespace scope because the window procedure is a plain function and cannot carry state
// of its own. The fixture empties both variables before each test.
std::vector<Delivered> delivered;
// What a test wants done on a message; when empty, messages are only recorded.
std::function<void(WindowHandle, WindowMessage, std::uintptr_t)> onMessage;

// Records before it calls the hook, so messages caused by the hook itself come later in the
// history.
void recordingProcedure(WindowHandle window, WindowMessage message, std::uintptr_t parameter) {
  delivered.push_back({window, message, parameter});
  if (onMessage) {
    onMessage(window, message, parameter);
  }
}

constexpr const char* testClass = "Test class";
constexpr unsigned frameTimer = 1025;

// A 2 x 2, 8-bit DIB: top row red, green; bottom row blue, white.
struct SmallPicture {
  // The header is followed by the colour table: 256 entries of 4 bytes, 1,024 in all.
  std::array<std::uint8_t, Platform::bitmapInfoHeaderSize + 1024> info{};
  // Each row is filled up to a multiple of 4 bytes, so two pixels take two more bytes of padding.
  // The numbers are indices into the colour table, with 1 to 4 for red, green, blue and white.
  std::array<std::uint8_t, 8> pixels{3, 4, 0, 0, 1, 2, 0, 0}; // bottom row first
  // Sets header size, width, height, planes and bits per pixel. Each value fits into the low byte
  // of its little-endian field, and the other bytes are already zero.
  SmallPicture() {
    info[0] = Platform::bitmapInfoHeaderSize;
    info[4] = 2;
    info[8] = 2;
    info[12] = 1;
    info[14] = 8;
    const std::array<std::uint32_t, 5> colors{0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (std::size_t i = 0; i < colors.size(); ++i) {
      // A table entry is stored as blue, green, red and an unused byte. Red, 0xFF0000, therefore
      // becomes 0, 0, 255.
      info[Platform::bitmapInfoHeaderSize + 4 * i] = static_cast<std::uint8_t>(colors[i]);
      info[Platform::bitmapInfoHeaderSize + 4 * i + 1] = static_cast<std::uint8_t>(colors[i] >> 8);
      info[Platform::bitmapInfoHeaderSize + 4 * i + 2] = static_cast<std::uint8_t>(colors[i] >> 16);
    }
  }
  // Source and destination are both 2 x 2, so nothing is scaled and each pixel lands exactly once.
  void drawTo(Platform::DeviceContextHandle context, int x, int y) const {
    Platform::stretchDeviceIndependentBits(context, x, y, 2, 2, 0, 0, 2, 2, pixels.data(),
                                           info.data(), Platform::colorsFromTable, 0x00CC0020);
  }
};

// The backend keeps its state for the whole process, so each test starts by resetting it and
// registering the one window class again.
class HeadlessTest : public testing::Test {
protected:
  void SetUp() override {
    // Must come before the registration below, because a reset forgets the window classes too.
    Headless::reset();
    delivered.clear();
    onMessage = nullptr;
    Platform::registerWindowClass({testClass, recordingProcedure, nullptr, "icon"});
  }
  // A hook may have captured things of its test, so it is not kept beyond the end of that test.
  void TearDown() override { onMessage = nullptr; }

  // The game's window: a 480 x 640 client area inside border and caption.
  static WindowHandle gameWindow() {
    // The outer size adds the frame to the client area: 1 + 480 + 1 = 482 wide, and 1 + 23 + 640 +
    // 1 = 665 high with the caption.
    return Platform::createWindow(nullptr, testClass, "", 0, 0, 482, 665);
  }
  // Picks the timer messages out of the history, in the order they were delivered.
  static std::vector<std::uintptr_t> timerIds() {
    std::vector<std::uintptr_t> ids;
    for (const Delivered& message : delivered) {
      if (message.message == WindowMessage::timer) {
        ids.push_back(message.parameter);
      }
    }
    return ids;
  }
};

} // namespace

TEST_F(HeadlessTest, WindowsComeOnlyFromRegisteredClassesNamedWithoutRegardToCase) {
  EXPECT_EQ(Platform::createWindow(nullptr, "No such class", "", 0, 0, 10, 10), nullptr);
  // The name differs from the registered one only in case, so it counts as the same class. The
  // icon and the spelling checked below are still those of the first registration.
  Platform::registerWindowClass({"test CLASS", nullptr, nullptr, "other"}); // the first one stays
  const WindowHandle window = Platform::createWindow(nullptr, "TEST class", "t", 10, 20, 482, 665);
  ASSERT_NE(window, nullptr);
  const std::vector<Headless::WindowSnapshot> records = Headless::windows();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].className, testClass);
  EXPECT_EQ(records[0].title, "t");
  EXPECT_EQ(records[0].iconName, "icon");
  EXPECT_EQ(records[0].rectangle.left, 10);
  EXPECT_EQ(records[0].rectangle.top, 20);
  // Right and bottom are position plus size: 10 + 482 and 20 + 665.
  EXPECT_EQ(records[0].rectangle.right, 492);
  EXPECT_EQ(records[0].rectangle.bottom, 685);
  // A new window is hidden and can be resized until the caller says otherwise.
  EXPECT_FALSE(records[0].visible);
  EXPECT_TRUE(records[0].resizable);
  Platform::setWindowTitle(window, "window");
  Platform::setWindowResizable(window, false);
  Platform::showWindow(window, Platform::showNormal);
  EXPECT_EQ(Headless::windows()[0].title, "window");
  EXPECT_FALSE(Headless::windows()[0].resizable);
  EXPECT_TRUE(Headless::windows()[0].visible);
  Platform::showWindow(window, Platform::showHide);
  EXPECT_FALSE(Headless::windows()[0].visible);
}

TEST_F(HeadlessTest, GameWindowCentresFromTheScreenMetrics) {
  using Platform::SystemMetric;
  const WindowHandle window = gameWindow();
  EXPECT_EQ(Platform::systemMetric(SystemMetric::borderWidth), 1);
  EXPECT_EQ(Platform::systemMetric(SystemMetric::borderHeight), 1);
  EXPECT_EQ(Platform::systemMetric(SystemMetric::captionHeight), 23);
  const Platform::Rectangle outer = Platform::windowRectangle(window);
  const int x =
      (Platform::systemMetric(SystemMetric::fullScreenWidth) - (outer.right - outer.left)) / 2;
  const int y =
      (Platform::systemMetric(SystemMetric::fullScreenHeight) - (outer.bottom - outer.top)) / 2;
  // The division drops a remainder. For x, 399 on either side of 482 makes a width of 1,280.
  EXPECT_EQ(x, 399);
  EXPECT_EQ(y, 167);
  // The zero width and height are ignored because of the no-size flag. The later call leaves that
  // flag out, and its 30 x 40 is applied.
  Platform::setWindowPosition(window, x, y, 0, 0,
                              Platform::positionNoSize | Platform::positionNoZOrder);
  Platform::Rectangle moved = Platform::windowRectangle(window);
  EXPECT_EQ(moved.left, 399);
  EXPECT_EQ(moved.top, 167);
  EXPECT_EQ(moved.right, 399 + 482);
  EXPECT_EQ(moved.bottom, 167 + 665);
  Platform::setWindowPosition(window, 1, 2, 30, 40, Platform::positionNoZOrder);
  moved = Platform::windowRectangle(window);
  EXPECT_EQ(moved.right - moved.left, 30);
  EXPECT_EQ(moved.bottom - moved.top, 40);
}

// Time here moves only with the timers, so four ticks of 30 milliseconds make 120 without any real
// waiting.
TEST_F(HeadlessTest, TimerTicksComeEveryIntervalOfVirtualTimeAfterTheScript) {
  const WindowHandle window = gameWindow();
  EXPECT_EQ(Platform::startTimer(window, frameTimer, 30), frameTimer);
  std::vector<std::uint64_t> scriptTimes;
  Headless::setTickScript([&scriptTimes](long tick) {
    EXPECT_EQ(tick, Headless::tickCount());
    // Ticks count from 0 and the script runs ahead of the tick's timer message. At tick 2, for
    // example, two messages have gone out.
    EXPECT_EQ(delivered.size(), static_cast<std::size_t>(tick)); // the tick is not out yet
    // The virtual clock has already moved on when the script runs, so tick 0 sees 30 and not 0.
    scriptTimes.push_back(Headless::virtualMilliseconds());
  });
  Headless::setTickLimit(4);
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  EXPECT_EQ(Headless::tickCount(), 4);
  EXPECT_EQ(Headless::virtualMilliseconds(), 120u);
  EXPECT_EQ(scriptTimes, (std::vector<std::uint64_t>{30, 60, 90, 120}));
  EXPECT_EQ(delivered, std::vector<Delivered>(4, {window, WindowMessage::timer, frameTimer}));
  EXPECT_EQ(Headless::windows()[0].timers, std::vector<unsigned>{frameTimer});
}

TEST_F(HeadlessTest, LoopWithoutScriptLimitOrTimersReturnsAtOnce) {
  const WindowHandle window = gameWindow();
  Platform::startTimer(window, frameTimer, 30);
  // A timer alone would keep the loop going for ever, so without a script or a limit it ends
  // before the first tick.
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  Platform::stopTimer(window, frameTimer);
  Headless::setTickLimit(5);
  // Now there is a limit but no timer left to reach it, so the loop returns again and the time
  // stays at 0.
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  EXPECT_EQ(Headless::tickCount(), 0);
  EXPECT_EQ(Headless::virtualMilliseconds(), 0u);
  EXPECT_TRUE(delivered.empty());
  // An id of 0 and a missing window are both refused, and the answer 0 tells the caller that no
  // timer runs.
  EXPECT_EQ(Platform::startTimer(window, 0, 30), 0u);
  EXPECT_EQ(Platform::startTimer(nullptr, 7, 30), 0u);
}

TEST_F(HeadlessTest, PostQuitEndsTheLoopWithItsCodeBeforeTheNextTick) {
  const WindowHandle window = gameWindow();
  Platform::startTimer(window, frameTimer, 30);
  Headless::setTickScript([](long tick) {
    if (tick == 2) {
      // Posted from the script of the third tick, before its timer message. That message is never
      // delivered, so two timer messages and a count of 2 remain.
      Platform::postQuit(7);
    }
  });
  EXPECT_EQ(Platform::runMessageLoop(), 7);
  EXPECT_EQ(Headless::tickCount(), 2);
  EXPECT_EQ(timerIds().size(), 2u);
  // The request is used up: the next loop runs on to its limit.
  Headless::setTickScript(nullptr);
  // The limit is on the total of ticks and not on those of one loop. The count stands at 2, so
  // this run adds a single tick and ends at 3.
  Headless::setTickLimit(3);
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  EXPECT_EQ(Headless::tickCount(), 3);
}

TEST_F(HeadlessTest, OnlyTheFirstStartedTimerCountsTicks) {
  const WindowHandle window = gameWindow();
  Platform::startTimer(window, 1, 30);
  Platform::startTimer(window, 2, 45);
  // The four ticks are those of timer 1, at 30, 60, 90 and 120 milliseconds. Timer 2 also
  // delivers, at 45 and 90, but does not use up the limit.
  Headless::setTickLimit(4);
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  // 30, 45, 60, 90 (the first started goes first on a tie), 90, 120.
  EXPECT_EQ(timerIds(), (std::vector<std::uintptr_t>{1, 2, 1, 1, 2, 1}));
  EXPECT_EQ(Headless::virtualMilliseconds(), 120u);
}

TEST_F(HeadlessTest, KeyGoingDownQueuesOneKeyDownForTheFocusedWindowBeforeTheTick) {
  const WindowHandle first = gameWindow();
  const WindowHandle second = gameWindow();
  Platform::showWindow(first, Platform::showNormal);
  // The timer belongs to the first window and the focus to the second, so the test can tell the
  // two kinds of delivery apart.
  Platform::showWindow(second, Platform::showNormal); // shown last: it has the focus
  Platform::startTimer(first, frameTimer, 30);
  Headless::setTickScript([](long tick) {
    if (tick == 1) {
      Headless::setKeyDown(VirtualKey::escape, true);
      Headless::setKeyDown(VirtualKey::escape, true); // still down: no second message
    }
  });
  Headless::setTickLimit(2);
  Platform::runMessageLoop();
  // The key is pressed in the script of tick 1, and its message arrives before the timer message
  // of that same tick.
  EXPECT_EQ(delivered, (std::vector<Delivered>{{first, WindowMessage::timer, frameTimer},
                                               {second, WindowMessage::keyDown, VirtualKey::escape},
                                               {first, WindowMessage::timer, frameTimer}}));
  EXPECT_TRUE(Platform::isKeyDown(VirtualKey::escape));
  EXPECT_FALSE(Platform::isKeyDown(VirtualKey::space));

  delivered.clear();
  Headless::setTickScript(nullptr);
  // Letting a key go queues no message; the history checked below holds only the press of the left
  // key.
  Headless::setKeyDown(VirtualKey::escape, false);
  Platform::showWindow(second, Platform::showHide); // the focus goes back to the first
  Headless::setKeyDown(VirtualKey::left, true);
  // The press of the left key was queued while the first window had the focus and is still
  // delivered. Only the question whether the key is down now gets a no.
  Headless::setFocus(false); // another program has the keyboard
  EXPECT_FALSE(Platform::isKeyDown(VirtualKey::left));
  Headless::setKeyDown(VirtualKey::up, true);
  // The limit of 2 was reached in the run before, so this loop hands out what is queued and ends
  // without another tick.
  Platform::runMessageLoop();
  EXPECT_EQ(delivered, (std::vector<Delivered>{{first, WindowMessage::keyDown, VirtualKey::left}}));
  Headless::setFocus(true);
  // A press without focus sends no message, yet the backend remembers the key as down and reports
  // it once the focus is back.
  EXPECT_TRUE(Platform::isKeyDown(VirtualKey::up));
}

TEST_F(HeadlessTest, ClosedWindowHearsOfItsDestructionAndIsGone) {
  const WindowHandle window = gameWindow();
  Platform::showWindow(window, Platform::showNormal);
  Platform::startTimer(window, frameTimer, 30);
  // Ends the loop from the destroy message. No tick limit is set in this test, so the quit request
  // is what stops it.
  onMessage = [](WindowHandle, WindowMessage message, std::uintptr_t) {
    if (message == WindowMessage::destroy) {
      Platform::postQuit(0);
    }
  };
  Headless::setTickScript([window](long tick) {
    if (tick == 1) {
      // Closing sends the destroy message, whose hook posts the quit. The timer message of tick 1
      // is then never delivered, which leaves one timer message and one destroy in the history.
      Headless::closeWindow(window);
      Headless::setKeyDown(VirtualKey::space, true); // no window left to hear it
    }
  });
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  EXPECT_EQ(delivered, (std::vector<Delivered>{{window, WindowMessage::timer, frameTimer},
                                               {window, WindowMessage::destroy, 0}}));
  EXPECT_TRUE(Headless::windows().empty());
  // The handle of a closed window is still accepted as an argument and simply answered with null
  // or 0.
  EXPECT_EQ(Platform::windowDeviceContext(window), nullptr);
  EXPECT_EQ(Platform::startTimer(window, frameTimer, 30), 0u);
}

TEST_F(HeadlessTest, ReleasingTheWindowContextShowsTheClientAreaAsAFrame) {
  const WindowHandle window = gameWindow();
  Platform::startTimer(window, frameTimer, 30);
  std::vector<Headless::Frame> observed;
  Headless::setFrameObserver(
      [&observed](const Headless::Frame& frame) { observed.push_back(frame); });
  // Draws once for each timer message. The count is 0 at the first and 1 at the second, so the
  // picture moves up from y 638 to y 637.
  onMessage = [window](WindowHandle, WindowMessage, std::uintptr_t) {
    const Platform::DeviceContextHandle context = Platform::windowDeviceContext(window);
    SmallPicture().drawTo(context, 478, 638 - Headless::tickCount());
    // Drawing alone shows nothing. The number of shown frames rises only with the release on the
    // next line.
    EXPECT_EQ(Headless::shownFrameCount(), static_cast<std::size_t>(Headless::tickCount()));
    Platform::releaseDeviceContext(window, context);
  };
  EXPECT_EQ(Headless::lastShownFrame().pixels.size(), 0u);
  Headless::setTickLimit(2);
  Platform::runMessageLoop();

  ASSERT_EQ(observed.size(), 2u);
  EXPECT_EQ(Headless::shownFrameCount(), 2u);
  const Headless::Frame& last = Headless::lastShownFrame();
  EXPECT_EQ(last.width, 480);
  EXPECT_EQ(last.height, 640);
  EXPECT_EQ(observed[0].tick, 0);
  EXPECT_EQ(last.tick, 1);
  EXPECT_EQ(last.pixels, observed[1].pixels);
  // The pixels lie row after row from the top, so a place is found at y * 480 + x.
  const auto at = [&last](int x, int y) { return last.pixels[std::size_t(y * 480 + x)]; };
  // Drawn at y 637 this time, after y 638 in the frame before: the window keeps its content.
  EXPECT_EQ(at(478, 637), 0xFF0000u);
  // Row 638 held red and green after the first frame and is now covered by blue and white. Row 639
  // was not drawn again and keeps the blue and white of the first frame.
  EXPECT_EQ(at(479, 637), 0x00FF00u);
  EXPECT_EQ(at(478, 638), 0x0000FFu);
  EXPECT_EQ(at(479, 638), 0xFFFFFFu);
  EXPECT_EQ(at(479, 639), 0xFFFFFFu);
  EXPECT_EQ(at(0, 0), 0u);
}

TEST_F(HeadlessTest, FramesTellWhichRowsWereDrawnSinceTheFrameBefore) {
  const WindowHandle window = gameWindow();
  // Takes the window's context, draws, and releases it to produce a frame. Returns the first drawn
  // row and the row after the last, so 0 and 640 mean the whole height.
  const auto show = [window](const std::function<void(Platform::DeviceContextHandle)>& draw) {
    const Platform::DeviceContextHandle context = Platform::windowDeviceContext(window);
    draw(context);
    Platform::releaseDeviceContext(window, context);
    const Headless::Frame& frame = Headless::lastShownFrame();
    return std::pair{frame.firstDrawnRow, frame.endDrawnRow};
  };
  // A new client area counts as drawn all over.
  EXPECT_EQ(show([](auto) {}), (std::pair{0, 640}));
  // Nothing was drawn since the frame before, which is reported as an empty range and not as the
  // old one.
  EXPECT_EQ(show([](auto) {}), (std::pair{0, 0}));
  // The picture at y -1 still touches row 0 and the one at 638 reaches row 639. Only one range is
  // kept, so the rows between them count as drawn too.
  EXPECT_EQ(show([](auto context) {
              SmallPicture().drawTo(context, 10, 100);
              SmallPicture().drawTo(context, 400, 638); // the bottom row is cut off
              SmallPicture().drawTo(context, 0, -1);
            }),
            (std::pair{0, 640}));
  // Two pictures of two rows, at 100 and at 300, give one range from 100 up to 302.
  EXPECT_EQ(show([](auto context) {
              SmallPicture().drawTo(context, 10, 100);
              SmallPicture().drawTo(context, 20, 300);
            }),
            (std::pair{100, 302}));
  // Row 700 lies wholly below the 640 rows, so nothing is cut down to a range and the result is
  // empty.
  EXPECT_EQ(show([](auto context) { SmallPicture().drawTo(context, 10, 700); }), (std::pair{0, 0}));
}

TEST_F(HeadlessTest, MemoryContextDrawsIntoTheSelectedDeviceBitmap) {
  // Without a window this is the context of the screen, which serves here only as the model for
  // the memory context and the bitmaps.
  const Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  ASSERT_NE(screen, nullptr);
  const Platform::DeviceContextHandle memory = Platform::createMemoryDeviceContext(screen);
  // The width is 3 and the height is -2, written as a little-endian two's complement number. The
  // size of the bitmap follows from the amount of the height, so it has 6 pixels and starts black.
  std::array<std::uint8_t, Platform::bitmapInfoHeaderSize> header{
      Platform::bitmapInfoHeaderSize, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 8};
  const Platform::BitmapHandle bitmap = Platform::createDeviceBitmap(screen, header.data());
  const Platform::BitmapHandle other = Platform::createDeviceBitmap(screen, header.data());
  EXPECT_EQ(Headless::bitmapPixels(bitmap), std::vector<std::uint32_t>(6, 0)); // 3 x |-2|
  // Selecting returns the bitmap that was selected before, which is null for a new context and the
  // first bitmap at the next change.
  EXPECT_EQ(Platform::selectBitmap(memory, bitmap), nullptr);
  SmallPicture().drawTo(memory, 1, 0);
  // The picture starts at x 1, so the left column stays black: 0, red, green above 0, blue, white.
  EXPECT_EQ(Headless::bitmapPixels(bitmap),
            (std::vector<std::uint32_t>{0, 0xFF0000, 0x00FF00, 0, 0x0000FF, 0xFFFFFF}));
  EXPECT_EQ(Platform::selectBitmap(memory, other), bitmap);
  Platform::deleteBitmap(other); // while selected: the context then draws nowhere
  SmallPicture().drawTo(memory, 0, 0);
  EXPECT_TRUE(Headless::bitmapPixels(other).empty());
  // Had the draw gone to the bitmap selected earlier, this pixel would now be red.
  EXPECT_EQ(Headless::bitmapPixels(bitmap)[0], 0u);
  Platform::deleteDeviceContext(memory);
  Platform::deleteBitmap(bitmap);
  // A width of 0 leaves no pixels to create, and the call answers with null.
  header[4] = 0;
  EXPECT_EQ(Platform::createDeviceBitmap(screen, header.data()), nullptr);
}

TEST_F(HeadlessTest, DrawCallsKeepTheRawArguments) {
  const SmallPicture picture;
  // The handle is made up and belongs to no context. The call is recorded all the same, with
  // negative places and sizes left as they were given.
  const auto context = reinterpret_cast<Platform::DeviceContextHandle>(std::uintptr_t{0x40});
  Platform::stretchDeviceIndependentBits(context, -3, 4, 5, -6, 7, 8, 9, 10, picture.pixels.data(),
                                         picture.info.data(), 1, 0x00330008);
  // Without a header there is nothing to read the source size from, so the recorded bit count is
  // 0.
  Platform::stretchDeviceIndependentBits(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, nullptr, 0, 0);
  ASSERT_EQ(Headless::drawCalls().size(), 2u);
  const Headless::DrawCall& call = Headless::drawCalls()[0];
  EXPECT_EQ(call.context, context);
  // The first eight numbers are the arguments themselves. The last three, 2, 2 and 8, are read
  // from the header of the picture.
  EXPECT_EQ(std::vector<int>({call.xDest, call.yDest, call.destWidth, call.destHeight, call.xSrc,
                              call.ySrc, call.srcWidth, call.srcHeight, call.sourceWidth,
                              call.sourceHeight, call.sourceBitCount}),
            std::vector<int>({-3, 4, 5, -6, 7, 8, 9, 10, 2, 2, 8}));
  EXPECT_EQ(call.usage, 1u);
  EXPECT_EQ(call.rop, 0x00330008u);
  EXPECT_EQ(Headless::drawCalls()[1].sourceBitCount, 0);
  Headless::clearDrawCalls();
  EXPECT_TRUE(Headless::drawCalls().empty());
}

TEST_F(HeadlessTest, ShellAndMessageBoxAreRecorded) {
  const WindowHandle window = gameWindow();
  // Nothing is opened and no box waits for an answer; both calls only leave a record with the
  // texts as given.
  Platform::openAddress(window, "http://example.invalid/rank?score=10");
  Platform::showMessageBox(window, "invalid phasestate", "Error");
  EXPECT_EQ(Headless::openedAddresses(),
            std::vector<std::string>{"http://example.invalid/rank?score=10"});
  ASSERT_EQ(Headless::messageBoxes().size(), 1u);
  EXPECT_EQ(Headless::messageBoxes()[0].owner, window);
  EXPECT_EQ(Headless::messageBoxes()[0].text, "invalid phasestate");
  EXPECT_EQ(Headless::messageBoxes()[0].caption, "Error");
}

TEST_F(HeadlessTest, JoystickIsReadOnlyWhileAttached) {
  Platform::JoystickCapabilities capabilities{};
  Platform::JoystickPosition position{};
  EXPECT_FALSE(Platform::joystickCapabilities(0, capabilities));
  EXPECT_FALSE(Platform::joystickPosition(0, position));
  // The four numbers are the lowest and highest x, then the lowest and highest y.
  Headless::attachJoystick({0, 300, 100, 200});
  ASSERT_TRUE(Platform::joystickCapabilities(0, capabilities));
  EXPECT_EQ(capabilities.xMax, 300u);
  EXPECT_EQ(capabilities.yMin, 100u);
  ASSERT_TRUE(Platform::joystickPosition(0, position));
  // Until a position is set, each axis rests halfway: (0 + 300) / 2 and (100 + 200) / 2 both make
  // 150.
  EXPECT_EQ(position.x, 150u); // at rest in the middle
  EXPECT_EQ(position.y, 150u);
  // Only number 0 can be attached; any test that asks for number 1 gets a refusal.
  EXPECT_FALSE(Platform::joystickCapabilities(1, capabilities));
  Headless::setJoystickPosition({1, 299, 5});
  ASSERT_TRUE(Platform::joystickPosition(0, position));
  EXPECT_EQ(position.y, 299u);
  // The buttons are a bit mask, so 5 is the first and the third button together.
  EXPECT_EQ(position.buttons, 5u);
  Headless::detachJoystick();
  EXPECT_FALSE(Platform::joystickCapabilities(0, capabilities));
  EXPECT_FALSE(Platform::joystickPosition(0, position));
}

TEST_F(HeadlessTest, ResourcesAndClockAreWhatTheTestSet) {
  const std::vector<std::uint8_t> sheet{1, 2, 3};
  Headless::registerResource("BMP", Platform::ResourceType::bitmap, sheet);
  // The name is found without regard to case, but the type has to match as well: the same name
  // asked for as an icon group gives an empty result.
  const std::span<const std::uint8_t> found =
      Platform::findResource(nullptr, "bmp", Platform::ResourceType::bitmap);
  EXPECT_EQ(std::vector<std::uint8_t>(found.begin(), found.end()), sheet);
  EXPECT_TRUE(Platform::findResource(nullptr, "bmp", Platform::ResourceType::iconGroup).empty());
  // The clock stands at 0 until a test sets it, so code that takes the time as a seed or a stamp
  // gives the same result in each run.
  EXPECT_EQ(Platform::clockSeconds(), 0u);
  Headless::setClockSeconds(1234567);
  EXPECT_EQ(Platform::clockSeconds(), 1234567u);
}

// Changes as many kinds of state as it can, then resets once and asks for each of them. State
// newly added to the backend needs a line in both halves.
TEST_F(HeadlessTest, ResetForgetsEverything) {
  const WindowHandle window = gameWindow();
  Platform::showWindow(window, Platform::showNormal);
  Platform::startTimer(window, frameTimer, 30);
  Headless::setKeyDown(VirtualKey::space, true); // queues a keyDown that must not survive
  Headless::setFocus(false);
  Headless::attachJoystick({0, 10, 0, 10});
  Headless::registerResource("BMP", Platform::ResourceType::bitmap, std::vector<std::uint8_t>{1});
  Headless::setClockSeconds(5);
  Headless::setTickLimit(3);
  Platform::runMessageLoop();
  Platform::openAddress(window, "a");
  Platform::showMessageBox(window, "b", "c");
  // Posted after the loop has ended, so the request is still open at the reset. If it survived,
  // the loop further down would return 3.
  Platform::postQuit(3);

  Headless::reset();
  // The history belongs to the test and not to the backend, so reset() does not touch it.
  delivered.clear();
  EXPECT_TRUE(Headless::windows().empty());
  // The class registered by the fixture is gone as well, so even its own name creates no window.
  EXPECT_EQ(Platform::createWindow(nullptr, testClass, "", 0, 0, 10, 10), nullptr);
  EXPECT_FALSE(Platform::isKeyDown(VirtualKey::space));
  Platform::JoystickCapabilities capabilities{};
  EXPECT_FALSE(Platform::joystickCapabilities(0, capabilities));
  EXPECT_TRUE(Platform::findResource(nullptr, "BMP", Platform::ResourceType::bitmap).empty());
  EXPECT_EQ(Platform::clockSeconds(), 0u);
  EXPECT_EQ(Headless::tickCount(), 0);
  EXPECT_EQ(Headless::virtualMilliseconds(), 0u);
  EXPECT_TRUE(Headless::openedAddresses().empty());
  EXPECT_TRUE(Headless::messageBoxes().empty());
  EXPECT_EQ(Platform::runMessageLoop(), 0); // no quit request, no tick limit, nothing queued
  EXPECT_TRUE(delivered.empty());
  Headless::setKeyDown(VirtualKey::space, true); // the focus is back on our window
  // The answer needs both the key and the focus, so a yes shows that the lost focus from before
  // the reset was forgotten too.
  EXPECT_TRUE(Platform::isKeyDown(VirtualKey::space));
  ScratchDirectory scratch;
  // Writing a file works straight after a reset, with no window, class or resource set up first.
  EXPECT_TRUE(Platform::replaceFile("rukato.dat", std::vector<std::uint8_t>{1}));
}
