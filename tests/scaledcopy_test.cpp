// The whole-factor enlargement of a picture: every source pixel becomes a
// square block of its own colour, only the rows asked for are written, and
// the target's pitch is kept.
#include "platform/frames/scaledcopy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t untouched = 0xDEADBEEF;

// A picture whose every pixel differs: row and column in its colour.
std::vector<std::uint32_t> numberedPicture(int width, int height) {
  std::vector<std::uint32_t> picture;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.push_back(static_cast<std::uint32_t>(y << 8 | x));
    }
  }
  return picture;
}

class ScaledCopyTest : public testing::TestWithParam<int> {};

TEST_P(ScaledCopyTest, MakesEachPixelASquareBlockWithinTheTargetsPitch) {
  const int scale = GetParam();
  constexpr int width = 7;
  constexpr int height = 5;
  const std::vector<std::uint32_t> picture = numberedPicture(width, height);
  const int pitch = width * scale + 3; // a margin on the right stays as it was
  std::vector<std::uint32_t> target(static_cast<std::size_t>(pitch) * height * scale, untouched);

  PlatformFrames::copyScaled(picture.data(), width, width, 0, height, scale,
                             {target.data(), pitch});

  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < pitch; ++x) {
      const std::uint32_t expected =
          x < width * scale ? picture[static_cast<std::size_t>(y / scale) * width + x / scale]
                            : untouched;
      ASSERT_EQ(target[static_cast<std::size_t>(y) * pitch + x], expected)
          << "at " << x << ", " << y << " scale " << scale;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledCopyTest, testing::Values(1, 2, 3, 4));

TEST(ScaledCopyRowsTest, WritesOnlyTheRowsAskedFor) {
  constexpr int width = 4;
  constexpr int height = 6;
  constexpr int scale = 2;
  const std::vector<std::uint32_t> picture = numberedPicture(width, height);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(width) * scale * height * scale,
                                    untouched);

  PlatformFrames::copyScaled(picture.data(), width, width, 2, 4, scale,
                             {target.data(), width * scale});

  for (int y = 0; y < height * scale; ++y) {
    const bool drawn = y / scale >= 2 && y / scale < 4;
    for (int x = 0; x < width * scale; ++x) {
      const std::uint32_t shown = target[static_cast<std::size_t>(y) * width * scale + x];
      EXPECT_EQ(shown, drawn ? picture[static_cast<std::size_t>(y / scale) * width + x / scale]
                             : untouched)
          << x << ", " << y;
    }
  }
}

} // namespace
