// The SDL backend for real: windows on a private X server (Xvfb), pixels
// read back from the screen, keys through XTEST, signals, the timer's
// pacing, SDL's dummy drivers and a virtual joystick. Each case runs in a
// process of its own, with SDL started once in it.
#include "platform/emulated/icondecoder.h"
#include "platform/emulated/moduleinstance.h"
#include "platform/platform.h"
#include "platform/sdl2/testsupport.h"
#include "platform/virtualkey.h"
#include "scratchdirectory.h"
#include "testfiles.h"
#include "tests/xvfb.h"
#include "tests/xvfbfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace VirtualKey = Platform::VirtualKey;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The same id starts the timer, stops it and comes back as the parameter of each timer message. At
// 30 ms a tick, a wait of 2 ticks runs the loop for about 60 ms and a limit of 100 ticks is about
// 3 s.
constexpr unsigned frameTimer = 1025;
constexpr unsigned frameMilliseconds = 30;
// A multiple of 4, so the one-byte-per-pixel rows of TestPicture meet a DIB's four-byte row
// alignment without padding.
constexpr int clientWidth = 480;
constexpr int clientHeight = 640;
constexpr std::uint32_t sourceCopy = 0x00CC0020;
constexpr std::uint32_t blackness = 0x00000042;
// A case that hangs is killed by SIGALRM's default action and fails.
constexpr unsigned watchdogSeconds = 60;

// One call of the window procedure. The time is taken on receipt, before any reaction runs, so a
// slow reaction delays only the messages after it.
struct Message {
  Platform::WindowHandle window;
  Platform::WindowMessage message;
  std::uintptr_t parameter;
  Clock::time_point time;
};

// Everything the test windows receive. The window procedure is a plain
// function, so there is one recorder per process.
struct Recorder {
  // Grows for the life of the process. A case either clears it first or remembers its size and
  // looks only at what came later.
  std::vector<Message> messages;
  // Called for each message once it is stored; when empty, messages are only recorded. Callables
  // put here capture locals by reference, so it must be emptied before those locals go out of
  // scope.
  std::function<void(const Message&)> react;

  // Returns copies in order of arrival, so the result stays valid while the recorder goes on
  // growing.
  std::vector<Message> of(Platform::WindowMessage kind) const {
    std::vector<Message> found;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(found),
                 [kind](const Message& message) { return message.message == kind; });
    return found;
  }
};
Recorder recorder;

void recordingProcedure(Platform::WindowHandle window, Platform::WindowMessage message,
                        std::uintptr_t parameter) {
  recorder.messages.push_back({window, message, parameter, Clock::now()});
  if (recorder.react) {
    // The copy keeps the callable alive for the whole call, even if the reaction replaces or
    // empties recorder.react while it runs.
    const std::function<void(const Message&)> react = recorder.react;
    react(recorder.messages.back());
  }
}

// Opens a window the way the game's main window does: the outer size from
// the system metrics, a title, shown, then fixed and centred.
Platform::WindowHandle openGameWindow() {
  // The class must be registered before createWindow can name it; the name and the module instance
  // are the same in both calls.
  Platform::registerWindowClass(
      {"Test main", recordingProcedure, Emulated::moduleInstance(), "icon"});
  // The frame is added around the client area. With a border of 1 and a caption of 23 the outer
  // size is 480 + 2 = 482 by 640 + 2 + 23 = 665.
  const int outerWidth =
      clientWidth + 2 * Platform::systemMetric(Platform::SystemMetric::borderWidth);
  const int outerHeight = clientHeight +
                          2 * Platform::systemMetric(Platform::SystemMetric::borderHeight) +
                          Platform::systemMetric(Platform::SystemMetric::captionHeight);
  Platform::WindowHandle window = Platform::createWindow(Emulated::moduleInstance(), "Test main",
                                                         "", 0, 0, outerWidth, outerHeight);
  if (window == nullptr) {
    return nullptr;
  }
  Platform::setWindowTitle(window, "window");
  Platform::showWindow(window, Platform::showNormal);
  Platform::setWindowResizable(window, false);
  // The outer size is read back from the window. On a 1280 by 1024 screen it gives x = (1280 -
  // 482) / 2 = 399 and y = (1024 - 665) / 2 = 179, the half pixel being dropped.
  const Platform::Rectangle outer = Platform::windowRectangle(window);
  const int x = (Platform::systemMetric(Platform::SystemMetric::fullScreenWidth) -
                 (outer.right - outer.left)) /
                2;
  const int y = (Platform::systemMetric(Platform::SystemMetric::fullScreenHeight) -
                 (outer.bottom - outer.top)) /
                2;
  // The two zeros are a size that positionNoSize tells the call to ignore.
  Platform::setWindowPosition(window, x, y, 0, 0,
                              Platform::positionNoSize | Platform::positionNoZOrder);
  return window;
}

// Runs the message loop with the window's frame timer until it has ticked
// `count` times or `onTick` (given each tick's number, 1 first) ends the
// loop itself; returns the loop's code.
int runTicks(Platform::WindowHandle window, int count,
             const std::function<void(int tick)>& onTick = {}) {
  // Besides counting frames, this is how the cases give the backend time: nothing is dispatched
  // outside runMessageLoop, so they call it with a count of 2 after each change from outside,
  // before looking at the result.
  int ticks = 0;
  // Set before the timer starts so that the first tick is counted. It replaces any reaction set
  // earlier.
  recorder.react = [&](const Message& message) {
    if (message.message != Platform::WindowMessage::timer) {
      return;
    }
    ++ticks;
    if (onTick) {
      onTick(ticks);
    }
    // Tested after onTick, so the last tick's work is done before the quit is posted. A tick that
    // still arrives after the quit also passes the test.
    if (ticks >= count) {
      Platform::postQuit(0);
    }
  };
  Platform::startTimer(window, frameTimer, frameMilliseconds);
  const int code = Platform::runMessageLoop();
  Platform::stopTimer(window, frameTimer);
  // The reaction refers to ticks, count and onTick, which end with this call; a message arriving
  // later must not find it.
  recorder.react = nullptr;
  return code;
}

