// The parts of the emulated Windows calls that stand on their own: the
// frame timer's deadlines, and the window icon read from its .ico bytes.
#include "platform/emulated/icondecoder.h"
#include "platform/emulated/tickschedule.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TickScheduleTest, DeadlinesAdvanceByWholeIntervalsFromTheStart) {
  // Time points are passed in, so the case runs without waiting and does not depend on a real
  // clock.
  const Clock::time_point start{};
  Emulated::TickSchedule schedule(start, 30ms);
  EXPECT_FALSE(schedule.takeTick(start + 29ms));
  EXPECT_TRUE(schedule.takeTick(start + 30ms));
  EXPECT_FALSE(schedule.takeTick(start + 30ms)) << "one tick per deadline";
  // Each tick taken 25 ms late: the grid holds, nothing drifts.
  for (int tick = 2; tick <= 100; ++tick) {
    // Deadline n is at 30 * n ms and is taken 25 ms late, still before the next one. Counting from
    // the time of taking would put the following deadline at 30 * n + 55 and the loop would fail
    // on the next pass.
    EXPECT_TRUE(schedule.takeTick(start + 30ms * tick + 25ms));
  }
  EXPECT_EQ(schedule.nextDeadline(), start + 30ms * 101);
}

TEST(TickScheduleTest, AStallOwesOneTickAndStartsAfresh) {
  const Clock::time_point start{};
  Emulated::TickSchedule schedule(start, 30ms);
  // At 230 ms the deadlines from 30 to 210 ms have all passed. Only one tick is handed out for
  // them, and the next deadline is 260 ms, counted from the late moment and not from the old grid,
  // which would give 240.
  const Clock::time_point late = start + 30ms + 200ms;
  EXPECT_TRUE(schedule.takeTick(late));
  EXPECT_FALSE(schedule.takeTick(late));
  EXPECT_FALSE(schedule.takeTick(late + 29ms));
  EXPECT_EQ(schedule.nextDeadline(), late + 30ms);
}

TEST(TickScheduleTest, IntervalsBelowTheMinimumAreRaised) {
  const Clock::time_point start{};
  // The minimum is 10 ms: 0 is raised to it, while 11 stays as it is.
  EXPECT_EQ(Emulated::TickSchedule(start, 0ms).nextDeadline(), start + 10ms);
  EXPECT_EQ(Emulated::TickSchedule(start, 11ms).nextDeadline(), start + 11ms);
}

