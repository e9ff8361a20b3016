// The Win32 backend showing the game's frames on a real window (under Wine
// on an X screen of its own, 1600 x 1400): a frame that changes only in a
// few rows reaches the system as those rows alone, so what the window shows
// is read back from it (BitBlt into a DIB section) and compared, pixel for
// pixel, with the whole last frame converted through its colour table, at
// the window's scale. The system may paint over the window when it is
// covered or minimised (Wine keeps a covered window's picture, and paints a
// restored one anew): the picture must be whole again afterwards, even if
// the game shows no frame after that. The game hands over only the rows it
// wrote; the rows it leaves out must keep what they showed.
#include "game/screen.h"
#include "platform/platform.h"
#include "platform/win32/inspection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int pictureWidth = Screen::width;
constexpr int pictureHeight = Screen::height;
constexpr int tableEntries = 256;

// A frame like the game's back buffer: a bottom-up 8-bit DIB.
struct Frame {
  std::vector<std::uint8_t> info =
      std::vector<std::uint8_t>(Platform::bitmapInfoHeaderSize + 4 * tableEntries, 0);
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(pictureWidth * pictureHeight, 0);

  Frame() {
    const auto put32 = [this](std::size_t offset, std::uint32_t value) {
      for (int byte = 0; byte < 4; ++byte) {
        info[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
      }
    };
    put32(0, Platform::bitmapInfoHeaderSize);
    put32(4, pictureWidth);
    put32(8, pictureHeight); // bottom-up
    info[12] = 1;            // planes
    info[14] = 8;            // bits per pixel
    for (int index = 0; index < tableEntries; ++index) {
      setColour(index, static_cast<std::uint32_t>(index * 0x010203 + 0x203040) & 0xFFFFFF);
    }
  }

  void setColour(int index, std::uint32_t rgb) {
    std::uint8_t* entry = info.data() + Platform::bitmapInfoHeaderSize + 4 * index;
    entry[0] = static_cast<std::uint8_t>(rgb);
    entry[1] = static_cast<std::uint8_t>(rgb >> 8);
    entry[2] = static_cast<std::uint8_t>(rgb >> 16);
  }

  // y counts from the top; the rows are stored bottom-up.
  std::uint8_t& at(int x, int y) { return pixels[(pictureHeight - 1 - y) * pictureWidth + x]; }

  // Rows [top, bottom) drawn anew with a pattern that `seed` shifts.
  void drawRows(int top, int bottom, int seed) { drawBand(top, bottom, 0, pictureWidth, seed); }

  void drawBand(int top, int bottom, int left, int right, int seed) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        at(x, y) = static_cast<std::uint8_t>((x / 3 + y * 7 + seed * 13) % tableEntries);
      }
    }
  }

  // The picture as the window must show it, `scale` times its size, top row
  // first, 0x00RRGGBB.
  std::vector<std::uint32_t> converted(int scale) {
    std::vector<std::uint32_t> shown;
    for (int y = 0; y < pictureHeight * scale; ++y) {
      for (int x = 0; x < pictureWidth * scale; ++x) {
        const std::uint8_t* entry =
            info.data() + Platform::bitmapInfoHeaderSize + 4 * at(x / scale, y / scale);
        shown.push_back(static_cast<std::uint32_t>(entry[2]) << 16 | entry[1] << 8 | entry[0]);
      }
    }
    return shown;
  }
};

using Win32Inspection::handMessages;

void ignoreMessages(Platform::WindowHandle, Platform::WindowMessage, std::uintptr_t) {}

// A window opened as the game opens its own, shown at `scale`.
class ShownWindow {
public:
  explicit ShownWindow(int scale) {
    Win32Inspection::setWindowScale(scale);
    Platform::registerWindowClass({className, ignoreMessages, nullptr, nullptr});
    const int outerWidth =
        pictureWidth + 2 * Platform::systemMetric(Platform::SystemMetric::borderWidth);
    const int outerHeight = pictureHeight +
                            2 * Platform::systemMetric(Platform::SystemMetric::borderHeight) +
                            Platform::systemMetric(Platform::SystemMetric::captionHeight);
    handle =
        Platform::createWindow(nullptr, className, "shown frames", 0, 0, outerWidth, outerHeight);
    Platform::showWindow(handle, Platform::showNormal);
    Platform::setWindowResizable(handle, false);
    handMessages(300);
  }
  ~ShownWindow() {
    Win32Inspection::destroyWindow(handle);
    handMessages(100);
  }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;

  Platform::WindowHandle window() const { return handle; }

  // A frame as the game shows it: the whole back buffer on the window's
  // context, then the messages of one tick.
  void show(const Frame& frame) { showBand(frame, 0, pictureHeight, 0, pictureWidth); }

  // A frame of which only rows [top, bottom) and columns [left, right) were
  // written, as the game shows it: that band alone on the window's context.
  void showBand(const Frame& frame, int top, int bottom, int left, int right) {
    const Platform::DeviceContextHandle context = Platform::windowDeviceContext(handle);
    Platform::stretchDeviceIndependentBits(
        context, left, top, right - left, bottom - top, left, pictureHeight - bottom, right - left,
        bottom - top, frame.pixels.data(), frame.info.data(), 0, Platform::ropSourceCopy);
    Platform::releaseDeviceContext(handle, context);
    handMessages(30);
  }

private:
  static constexpr const char* className = "Rukato shown frames";
  Platform::WindowHandle handle = nullptr;
};