// An 8-bit bottom-up DIB of the client's size with a colour table in which
// every index has its own colour, and a pattern that differs from row to row
// and column to column.
struct TestPicture {
  // A header followed by 256 four-byte colour entries. The vector starts zeroed, and the header
  // fields left at zero mean an uncompressed picture with a full colour table.
  std::vector<std::uint8_t> info =
      std::vector<std::uint8_t>(Platform::bitmapInfoHeaderSize + 4 * 256);
  std::vector<std::uint8_t> pixels =
      std::vector<std::uint8_t>(static_cast<std::size_t>(clientWidth) * clientHeight);

  // Gives 0x00RRGGBB, the form in which captured pixels are compared. Index 10 has red 10, green
  // (370 + 11) & 0xFF = 125 and blue 245, so 0x0A7DF5. Red alone already keeps the indices apart.
  static std::uint32_t color(int index) {
    return static_cast<std::uint32_t>(index) << 16 |
           static_cast<std::uint32_t>((index * 37 + 11) & 0xFF) << 8 |
           static_cast<std::uint32_t>(255 - index);
  }
  // Takes picture coordinates with y counted from the top. At (5, 9) it is 1 + 7 * 2 + 1 = 16; at
  // the last pixel (479, 639) it is 119 + 1113 + 3 = 1235, which wraps to 211.
  static int indexAt(int x, int y) { return (x / 4 + 7 * (y / 4) + x % 4) & 0xFF; }