// A .ico file of one image in BMP format: directory, information header
// with doubled height, colour table, colour rows and AND mask, bottom-up.
std::vector<std::uint8_t> makeIcon(int width, int height, int bitCount,
                                   const std::vector<std::uint32_t>& palette,
                                   const std::vector<std::uint8_t>& colorRows,
                                   const std::vector<std::uint8_t>& maskRows) {
  std::vector<std::uint8_t> bytes;
  // Keeps the low 16 bits and writes the lower byte first; put32 builds on it, low half first.
  const auto put16 = [&](unsigned value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  const auto put32 = [&](std::uint32_t value) {
    put16(value & 0xFFFF);
    put16(value >> 16);
  };
  const std::size_t imageSize =
      Platform::bitmapInfoHeaderSize + 4 * palette.size() + colorRows.size() + maskRows.size();
  // The directory header: a reserved 0, type 1 for an icon, and one image.
  put16(0);
  put16(1);
  put16(1);
  // Width and height take one byte each in the directory, so sizes have to stay below 256 here.
  bytes.push_back(static_cast<std::uint8_t>(width));
  bytes.push_back(static_cast<std::uint8_t>(height));
  bytes.push_back(0);
  bytes.push_back(0);
  put16(1);
  put16(static_cast<unsigned>(bitCount));
  put32(static_cast<std::uint32_t>(imageSize));
  // The image follows the 6-byte directory header and its single 16-byte entry.
  put32(22);
  put32(Platform::bitmapInfoHeaderSize);
  put32(static_cast<std::uint32_t>(width));
  // The height counts the colour rows and the mask rows together, so a decoder has to halve it.
  put32(static_cast<std::uint32_t>(2 * height));
  put16(1);
  put16(static_cast<unsigned>(bitCount));
  // Six zero fields, compression among them, complete the header: 16 + 6 * 4 = 40 bytes.
  for (int field = 0; field < 6; ++field) {
    put32(0);
  }
  for (const std::uint32_t color : palette) {
    put32(color);
  }
  bytes.insert(bytes.end(), colorRows.begin(), colorRows.end());
  bytes.insert(bytes.end(), maskRows.begin(), maskRows.end());
  return bytes;
}

// 4 x 2 pixels, 8 bits: top row indices 1 2 3 4, bottom row 5 6 7 8; the
// mask makes the top-left and the bottom row's fourth pixel transparent.
std::vector<std::uint8_t> eightBitIcon() {
  std::vector<std::uint32_t> palette(256);
  for (std::uint32_t index = 0; index < 256; ++index) {
    // Different factors per channel make swapped channels show up: entry 1 is red 30, green 20,
    // blue 10.
    palette[index] = (index * 30 & 0xFF) << 16 | (index * 20 & 0xFF) << 8 | (index * 10 & 0xFF);
  }
  // The bottom row comes first, in colours and mask alike. Mask rows are padded to 4 bytes and
  // read from the top bit: 0x10 is the fourth pixel of the bottom row, 0x80 the first of the top
  // row.
  return makeIcon(4, 2, 8, palette, {5, 6, 7, 8, 1, 2, 3, 4}, {0x10, 0, 0, 0, 0x80, 0, 0, 0});
}

TEST(IconDecoderTest, ReadsAnEightBitImageTopRowFirstWithItsMask) {
  const Emulated::IconImage icon = Emulated::decodeIcon(eightBitIcon());
  ASSERT_EQ(icon.width, 4);
  ASSERT_EQ(icon.height, 2);
  const auto color = [](std::uint32_t index) {
    return (index * 30 & 0xFF) << 16 | (index * 20 & 0xFF) << 8 | (index * 10 & 0xFF);
  };
  // A masked pixel keeps its colour and gets alpha 0; the others get alpha 0xFF.
  const std::vector<std::uint32_t> expected = {color(1),
                                               0xFF000000 | color(2),
                                               0xFF000000 | color(3),
                                               0xFF000000 | color(4),
                                               0xFF000000 | color(5),
                                               0xFF000000 | color(6),
                                               0xFF000000 | color(7),
                                               color(8)};
  EXPECT_EQ(icon.pixels, expected);
}

TEST(IconDecoderTest, ReadsOneBitRowsFromTheMostSignificantBit) {
  const Emulated::IconImage icon = Emulated::decodeIcon(
      makeIcon(8, 1, 1, {0x000000, 0xFFFFFF}, {0b10110000, 0, 0, 0}, {0b00000001, 0, 0, 0}));
  ASSERT_EQ(icon.width, 8);
  const std::uint32_t white = 0xFFFFFFFF;
  const std::uint32_t black = 0xFF000000;
  // The bits 10110000 give white, black, white, white and four blacks. The mask's last bit makes
  // the eighth pixel transparent, and black with alpha 0 is plain 0.
  EXPECT_EQ(icon.pixels,
            (std::vector<std::uint32_t>{white, black, white, white, black, black, black, 0}));
}

TEST(IconDecoderTest, UsesTheAlphaOfAThirtyTwoBitImage) {
  const Emulated::IconImage icon = Emulated::decodeIcon(
      makeIcon(2, 1, 32, {}, {0x30, 0x20, 0x10, 0x80, 0x01, 0x02, 0x03, 0x00}, {0, 0, 0, 0}));
  // The bytes are stored blue, green, red, alpha, so 30 20 10 80 becomes 0x80102030. The mask is
  // all zero, yet the second pixel stays transparent because its own alpha is 0.
  EXPECT_EQ(icon.pixels, (std::vector<std::uint32_t>{0x80102030, 0x00030201}));
}

TEST(IconDecoderTest, RejectsDamagedOrForeignBytes) {
  const std::vector<std::uint8_t> good = eightBitIcon();
  // The undamaged icon must decode, so that each rejection below is due to the bytes changed.
  ASSERT_FALSE(Emulated::decodeIcon(good).empty());
  struct Damage {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
  };
  constexpr std::size_t image = 22; // where the one image starts
  // Each entry overwrites just its own bytes. At 18 lies the image's offset: changing 22 to 255
  // makes the 1080-byte image end at 1335, past the 1102 bytes there are.
  const Damage damages[] = {
      {"a cursor, not an icon", 2, {2}},
      {"no images", 4, {0}},
      {"image beyond the end", 18, {0xFF}},
      {"an OS/2 core header", image, {12}},
      {"a PNG image", image, {0x89, 'P', 'N', 'G'}},
      {"no width", image + 4, {0}},
      {"16 bits per pixel", image + 14, {16}},
      {"compressed", image + 16, {1}},
  };
  for (const Damage& damage : damages) {
    std::vector<std::uint8_t> bytes = good;
    std::copy(damage.bytes.begin(), damage.bytes.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(damage.at));
    EXPECT_TRUE(Emulated::decodeIcon(bytes).empty()) << damage.what;
  }
  // Drops the last byte, which is only mask padding, and still expects a rejection: rows have to
  // be complete.
  EXPECT_TRUE(Emulated::decodeIcon(std::span(good).first(good.size() - 1)).empty())
      << "mask cut short";
  EXPECT_TRUE(Emulated::decodeIcon({}).empty());
}

} // namespace