// Another window over the middle of the game's while a frame changes rows
// under it, then gone.
void coverAndUncover(ShownWindow& window, Frame& frame) {
  {
    const Win32Inspection::Cover cover(window.window());
    handMessages(200);
    frame.drawRows(300, 340, 9);
    window.show(frame);
  }
  handMessages(300);
}

// Minimised while a frame changes rows, then restored.
void minimiseAndRestore(ShownWindow& window, Frame& frame) {
  Win32Inspection::minimise(window.window());
  handMessages(300);
  frame.drawRows(100, 120, 5);
  window.show(frame);
  Win32Inspection::restore(window.window());
  handMessages(300);
}

struct FrameSequence {
  const char* name;
  // Shows frames after the first one, which is already shown; leaves the
  // last in `frame`.
  void (*showMore)(ShownWindow& window, Frame& frame);
};

const FrameSequence sequences[] = {
    {"still (the title)",
     [](ShownWindow& window, Frame& frame) {
       for (int tick = 0; tick < 3; ++tick) {
         window.show(frame);
       }
     }},
    {"a band and a few pixels changing (play)",
     [](ShownWindow& window, Frame& frame) {
       for (int tick = 1; tick <= 6; ++tick) {
         frame.drawRows(400, 464, tick); // off the middle, unlike its mirror image
         frame.at(tick * 11, 10) = static_cast<std::uint8_t>(tick);
         frame.at(pictureWidth - 1, pictureHeight - 1) = static_cast<std::uint8_t>(tick + 1);
         window.show(frame);
       }
     }},
    {"every row and the colours (a phase switch)",
     [](ShownWindow& window, Frame& frame) {
       frame.drawRows(0, pictureHeight, 77);
       frame.setColour(3, 0xFF00FF);
       window.show(frame);
       frame.setColour(3, 0x00FF00); // the colours alone
       window.show(frame);
     }},
    {"covered and uncovered",
     [](ShownWindow& window, Frame& frame) {
       coverAndUncover(window, frame);
       window.show(frame);
     }},
    {"minimised and restored",
     [](ShownWindow& window, Frame& frame) {
       minimiseAndRestore(window, frame);
       window.show(frame);
     }},
    {"minimised and restored, no frame after it",
     [](ShownWindow& window, Frame& frame) { minimiseAndRestore(window, frame); }},
    {"only the bands written handed over (play, as the game shows it)",
     [](ShownWindow& window, Frame& frame) {
       for (int tick = 1; tick <= 6; ++tick) {
         frame.drawBand(200 + tick * 8, 240 + tick * 8, 100 + tick * 10, 140 + tick * 10, tick);
         window.showBand(frame, 200 + tick * 8 - 8, 240 + tick * 8, 100 + tick * 10 - 10,
                         140 + tick * 10);
       }
       frame.drawRows(20, 30, 7);
       window.showBand(frame, 20, 30, 0, pictureWidth);
     }},
    {"only the bands written handed over, then minimised and restored",
     [](ShownWindow& window, Frame& frame) {
       frame.drawBand(500, 520, 0, 40, 3);
       window.showBand(frame, 500, 520, 0, 40);
       Win32Inspection::minimise(window.window());
       handMessages(300);
       frame.drawBand(10, 30, pictureWidth - 40, pictureWidth, 4);
       window.showBand(frame, 10, 30, pictureWidth - 40, pictureWidth);
       Win32Inspection::restore(window.window());
       handMessages(300);
     }},
};

struct ShownCase {
  int scale;
  FrameSequence sequence;
};

std::vector<ShownCase> everyCase() {
  std::vector<ShownCase> cases;
  for (int scale : {1, 2}) {
    for (const FrameSequence& sequence : sequences) {
      cases.push_back({scale, sequence});
    }
  }
  return cases;
}

void PrintTo(const ShownCase& shownCase, std::ostream* out) {
  *out << shownCase.sequence.name << " at scale " << shownCase.scale;
}

class ShownFrames : public testing::TestWithParam<ShownCase> {};

INSTANTIATE_TEST_SUITE_P(Sequences, ShownFrames, testing::ValuesIn(everyCase()),
                         [](const testing::TestParamInfo<ShownCase>& info) {
                           std::string name = "scale" + std::to_string(info.param.scale) + "_";
                           for (const char* letter = info.param.sequence.name; *letter != '\0';
                                ++letter) {
                             const bool alphanumeric = (*letter >= 'a' && *letter <= 'z') ||
                                                       (*letter >= '0' && *letter <= '9');
                             name += alphanumeric ? *letter : '_';
                           }
                           return name;
                         });

TEST_P(ShownFrames, TheWindowShowsTheLastFrameWhole) {
  const ShownCase& shownCase = GetParam();
  ShownWindow window(shownCase.scale);
  Frame frame;
  frame.drawRows(0, pictureHeight, 0);
  window.show(frame);
  shownCase.sequence.showMore(window, frame);
  const Win32Inspection::ClientPicture shown = Win32Inspection::clientPicture(window.window());
  ASSERT_EQ(shown.width, pictureWidth * shownCase.scale);
  ASSERT_EQ(shown.height, pictureHeight * shownCase.scale);
  const std::vector<std::uint32_t> wanted = frame.converted(shownCase.scale);
  int differing = 0;
  int firstDifferingRow = -1;
  for (std::size_t pixel = 0; pixel < wanted.size(); ++pixel) {
    if (shown.pixels[pixel] != wanted[pixel]) {
      ++differing;
      if (firstDifferingRow < 0) {
        firstDifferingRow = static_cast<int>(pixel / (pictureWidth * shownCase.scale));
      }
    }
  }
  EXPECT_EQ(differing, 0) << "the first differing row of the window is " << firstDifferingRow;
}

} // namespace