  TestPicture() {
    // Writes the lowest byte first, as a DIB stores its numbers, whatever the byte order of the
    // machine. For a colour this puts blue first in memory.
    const auto put32 = [this](std::size_t at, std::uint32_t value) {
      for (int byte = 0; byte < 4; ++byte) {
        info[at + static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(value >> (8 * byte));
      }
    };
    put32(0, Platform::bitmapInfoHeaderSize);
    put32(4, clientWidth);
    // A positive height declares the rows bottom-up, which the pixel loop below has to match.
    put32(8, clientHeight);
    // Planes and bit depth are 16-bit fields; their high bytes stay zero from the vector's initial
    // state.
    info[12] = 1; // planes
    info[14] = 8; // bits per pixel
    for (int index = 0; index < 256; ++index) {
      put32(Platform::bitmapInfoHeaderSize + 4 * static_cast<std::size_t>(index),
            color(index)); // blue, green, red, 0
    }
    // Row y = 0 goes to stored row 639, at offset 639 * 480 = 306720. Without the reversal the
    // picture would appear upside down.
    for (int y = 0; y < clientHeight; ++y) {
      for (int x = 0; x < clientWidth; ++x) {
        // Stored bottom-up: the picture's top row is the last stored row.
        pixels[static_cast<std::size_t>(clientHeight - 1 - y) * clientWidth +
               static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(indexAt(x, y));
      }
    }
  }
};

// Cases work on one window from two sides: they drive it through Platform and check it through the
// server object, which asks X itself. A wrong answer from the backend thus cannot confirm itself.
class SdlDisplayTest : public XvfbHarness::SharedXvfbTest {
protected:
  SdlDisplayTest() : SharedXvfbTest(watchdogSeconds) {}

  // Opens the game-like window and finds it on the X server.
  void openWindow() {
    window = openGameWindow();
    ASSERT_NE(window, nullptr);
    // The title is the link between the two handles. The window is created with an empty one, so
    // this finds it only after openGameWindow has set it.
    xWindow = server->findWindow("window");
    ASSERT_NE(xWindow, 0u);
  }

  Platform::WindowHandle window = nullptr;
  // The X server's own id for the window behind the Platform handle; 0 stands for not found.
  XvfbHarness::WindowId xWindow = 0;
};

TEST_F(SdlDisplayTest, WindowHasTheClientAreaTitlePlaceAndIconAskedFor) {
  EXPECT_EQ(Platform::systemMetric(Platform::SystemMetric::fullScreenWidth), 1280);
  EXPECT_EQ(Platform::systemMetric(Platform::SystemMetric::fullScreenHeight), 1024);

  Platform::registerWindowClass(
      {"Test main", recordingProcedure, Emulated::moduleInstance(), "icon"});
  // Written as plain numbers rather than computed from the metrics, so that a wrong border or
  // caption metric shows up as a wrong client size below.
  window = Platform::createWindow(Emulated::moduleInstance(), "Test main", "", 0, 0, 482, 665);
  ASSERT_NE(window, nullptr);
  Platform::setWindowTitle(window, "window");
  // The timer has to tick for a window that has not been shown yet, or this would never return.
  runTicks(window, 2);
  xWindow = server->findWindow("window");
  ASSERT_NE(xWindow, 0u);
  ASSERT_TRUE(server->geometry(xWindow));
  EXPECT_FALSE(server->geometry(xWindow)->viewable) << "windows are created hidden";
  const std::vector<long> resizableHints = server->property(xWindow, "WM_NORMAL_HINTS");
  constexpr long maximumSizeFlag = 1 << 5; // PMaxSize
  ASSERT_FALSE(resizableHints.empty());
  // A nonzero maximum size flag here would mean that the window was already fixed before
  // setWindowResizable was called.
  EXPECT_EQ(resizableHints[0] & maximumSizeFlag, 0) << "a new window can be resized";

  Platform::showWindow(window, Platform::showNormal);
  Platform::setWindowResizable(window, false);
  // The place is that of the outer frame: its corner (399, 179) puts the client area at x = 399 +
  // 1 and y = 179 + 1 + 23.
  Platform::setWindowPosition(window, 399, 179, 0, 0,
                              Platform::positionNoSize | Platform::positionNoZOrder);
  runTicks(window, 2);

  EXPECT_EQ(server->title(xWindow), "window");
  const std::optional<XvfbHarness::WindowGeometry> shape = server->geometry(xWindow);
  ASSERT_TRUE(shape);
  EXPECT_TRUE(shape->viewable);
  EXPECT_EQ(shape->width, 480);
  EXPECT_EQ(shape->height, 640);
  // The client area sits inside the reported frame: one pixel of border,
  // a 23-pixel caption.
  EXPECT_EQ(shape->x, 400);
  EXPECT_EQ(shape->y, 203);
  const Platform::Rectangle outer = Platform::windowRectangle(window);
  EXPECT_EQ(outer.left, 399);
  EXPECT_EQ(outer.top, 179);
  EXPECT_EQ(outer.right - outer.left, 482);
  EXPECT_EQ(outer.bottom - outer.top, 665);

  const std::vector<long> fixedHints = server->property(xWindow, "WM_NORMAL_HINTS");
  // Index 8 is the last one read below, so nine values are needed.
  ASSERT_GE(fixedHints.size(), 9u);
  constexpr long minimumSizeFlag = 1 << 4; // PMinSize
  EXPECT_NE(fixedHints[0] & minimumSizeFlag, 0);
  EXPECT_NE(fixedHints[0] & maximumSizeFlag, 0);
  // Equal minimum and maximum sizes are how X is told that a window cannot be resized.
  EXPECT_EQ(fixedHints[5], 480); // minimum and maximum width and height
  EXPECT_EQ(fixedHints[6], 640);
  EXPECT_EQ(fixedHints[7], 480);
  EXPECT_EQ(fixedHints[8], 640);

  // The class's icon is the program's "ICON", decoded to what X shows.
  const Emulated::IconImage icon = Emulated::decodeIcon(Platform::findResource(
      Emulated::moduleInstance(), "ICON", Platform::ResourceType::iconGroup));
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  const std::vector<long> shownIcon = server->property(xWindow, "_NET_WM_ICON");
  // The property holds width, height and then one value per pixel, 1026 in all, so pixel i is
  // found at 2 + i.
  ASSERT_EQ(shownIcon.size(), 2u + 32u * 32u);
  EXPECT_EQ(shownIcon[0], 32);
  EXPECT_EQ(shownIcon[1], 32);
  int differing = 0;
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    // Xlib hands over 32-bit property values as longs, which may be wider; the cast keeps the 32
    // bits that hold the pixel.
    const std::uint32_t shown = static_cast<std::uint32_t>(shownIcon[2 + i]);
    // Under zero alpha the colour is invisible, so two fully transparent pixels count as equal
    // even when their colour bits differ.
    const bool bothTransparent = (shown >> 24) == 0 && (icon.pixels[i] >> 24) == 0;
    differing += shown != icon.pixels[i] && !bothTransparent ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(SdlDisplayTest, PixelsDrawnIntoTheWindowContextAppearOnTheScreen) {
  openWindow();
  const TestPicture picture;
  Platform::DeviceContextHandle context = Platform::windowDeviceContext(window);
  ASSERT_NE(context, nullptr);
  Platform::stretchDeviceIndependentBits(
      context, 0, 0, clientWidth, clientHeight, 0, 0, clientWidth, clientHeight,
      picture.pixels.data(), picture.info.data(), Platform::colorsFromTable, sourceCopy);
  Platform::releaseDeviceContext(window, context);
  runTicks(window, 2);

  const std::optional<XvfbHarness::WindowGeometry> shape = server->geometry(xWindow);
  ASSERT_TRUE(shape);
  // The capture is in screen coordinates, so it begins at the client area's place as X reports it,
  // not at the outer frame's.
  XvfbHarness::Image shot = server->capture(shape->x, shape->y, clientWidth, clientHeight);
  ASSERT_EQ(shot.width, clientWidth);
  int wrong = 0;
  for (int y = 0; y < clientHeight; ++y) {
    for (int x = 0; x < clientWidth; ++x) {
      // Mismatches are counted instead of expected one by one; a wrong picture would otherwise
      // report up to 307200 failures.
      wrong += shot.at(x, y) != TestPicture::color(TestPicture::indexAt(x, y)) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0) << "top-left shows " << std::hex << shot.at(0, 0);

  // The window's context keeps what it holds: a later small drawing changes
  // only its own rectangle.
  context = Platform::windowDeviceContext(window);
  // Covers x from 100 to 109 and y from 200 to 209. This raster operation paints black without
  // using the source, so black pixels cannot have come from the picture.
  Platform::stretchDeviceIndependentBits(context, 100, 200, 10, 10, 0, 0, 10, 10,
                                         picture.pixels.data(), picture.info.data(),
                                         Platform::colorsFromTable, blackness);
  Platform::releaseDeviceContext(window, context);
  runTicks(window, 2);
  shot = server->capture(shape->x, shape->y, clientWidth, clientHeight);
  const std::pair<int, int> blackened[] = {{100, 200}, {109, 209}};
  // Opposite corners of the rectangle must be black, while the pixels one step outside it and the
  // window's own corners must still show the first drawing.
  for (const auto& [x, y] : blackened) {
    EXPECT_EQ(shot.at(x, y), 0u) << x << "," << y;
  }
  const std::pair<int, int> untouched[] = {{99, 200}, {110, 209}, {0, 0}, {479, 639}};
  for (const auto& [x, y] : untouched) {
    EXPECT_EQ(shot.at(x, y), TestPicture::color(TestPicture::indexAt(x, y))) << x << "," << y;
  }
}

TEST_F(SdlDisplayTest, TimerTicksEvery30MillisecondsWithoutDrift) {
  openWindow();
  // Drops what opening the window sent, so that the recorder holds this run alone.
  recorder.messages.clear();
  // Taken before runTicks starts the timer, so the real start is no earlier and the lower bound
  // for each tick holds.
  const Clock::time_point started = Clock::now();
  constexpr int tickCount = 101;
  // Each frame takes a third of the interval: a timer that waited 30 ms
  // after each frame would fall behind by that much every tick.
  runTicks(window, tickCount, [](int) { std::this_thread::sleep_for(10ms); });

  const std::vector<Message> ticks = recorder.of(Platform::WindowMessage::timer);
  ASSERT_EQ(ticks.size(), static_cast<std::size_t>(tickCount));
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].parameter, frameTimer);
    EXPECT_EQ(ticks[i].window, window);
    // Never early: tick n is due n intervals after the start.
    EXPECT_GE(ticks[i].time - started, std::chrono::milliseconds(frameMilliseconds) * (i + 1))
        << "tick " << i + 1;
  }
  // 101 ticks enclose 100 intervals. A timer that began its 30 ms after each 10 ms frame would
  // average 40 ms, well over the limit of 35.
  const auto meanInterval = (ticks.back().time - ticks.front().time) / (tickCount - 1);
  EXPECT_LT(meanInterval, 35ms) << "mean "
                                << std::chrono::duration<double, std::milli>(meanInterval).count();
}

TEST_F(SdlDisplayTest, TimerResumesWithOneTickAfterAStall) {
  openWindow();
  recorder.messages.clear();
  // Counted from 1, so the stalled tick is ticks[9], stamped before its sleep. The owed tick after
  // it is ticks[10] and the next regular one ticks[11].
  constexpr int stallTick = 10;
  Clock::time_point stallEnded{};
  runTicks(window, 20, [&](int tick) {
    if (tick == stallTick) {
      // Long enough for six further ticks to fall due while the loop is blocked.
      std::this_thread::sleep_for(200ms);
      stallEnded = Clock::now();
    }
  });

  const std::vector<Message> ticks = recorder.of(Platform::WindowMessage::timer);
  ASSERT_EQ(ticks.size(), 20u);
  // The 20 ms span is shorter than one interval, so more than one tick inside it can only be
  // missed ticks being made up.
  const auto soonAfterStall = std::count_if(ticks.begin(), ticks.end(), [&](const Message& tick) {
    return tick.time >= stallEnded && tick.time < stallEnded + 20ms;
  });
  EXPECT_LE(soonAfterStall, 1) << "the missed ticks came in a burst";
  // The tick that was owed comes first; the next one a whole interval later.
  EXPECT_GE(ticks[stallTick + 1].time - ticks[stallTick].time, 25ms);
}

// Pairs the key name given to the X server with the code the program must see. Two names may share
// a code, as Return and KP_Enter do.
struct KeyCase {
  const char* xName;
  int virtualKey;
};

// Windows' own codes, written out rather than taken from VirtualKey: the
// table checks the SDL backend and the codes it takes from VirtualKey alike.
constexpr KeyCase keyCases[] = {
    {"space", 0x20}, {"Escape", 0x1B}, {"Left", 0x25},     {"Up", 0x26},      {"Right", 0x27},
    {"Down", 0x28},  {"a", 0x41},      {"h", 0x48},        {"z", 0x5A},       {"0", 0x30},
    {"9", 0x39},     {"Return", 0x0D}, {"KP_Enter", 0x0D}, {"Shift_L", 0x10}, {"Control_L", 0x11},
    {"Alt_L", 0x12}, {"F1", 0x70},     {"F12", 0x7B},
};

// Takes the recorder's size from before the action under test. The index is good only as long as
// the recorder has not been cleared since.
std::vector<std::uintptr_t> keyDownCodesSince(std::size_t first) {
  std::vector<std::uintptr_t> codes;
  for (std::size_t i = first; i < recorder.messages.size(); ++i) {
    if (recorder.messages[i].message == Platform::WindowMessage::keyDown) {
      codes.push_back(recorder.messages[i].parameter);
    }
  }
  return codes;
}

TEST_F(SdlDisplayTest, KeysReachKeyStateAndKeyDownMessagesByVirtualKeyCode) {
  openWindow();
  server->focus(xWindow);
  // Lets the focus change arrive first; keys pressed before it would not count for the window.
  runTicks(window, 2);
  for (const KeyCase& key : keyCases) {
    SCOPED_TRACE(key.xName);
    const std::size_t before = recorder.messages.size();
    ASSERT_TRUE(server->keyDown(key.xName));
    runTicks(window, 2);
    EXPECT_TRUE(Platform::isKeyDown(key.virtualKey));
    for (const KeyCase& other : keyCases) {
      // Compares codes, not table entries: while Return is held, KP_Enter's code 0x0D is rightly
      // down as well.
      if (other.virtualKey != key.virtualKey) {
        EXPECT_FALSE(Platform::isKeyDown(other.virtualKey)) << "also down: " << other.xName;
      }
    }
    // The whole list is compared, so a second message for the same press fails as much as a wrong
    // code does.
    EXPECT_EQ(keyDownCodesSince(before),
              std::vector<std::uintptr_t>{std::uintptr_t(key.virtualKey)});
    // Each key is let go before the next one, or it would show up among the next key's checks for
    // others that are down.
    ASSERT_TRUE(server->keyUp(key.xName));
    runTicks(window, 2);
    EXPECT_FALSE(Platform::isKeyDown(key.virtualKey));
  }
}

TEST_F(SdlDisplayTest, KeysCountOnlyWhileTheWindowHasTheFocus) {
  openWindow();
  // Something else must be able to take the focus, so that keys have another window to go to.
  const XvfbHarness::WindowId other = server->openOtherWindow(0, 0, 100, 100);
  server->focus(xWindow);
  runTicks(window, 2);

  ASSERT_TRUE(server->keyDown("Right"));
  runTicks(window, 2);
  EXPECT_TRUE(Platform::isKeyDown(VirtualKey::right));

  // Held while the focus leaves: released, as far as the game can tell.
  server->focus(other);
  runTicks(window, 2);
  EXPECT_FALSE(Platform::isKeyDown(VirtualKey::right));

  const std::size_t before = recorder.messages.size();
  ASSERT_TRUE(server->keyDown("space"));
  runTicks(window, 2);
  EXPECT_FALSE(Platform::isKeyDown(VirtualKey::space));
  EXPECT_TRUE(keyDownCodesSince(before).empty());
  // Both keys go up while the other window has the focus, so neither is still held when the focus
  // comes back.
  ASSERT_TRUE(server->keyUp("space"));
  ASSERT_TRUE(server->keyUp("Right"));

  server->focus(xWindow);
  runTicks(window, 2);
  ASSERT_TRUE(server->keyDown("a"));
  runTicks(window, 2);
  EXPECT_TRUE(Platform::isKeyDown(VirtualKey::letterA));
  // Counts from before space was pressed, so it also shows that neither space nor Right was
  // reported late when the focus returned.
  EXPECT_EQ(keyDownCodesSince(before), std::vector<std::uintptr_t>{VirtualKey::letterA});
  ASSERT_TRUE(server->keyUp("a"));
}

TEST_F(SdlDisplayTest, AHeldKeySendsOneKeyDownMessage) {
  openWindow();
  server->focus(xWindow);
  runTicks(window, 2);
  // Held in an optional so that counting can be ended at a chosen point, after the count has been
  // read.
  std::optional<SdlTestSupport::KeyRepeatCounter> repeats(std::in_place);
  const std::size_t before = recorder.messages.size();
  // Held for 1.5 s, well past the server's auto-repeat delay, while the
  // loop runs.
  bool held = false;
  // Holding the key blocks for 1.5 s, so it has a thread of its own while this one runs the loop
  // for 60 ticks, about 1.8 s.
  std::thread holder([&] { held = server->holdKey("space", 1500ms); });
  runTicks(window, 60);
  // Must come before held is read: the join makes the thread's plain write visible here.
  holder.join();
  ASSERT_TRUE(held);
  runTicks(window, 2);
  const int repeated = repeats->repeats();
  repeats.reset();
  // Without a single repeat from the server, one message would prove nothing about suppressing
  // repeats, so the case is skipped rather than passed.
  if (repeated == 0) {
    GTEST_SKIP() << "this X server does not repeat held keys";
  }
  EXPECT_EQ(keyDownCodesSince(before), std::vector<std::uintptr_t>{VirtualKey::space});
}

TEST_F(SdlDisplayTest, ClosingTheWindowSendsDestroyAndLeavesAHarmlessHandle) {
  openWindow();
  // Kept for the end, where the stale handle must still report this rectangle.
  const Platform::Rectangle outer = Platform::windowRectangle(window);
  recorder.messages.clear();
  int ticks = 0;
  // Set directly instead of through runTicks, because here the quit has to come from the destroy
  // message. The codes tell the endings apart: 5 for a proper close, -1 when about 3 s pass
  // without one.
  recorder.react = [&](const Message& message) {
    if (message.message == Platform::WindowMessage::destroy) {
      Platform::postQuit(5); // what the framework's procedure does
    } else if (message.message == Platform::WindowMessage::timer) {
      ++ticks;
      if (ticks == 3) {
        server->requestClose(xWindow);
      } else if (ticks > 100) {
        Platform::postQuit(-1);
      }
    }
  };
  Platform::startTimer(window, frameTimer, frameMilliseconds);
  EXPECT_EQ(Platform::runMessageLoop(), 5);
  recorder.react = nullptr;

  const std::vector<Message> destroys = recorder.of(Platform::WindowMessage::destroy);
  ASSERT_EQ(destroys.size(), 1u);
  EXPECT_EQ(destroys[0].window, window);
  // No timer message may follow, so the window's timer has to end with the window although nobody
  // stopped it.
  EXPECT_EQ(recorder.messages.back().message, Platform::WindowMessage::destroy);
  const std::optional<XvfbHarness::WindowGeometry> gone = server->geometry(xWindow);
  EXPECT_TRUE(!gone || !gone->viewable);

  // Everything the game may still do with the stale handle is harmless.
  EXPECT_EQ(Platform::windowDeviceContext(window), nullptr);
  Platform::releaseDeviceContext(window, nullptr);
  Platform::setWindowTitle(window, "gone");
  Platform::setWindowPosition(window, 0, 0, 100, 100, 0);
  Platform::setWindowResizable(window, true);
  Platform::showWindow(window, Platform::showNormal);
  Platform::stopTimer(window, frameTimer);
  // Zero is the failure result: a timer for a window that is gone is refused.
  EXPECT_EQ(Platform::startTimer(window, frameTimer, frameMilliseconds), 0u);
  const Platform::Rectangle after = Platform::windowRectangle(window);
  // The calls just above asked for another place and size; the old edges show that they had no
  // effect.
  EXPECT_EQ(after.left, outer.left);
  EXPECT_EQ(after.bottom, outer.bottom);
  // And the loop still works.
  Platform::postQuit(3);
  // The quit was posted before the loop began, and the loop must still find it and return its
  // code.
  EXPECT_EQ(Platform::runMessageLoop(), 3);
}

TEST_F(SdlDisplayTest, MessageBoxIsModalOverItsOwner) {
  openWindow();
  bool found = false;
  long owner = 0;
  Clock::time_point firstKey{};
  // Written by this thread while the other one polls it, hence atomic. The plain variables beside
  // it are read only after the join.
  std::atomic<bool> answered = false;
  std::thread user;
  runTicks(window, 2, [&](int tick) {
    // Only the first tick opens a box; the second merely ends the loop.
    if (tick != 1) {
      return;
    }
    // While the box waits, someone else finds it on the screen and presses
    // Return in it until it goes.
    user = std::thread([&] {
      const XvfbHarness::WindowId box = server->findWindow("a caption");
      found = box != 0 && server->waitUntilViewable(box);
      const std::vector<long> transientFor = server->property(box, "WM_TRANSIENT_FOR");
      owner = transientFor.empty() ? 0 : transientFor[0];
      // Return is repeated because an early press may come before the box takes keys. 50 attempts
      // at 100 ms bound the effort to a little over 5 s.
      for (int attempt = 0; found && !answered && attempt < 50; ++attempt) {
        server->focus(box);
        if (attempt == 0) {
          firstKey = Clock::now();
        }
        server->tapKey("Return");
        std::this_thread::sleep_for(100ms);
      }
    });
    Platform::showMessageBox(window, "invalid phasestate", "a caption");
    // Must be set before the join, or the thread would go on pressing Return through all its
    // remaining attempts.
    answered = true;
    user.join();
  });
  const Clock::time_point returned = Clock::now();
  EXPECT_TRUE(found) << "no box with the caption appeared";
  EXPECT_EQ(static_cast<XvfbHarness::WindowId>(owner), xWindow);
  EXPECT_GT(returned, firstKey) << "the box returned before it was answered";
}

// Destroyed with the other static objects at exit, before the backend: the
// game's core does the same when it stops its timer after main returned.
struct LateSeamUser {
  // Stays null unless the case below sets it, so in other cases the destructor does nothing.
  Platform::WindowHandle window = nullptr;
  ~LateSeamUser() {
    if (window == nullptr) {
      return;
    }
    if (!SdlTestSupport::videoRunning()) {
      // The test results are already settled by now, so the exit code is the only way left to
      // report a failure. _Exit ends the process at once, without running further destructors.
      std::_Exit(3); // SDL was shut down before the program's objects
    }
    Platform::stopTimer(window, frameTimer);
    Platform::setWindowTitle(window, "bye");
    Platform::DeviceContextHandle context = Platform::windowDeviceContext(window);
    Platform::releaseDeviceContext(window, context);
    // A last query that needs a real answer: the 480-pixel client width plus two borders of 1.
    if (Platform::windowRectangle(window).right - Platform::windowRectangle(window).left != 482) {
      std::_Exit(4);
    }
  }
};
LateSeamUser lateSeamUser;

TEST_F(SdlDisplayTest, SeamStaysUsableForStaticObjectsDestroyedAfterMain) {
  openWindow();
  runTicks(window, 2);
  // Left running on purpose, so that the destructor has a live timer to stop.
  Platform::startTimer(window, frameTimer, frameMilliseconds);
  lateSeamUser.window = window; // checked when the process exits
}

class SdlSignalTest : public SdlDisplayTest, public ::testing::WithParamInterface<int> {};

TEST_P(SdlSignalTest, EndsTheMessageLoopTheNormalWay) {
  // A test runner started in the background or under nohup passes some of
  // these signals on ignored, and the backend leaves ignored signals alone.
  std::signal(GetParam(), SIG_DFL);
  // Opened only after the signal's default action is restored; in the other order the backend
  // could still find the signal ignored.
  openWindow();
  int ticksAfterSignal = 0;
  int ticks = 0;
  recorder.react = [&](const Message& message) {
    if (message.message != Platform::WindowMessage::timer) {
      return;
    }
    // The signal is sent from inside the loop, so it arrives while messages are being dispatched.
    // If nothing ends the loop, the limit of 100 ticks does, with a code that fails the check.
    if (++ticks == 3) {
      kill(getpid(), GetParam());
    } else if (ticks > 3) {
      ++ticksAfterSignal;
    }
    if (ticks > 100) {
      Platform::postQuit(-1);
    }
  };
  Platform::startTimer(window, frameTimer, frameMilliseconds);
  EXPECT_EQ(Platform::runMessageLoop(), 0);
  recorder.react = nullptr;
  // One tick may already be due when the signal arrives; more would mean that the loop ran on.
  EXPECT_LE(ticksAfterSignal, 1);
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, SdlSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // Gives the short name without its prefix, INT for SIGINT, which makes
                           // a valid and readable test name.
                           return std::string(sigabbrev_np(info.param));
                         });

