// The scale of the picture: the window's, chosen from the screen's usable
// area and the window's frame, and the full screen's, centred.
#include "platform/frames/framescale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PlatformFrames::Size;

constexpr Size picture{480, 640};
// What the window's frame adds at any scale, so scale n needs 480n + 2 columns and 640n + 25 rows.
constexpr Size frame{2, 25};
constexpr int largest = 8;

// GoogleTest finds PrintTo through the argument's type and prints the case's name instead of its
// raw bytes.
struct WindowCase {
  const char* name;
  Size usable;
  int scale;
  friend void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }
};

class WindowScaleTest : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowScaleTest, IsTheLargestAtWhichTheWindowFits) {
  EXPECT_EQ(PlatformFrames::windowScale(picture, frame, GetParam().usable, largest),
            GetParam().scale);
}

// The smaller of both directions decides. EightK has columns for 15 times, but (4280 - 25) / 640
// is 6.6, so 6. TwiceButTooNarrow misses the 962 columns it needs by one. An unknown area and one
// too small both give 1, never 0; BeyondTheLargest has room for 31 and is held at 8.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowScaleTest,
    testing::Values(WindowCase{"Unknown", {0, 0}, 1}, WindowCase{"SmallerThanOnce", {400, 500}, 1},
                    WindowCase{"FullHd", {1920, 1040}, 1},
                    // 1280 + 25 rows: one row short, then just enough.
                    WindowCase{"OneRowShortOfTwice", {1920, 1304}, 1},
                    WindowCase{"ExactlyTwice", {1920, 1305}, 2},
                    WindowCase{"TwiceButTooNarrow", {961, 1400}, 1},
                    WindowCase{"QuadHd", {2560, 1400}, 2}, WindowCase{"FourK", {3840, 2100}, 3},
                    WindowCase{"EightK", {7680, 4280}, 6},
                    WindowCase{"BeyondTheLargest", {20000, 20000}, largest}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

struct RequestCase {
  const char* name;
  // 0 stands for no request: the largest scale that fits is then expected, and no message.
  int requested;
  Size usable;
  int scale;
  bool saysItDoesNotFit;
  friend void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }
};

class RequestedScaleTest : public testing::TestWithParam<RequestCase> {};

// A scale asked for is taken where it fits; one too large gives way to the
// largest that fits, with a line that names both.
TEST_P(RequestedScaleTest, IsTakenWhereItFitsAndOtherwiseSaidNotTo) {
  const RequestCase& request = GetParam();
  const PlatformFrames::ChosenScale chosen =
      PlatformFrames::chooseWindowScale(request.requested, picture, frame, request.usable);
  EXPECT_EQ(chosen.scale, request.scale);
  if (request.saysItDoesNotFit) {
    // Only these two pieces of the message are looked for, so the words around them may change
    // without breaking the test.
    EXPECT_NE(
        chosen.doesNotFit.find("--scale " + std::to_string(request.requested) + " does not fit"),
        std::string::npos)
        << chosen.doesNotFit;
    EXPECT_NE(chosen.doesNotFit.find("scale " + std::to_string(request.scale)), std::string::npos)
        << chosen.doesNotFit;
  } else {
    EXPECT_EQ(chosen.doesNotFit, "");
  }
}

// ThriceOnFullHd needs 3 x 640 + 25 = 1945 rows and has 1040; twice needs 1305, so it falls to 1.
// OnceOnATinyScreen gets what it asked for, hence no message although the window is larger than
// the screen.
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestedScaleTest,
    testing::Values(RequestCase{"NoneAskedFor", 0, {2560, 1400}, 2, false},
                    RequestCase{"SmallerThanFits", 1, {3840, 2100}, 1, false},
                    RequestCase{"ExactlyFits", 2, {1920, 1305}, 2, false},
                    RequestCase{"OneRowTooMany", 2, {1920, 1304}, 1, true},
                    RequestCase{"ThriceOnFullHd", 3, {1920, 1040}, 1, true},
                    RequestCase{"LargestOnFourK", largest, {3840, 2100}, 3, true},
                    // Once is all there is, even where it does not fit.
                    RequestCase{"OnceOnATinyScreen", 1, {400, 500}, 1, false}),
    [](const testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

struct FullScreenCase {
  const char* name;
  Size screen;
  // Initialised in the order scale, x, y, width, height.
  PlatformFrames::ScaledPicture placed;
  friend void PrintTo(const FullScreenCase& c, std::ostream* out) { *out << c.name; }
};

class FullScreenTest : public testing::TestWithParam<FullScreenCase> {};

TEST_P(FullScreenTest, ShowsThePictureWholeAndCentred) {
  const PlatformFrames::ScaledPicture placed =
      PlatformFrames::fullScreenPicture(picture, GetParam().screen);
  const PlatformFrames::ScaledPicture& expected = GetParam().placed;
  EXPECT_EQ(placed.scale, expected.scale);
  EXPECT_EQ(placed.x, expected.x);
  EXPECT_EQ(placed.y, expected.y);
  EXPECT_EQ(placed.width, expected.width);
  EXPECT_EQ(placed.height, expected.height);
}

// No frame counts here, so 1280 rows are enough for twice. The offset is half of what is left
// over: FourK at 3 gives (3840 - 1440) / 2 = 1200 and (2160 - 1920) / 2 = 120. For a screen
// smaller than the picture it turns negative, (400 - 480) / 2 = -40, which cuts both sides
// equally.
INSTANTIATE_TEST_SUITE_P(
    Screens, FullScreenTest,
    testing::Values(FullScreenCase{"FullHd", {1920, 1080}, {1, 720, 220, 480, 640}},
                    FullScreenCase{"ExactlyTwice", {960, 1280}, {2, 0, 0, 960, 1280}},
                    FullScreenCase{"QuadHd", {2560, 1440}, {2, 800, 80, 960, 1280}},
                    FullScreenCase{"FourK", {3840, 2160}, {3, 1200, 120, 1440, 1920}},
                    FullScreenCase{"Portrait", {1080, 1920}, {2, 60, 320, 960, 1280}},
                    FullScreenCase{"SmallerThanThePicture", {400, 600}, {1, -40, -20, 480, 640}}),
    [](const testing::TestParamInfo<FullScreenCase>& info) {
      // The name becomes part of the test's name, so it must be unique in its suite and hold only
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

} // namespace