// SDL's drivers without a display: the program still runs its loop.
class SdlHeadlessDriverTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    alarm(watchdogSeconds);
    const std::string running = SdlTestSupport::videoDriver();
    // SDL keeps the driver it was started with, so a case can run only if none is running yet or
    // it is the one asked for.
    if (!running.empty() && running != GetParam()) {
      GTEST_SKIP() << "SDL runs the " << running << " driver in this process already; run each "
                   << "case in a process of its own, as ctest does";
    }
    // The variables have to be set before the first Platform call of the case. Removing both
    // display names leaves no real screen to fall back on.
    setenv("SDL_VIDEODRIVER", GetParam(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};

TEST_P(SdlHeadlessDriverTest, WindowsTimersAndDrawingWork) {
  Platform::WindowHandle window = openGameWindow();
  ASSERT_NE(window, nullptr);
  const int screenWidth = Platform::systemMetric(Platform::SystemMetric::fullScreenWidth);
  const int screenHeight = Platform::systemMetric(Platform::SystemMetric::fullScreenHeight);
  EXPECT_GE(screenWidth, 640);
  EXPECT_GE(screenHeight, 480);

  const TestPicture picture;
  int shown = 0;
  // A fresh context is taken and released in every tick, as a game does per frame. The count of 5
  // then shows that no tick was lost or added.
  const int code = runTicks(window, 5, [&](int) {
    Platform::DeviceContextHandle context = Platform::windowDeviceContext(window);
    Platform::stretchDeviceIndependentBits(
        context, 0, 0, clientWidth, clientHeight, 0, 0, clientWidth, clientHeight,
        picture.pixels.data(), picture.info.data(), Platform::colorsFromTable, sourceCopy);
    Platform::releaseDeviceContext(window, context);
    ++shown;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(shown, 5);
  EXPECT_FALSE(Platform::isKeyDown(VirtualKey::space));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SdlHeadlessDriverTest, ::testing::Values("dummy", "offscreen"));

TEST(SdlJoystickTest, FollowsAStickThatIsPluggedInAndOut) {
  alarm(watchdogSeconds);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The dummy driver gives no window the focus: the stick is read all the
  // same, as joyGetPos reads it whatever window is in front.
  Platform::JoystickCapabilities capabilities{};
  // Kept and checked only after the test for a real joystick, which would make it true for a good
  // reason.
  const bool present = Platform::joystickCapabilities(0, capabilities);
  if (SdlTestSupport::joystickCount() > 0) {
    GTEST_SKIP() << "a real joystick is plugged in";
  }
  EXPECT_FALSE(present);
  Platform::JoystickPosition position{};
  EXPECT_FALSE(Platform::joystickPosition(0, position));

  Platform::WindowHandle window = openGameWindow();
  ASSERT_NE(window, nullptr);
  // An optional lets the case pull the stick out with reset and plug in a new one with emplace.
  std::optional<SdlTestSupport::VirtualJoystick> stick(std::in_place);
  ASSERT_TRUE(stick->pluggedIn());
  runTicks(window, 2);
  ASSERT_TRUE(Platform::joystickCapabilities(0, capabilities));
  EXPECT_EQ(capabilities.xMin, 0u);
  EXPECT_EQ(capabilities.xMax, 65535u);
  EXPECT_EQ(capabilities.yMin, 0u);
  EXPECT_EQ(capabilities.yMax, 65535u);
  // One stick is plugged in, so the second number must be refused.
  EXPECT_FALSE(Platform::joystickCapabilities(1, capabilities));

  struct StickCase {
    int x;
    int y;
    unsigned buttons;
    unsigned expectedX;
    unsigned expectedY;
  };
  // Axes move from SDL's signed range to an unsigned one by adding 32768: -32768 becomes 0, 0
  // becomes 32768 and 32767 becomes 65535. The buttons are a bit mask and come through unchanged.
  const StickCase cases[] = {
      {-32768, 32767, 0b0101, 0, 65535},
      {0, 0, 0b0100, 32768, 32768},
      {32767, -32768, 0b1010, 65535, 0},
  };
  for (const StickCase& stickCase : cases) {
    stick->set(stickCase.x, stickCase.y, stickCase.buttons);
    runTicks(window, 2);
    ASSERT_TRUE(Platform::joystickPosition(0, position));
    EXPECT_EQ(position.x, stickCase.expectedX);
    EXPECT_EQ(position.y, stickCase.expectedY);
    EXPECT_EQ(position.buttons, stickCase.buttons);
  }

  stick.reset();
  runTicks(window, 2);
  EXPECT_FALSE(Platform::joystickPosition(0, position)) << "unplugged";

  stick.emplace();
  runTicks(window, 2);
  EXPECT_TRUE(Platform::joystickPosition(0, position)) << "plugged in again";
}

// A pad with a mapping is read in the standard layout, whatever its own
// numbering: the left stick and the d-pad (a hat here) steer, the d-pad
// over the stick; A and Start are both button 1.
TEST(SdlJoystickTest, ReadsAMappedGameControllerInTheStandardLayout) {
  alarm(watchdogSeconds);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SdlTestSupport::joystickCount() > 0) {
    GTEST_SKIP() << "a real joystick is plugged in";
  }
  Platform::WindowHandle window = openGameWindow();
  ASSERT_NE(window, nullptr);
  using Pad = SdlTestSupport::VirtualGameController;
  using Button = Pad::Button;
  Pad pad;
  ASSERT_TRUE(pad.mapped());
  runTicks(window, 2);
  Platform::JoystickCapabilities capabilities{};
  ASSERT_TRUE(Platform::joystickCapabilities(0, capabilities));

  struct PadCase {
    const char* what;
    int x;
    int y;
    // A bit mask, so that two directions can be joined into a diagonal.
    unsigned directionPad;
    std::vector<Button> buttons;
    unsigned expectedX;
    unsigned expectedY;
    unsigned expectedButtons;
  };
  // A pressed direction moves its axis fully to one end. With the d-pad up and the stick down, y
  // is 0 and not 65535, while x, which neither of them moves, stays at the centre value 32768.
  const PadCase cases[] = {
      {"at rest", 0, 0, Pad::padCentred, {}, 32768, 32768, 0},
      {"stick left and up", -32768, -32768, Pad::padCentred, {}, 0, 0, 0},
      {"stick right and down", 32767, 32767, Pad::padCentred, {}, 65535, 65535, 0},
      {"d-pad right", 0, 0, Pad::padRight, {}, 65535, 32768, 0},
      {"d-pad left and down", 0, 0, Pad::padLeft | Pad::padDown, {}, 0, 65535, 0},
      {"d-pad up over the stick down", 0, 32767, Pad::padUp, {}, 32768, 0, 0},
      {"A", 0, 0, Pad::padCentred, {Button::a}, 32768, 32768, 1},
      {"Start", 0, 0, Pad::padCentred, {Button::start}, 32768, 32768, 1},
      {"B", 0, 0, Pad::padCentred, {Button::b}, 32768, 32768, 2},
  };
  for (const PadCase& padCase : cases) {
    pad.setStick(padCase.x, padCase.y);
    pad.setDirectionPad(padCase.directionPad);
    // All three buttons are set in every case, pressed or not, so nothing stays down from the case
    // before.
    for (const Button button : {Button::a, Button::b, Button::start}) {
      pad.setButton(button, std::find(padCase.buttons.begin(), padCase.buttons.end(), button) !=
                                padCase.buttons.end());
    }
    runTicks(window, 2);
    Platform::JoystickPosition position{};
    ASSERT_TRUE(Platform::joystickPosition(0, position)) << padCase.what;
    EXPECT_EQ(position.x, padCase.expectedX) << padCase.what;
    EXPECT_EQ(position.y, padCase.expectedY) << padCase.what;
    EXPECT_EQ(position.buttons, padCase.expectedButtons) << padCase.what;
  }
}

// The mappings of a gamecontrollerdb.txt in the user's configuration folder
// count: SDL's own guess for the pad would make its A button 2.
TEST(SdlJoystickTest, TakesTheMappingsOfTheUsersGameControllerFile) {
  alarm(watchdogSeconds);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SdlTestSupport::joystickCount() > 0) {
    GTEST_SKIP() << "a real joystick is plugged in";
  }
  const ScratchDirectory scratch;
  setenv("XDG_CONFIG_HOME", scratch.path.c_str(), 1);
  // Made before the file, since the mapping line written there comes from the pad itself.
  SdlTestSupport::VirtualGameController pad(false);
  std::filesystem::create_directory(scratch.path / "rukato");
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before the window is opened.
  std::ofstream(scratch.path / "rukato" / "gamecontrollerdb.txt") << "# one pad\n"
                                                                  << pad.mappingLine() << "\n";
  Platform::WindowHandle window = openGameWindow();
  ASSERT_NE(window, nullptr);
  Platform::JoystickCapabilities capabilities{};
  ASSERT_TRUE(Platform::joystickCapabilities(0, capabilities));
  pad.setButton(SdlTestSupport::VirtualGameController::Button::a, true);
  runTicks(window, 2);
  Platform::JoystickPosition position{};
  ASSERT_TRUE(Platform::joystickPosition(0, position));
  // Read through SDL's guess, the same button would set the second bit and give 2.
  EXPECT_EQ(position.buttons, 1u);
}

TEST(SdlDeviceContextTest, MemoryContextsAndDeviceBitmapsTakeStaleHandlesCalmly) {
  const TestPicture picture;
  // A null window stands for the screen, so this needs no window of its own.
  Platform::DeviceContextHandle screen = Platform::windowDeviceContext(nullptr);
  ASSERT_NE(screen, nullptr);
  Platform::DeviceContextHandle memory = Platform::createMemoryDeviceContext(screen);
  ASSERT_NE(memory, nullptr);
  Platform::BitmapHandle first = Platform::createDeviceBitmap(memory, picture.info.data());
  std::vector<std::uint8_t> topDown = picture.info;
  // -640 as a little-endian 32-bit number, 0xFFFFFD80. It replaces the height at offset 8, where a
  // negative value means that the top row is stored first.
  const std::uint8_t minus640[] = {0x80, 0xFD, 0xFF, 0xFF}; // top-down rows
  std::copy(std::begin(minus640), std::end(minus640), topDown.begin() + 8);
  Platform::BitmapHandle second = Platform::createDeviceBitmap(memory, topDown.data());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Selecting returns the bitmap that was selected before: none for a new context, then the first
  // one when the second takes its place.
  EXPECT_EQ(Platform::selectBitmap(memory, first), nullptr);
  EXPECT_EQ(Platform::selectBitmap(memory, second), first);
  EXPECT_EQ(Platform::selectBitmap(screen, first), nullptr) << "only memory contexts select";

  // Used on contexts in every state below. Where there is nothing to draw on, the call only has to
  // return.
  const auto draw = [&](Platform::DeviceContextHandle context) {
    Platform::stretchDeviceIndependentBits(
        context, 0, 0, clientWidth, clientHeight, 0, 0, clientWidth, clientHeight,
        picture.pixels.data(), picture.info.data(), Platform::colorsFromTable, sourceCopy);
  };
  draw(memory);
  draw(screen);
  Platform::deleteBitmap(second); // still selected: the context draws nowhere now
  draw(memory);
  EXPECT_EQ(Platform::selectBitmap(memory, second), nullptr) << "a deleted bitmap";
  // Deleting the bitmap twice, and the context twice further down, must do no more than deleting
  // it once.
  Platform::deleteBitmap(second);
  Platform::deleteDeviceContext(memory);
  draw(memory);
  EXPECT_EQ(Platform::selectBitmap(memory, first), nullptr);
  Platform::deleteDeviceContext(memory);
  Platform::deleteBitmap(first);
  // With neither a context nor a header there is nothing to create, and null is the answer.
  EXPECT_EQ(Platform::createDeviceBitmap(nullptr, nullptr), nullptr);
}

TEST(SdlAddressTest, OpensTheAddressWithXdgOpenAndNoShell) {
  alarm(watchdogSeconds);
  namespace fs = std::filesystem;
  const fs::path bin = fs::current_path() / "bin";
  const fs::path opened = fs::current_path() / "opened.txt";
  const fs::path injected = fs::current_path() / "injected";
  fs::create_directories(bin);
  // Leftovers of an earlier run would end the wait at once or look like a command that was
  // executed.
  fs::remove(opened);
  fs::remove(injected);
  {
    std::ofstream stub(bin / "xdg-open");
    stub << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened.string() << ".part\"\nmv \""
         << opened.string() << ".part\" \"" << opened.string() << "\"\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Put in front, so that the search for xdg-open meets the stub before an installed one.
  const std::string path = bin.string() + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);

  // Contains characters that a shell would act on: an ampersand, a semicolon and two forms of
  // command substitution, each of which would create the file injected.
  const std::string address =
      "https://ranking.example/cgi-bin/ranking.cgi?title=rukato&score=$(touch " +
      injected.string() + ");`touch " + injected.string() + "`";
  Platform::openAddress(nullptr, address.c_str());
  const Clock::time_point end = Clock::now() + 10s;
  // The opener runs as a process of its own, so its result is polled for, up to 10 s.
  while (!fs::exists(opened) && Clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(opened)) << "xdg-open was not started";
  // Equal text shows that the address arrived as one argument, neither split nor expanded.
  EXPECT_EQ(TestFiles::fileText(opened), address);
  EXPECT_FALSE(fs::exists(injected));
}

} // namespace
