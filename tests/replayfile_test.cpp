// The replay file: what encode() writes, parse() gives back, reading for
// reading; long alike stretches cost a run each; and parse() refuses every
// damaged or hostile file with its reason, without reading past its input.
#include "framework/replayfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Morvane::FrameInput;
using Morvane::RandomFlavour;
using Morvane::ReplayFile;

// The joystick fields keep their defaults, so these readings stand for a machine that reports no
// stick.
FrameInput keysDown(std::uint8_t keys, bool focused = true) {
  FrameInput input;
  input.keys = keys;
  input.focused = focused;
  return input;
}

// Both known flags have to be set, as the values beside them do not count otherwise. The position
// is not held to the ranges given here: one case passes 0xFFFFFFFF.
FrameInput withJoystick(unsigned x, unsigned y, unsigned buttons) {
  FrameInput input = keysDown(0);
  input.joystickRangesKnown = true;
  input.joystickRanges = {0, 65535, 0, 65535};
  input.joystickPositionKnown = true;
  input.joystickPosition = {x, y, buttons};
  return input;
}

// The cursor unrolls the stored runs, so the result has one entry per reading and can be compared
// with the list the replay was made from.
std::vector<FrameInput> readAll(const ReplayFile& replay) {
  std::vector<FrameInput> readings;
  ReplayFile::Cursor cursor(replay);
  for (FrameInput input; cursor.next(input);) {
    readings.push_back(input);
  }
  return readings;
}

ReplayFile replayOf(const std::vector<FrameInput>& readings) {
  ReplayFile replay;
  // The header values all differ, so two fields swapped in the file would show. The seed also has
  // its top bit set and four different bytes, which catches a wrong byte order or a lost sign.
  replay.flavour = RandomFlavour::msvcrt;
  replay.seed = 0xDEADBEEF;
  replay.startBestScore = 1200;
  replay.claimedScore = 4711;
  for (const FrameInput& input : readings) {
    // A refused reading is reported but does not stop the helper, as it has a value to return.
    EXPECT_TRUE(replay.append(input));
  }
  return replay;
}

// A case's name as GoogleTest takes it: spaces made underscores.
std::string caseName(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// The expected number of runs is stated apart from the readings, so a replay that comes back right
// but is badly packed fails too.
struct RoundTripCase {
  const char* name;
  std::vector<FrameInput> readings;
  std::size_t runs;
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ParseGivesBackEveryReading) {
  const RoundTripCase& test = GetParam();
  const ReplayFile written = replayOf(test.readings);
  // Checked before encoding: the runs are formed while readings are appended, not when the file is
  // written.
  EXPECT_EQ(written.runs().size(), test.runs);
  std::string error;
  const std::optional<ReplayFile> read = ReplayFile::parse(written.encode(), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->flavour, RandomFlavour::msvcrt);
  EXPECT_EQ(read->seed, 0xDEADBEEFu);
  EXPECT_EQ(read->startBestScore, 1200u);
  EXPECT_EQ(read->claimedScore, 4711u);
  EXPECT_EQ(read->readingCount(), test.readings.size());
  EXPECT_EQ(readAll(*read), test.readings);
  // Encoding what was parsed must give the same bytes again, so a game has one form in the file.
  EXPECT_EQ(read->encode(), written.encode());
  // encodedSize() has to agree with the real encoding, since the size limit is kept with its help.
  EXPECT_EQ(written.encodedSize(), written.encode().size());
}

std::vector<FrameInput> repeated(const FrameInput& input, std::size_t count) {
  return std::vector<FrameInput>(count, input);
}

std::vector<FrameInput> joined(std::vector<std::vector<FrameInput>> parts) {
  std::vector<FrameInput> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// In the last case 200004 readings make three runs. Its final reading equals the first ones, but
// other readings lie between, and only neighbours are joined. The stick case takes the outer
// values of 32 bits, and the focus case shows that the focus alone splits a run.
INSTANTIATE_TEST_SUITE_P(
    Readings, RoundTripTest,
    testing::Values(RoundTripCase{"one", {keysDown(0, false)}, 1},
                    RoundTripCase{"every key", {keysDown(0x01), keysDown(0x80), keysDown(0xFF)}, 3},
                    RoundTripCase{"focus", {keysDown(0x04, true), keysDown(0x04, false)}, 2},
                    RoundTripCase{"stick",
                                  {withJoystick(0, 65535, 0),
                                   withJoystick(32767, 32767, 0xFFFFFFFF),
                                   withJoystick(0xFFFFFFFF, 128, 1)},
                                  3},
                    RoundTripCase{"runs",
                                  joined({repeated(keysDown(0), 200000), repeated(keysDown(4), 3),
                                          repeated(keysDown(0), 1)}),
                                  3}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return caseName(info.param.name); });

TEST(ReplayFileTest, AnHourAloneOnTheTitleCostsOneRun) {
  const ReplayFile replay = replayOf(repeated(keysDown(0), 120000));
  // A run holds its length, a byte of flags and a byte of keys. The length is stored seven bits to
  // a byte, lowest first, so 120000 becomes C0 A9 07: three bytes, and five with the other two.
  EXPECT_EQ(replay.encode().size(), ReplayFile::headerBytes + 5);
}

TEST(ReplayFileTest, WhatTheJoystickDidNotTellDoesNotSplitARun) {
  FrameInput absent = keysDown(0);
  FrameInput absentWithLeftovers = absent;
  // The values are filled in while their known flags stay unset. Such leftovers must not make two
  // readings different, or a missing joystick could break up the runs.
  absentWithLeftovers.joystickPosition = {1, 2, 3};
  absentWithLeftovers.joystickRanges = {4, 5, 6, 7};
  const ReplayFile replay = replayOf({absent, absentWithLeftovers});
  EXPECT_EQ(replay.runs().size(), 1u);
}

// Four readings in three runs, one of them with a joystick, so that cuts and changes also fall
// into numbers of several bytes.
std::vector<std::uint8_t> validFile() {
  return replayOf({keysDown(0), keysDown(0), withJoystick(300, 40000, 1), keysDown(0x10)}).encode();
}

// The header as bytes, then runs given as raw bytes.
std::vector<std::uint8_t> fileWith(std::uint32_t readings, std::vector<std::uint8_t> runs) {
  // The header has 24 bytes: the four letters, the version at 4, the generator at 5, a reserved
  // byte at 7 that must be zero, and the number of readings at 20. Written by hand, it can carry
  // counts and runs that encode() would not produce.
  std::vector<std::uint8_t> bytes = {'R', 'K', 'R', 'P', 1, 0, 0, 0, 1, 0, 0, 0,
                                     0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 300 is stored as 2C 01 00 00.
    bytes[20 + i] = static_cast<std::uint8_t>(readings >> (8 * i));
  }
  for (const std::uint8_t byte : runs) {
    bytes.push_back(byte);
  }
  return bytes;
}

std::vector<std::uint8_t> changed(std::vector<std::uint8_t> bytes, std::size_t at,
                                  std::uint8_t value) {
  // The vector came by value, so the caller's file stays whole; at() throws if the position lies
  // outside it.
  bytes.at(at) = value;
  return bytes;
}

std::vector<std::uint8_t> firstBytes(std::vector<std::uint8_t> bytes, std::size_t count) {
  // Meant for counts up to the size, as resize would fill a longer file with zeros.
  bytes.resize(count);
  return bytes;
}

// The error is the complete text and is compared exactly, so a file refused for another reason
// than the one meant fails its case.
struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* error;
};

class DamagedFileTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, IsRefusedWithItsReason) {
  std::string error;
  EXPECT_FALSE(ReplayFile::parse(GetParam().bytes, error));
  EXPECT_EQ(error, GetParam().error);
}

// Each file is built to reach one check. Cutting at 22 bytes splits the reading count. In "run too
// long" a run of 3 meets a header that says 2. In "long form" 81 00 means 1, which fits in one
// byte. In "33 bits" the fifth byte adds 0x10 shifted by 28, which is 2 to the 32nd. In "too many"
// the count is refused although the single run after it would not fill it either.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(
        DamageCase{"empty", {}, "replay: not a replay file"},
        DamageCase{"magic", changed(validFile(), 0, 'X'), "replay: not a replay file"},
        DamageCase{"version", changed(validFile(), 4, 2), "replay: unknown version"},
        DamageCase{"generator", changed(validFile(), 5, 3), "replay: unknown generator"},
        DamageCase{"reserved", changed(validFile(), 7, 1), "replay: reserved bytes set"},
        DamageCase{"header cut", firstBytes(fileWith(1, {}), 22), "replay: truncated"},
        DamageCase{"no readings", fileWith(0, {}), "replay: no readings"},
        DamageCase{"too many", fileWith(ReplayFile::maxReadings + 1, {1, 0, 0}),
                   "replay: too many frames"},
        DamageCase{"runs missing", fileWith(3, {1, 0, 0}), "replay: truncated"},
        DamageCase{"empty run", fileWith(1, {0, 0, 0}), "replay: empty run"},
        DamageCase{"run too long", fileWith(2, {3, 0, 0}),
                   "replay: more frames than its header says"},
        DamageCase{"flags", fileWith(1, {1, 8, 0}), "replay: unknown reading flags"},
        DamageCase{"long form", fileWith(1, {0x81, 0x00, 0, 0}),
                   "replay: number not in its shortest form"},
        DamageCase{"33 bits", fileWith(1, {1, 4, 0, 0x80, 0x80, 0x80, 0x80, 0x10, 0, 0}),
                   "replay: number too large"},
        DamageCase{"six bytes", fileWith(1, {0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0x01, 0, 0}),
                   "replay: number too large"},
        DamageCase{"trailing", fileWith(1, {1, 0, 0, 7}), "replay: bytes after the last frame"},
        DamageCase{"too large", std::vector<std::uint8_t>(ReplayFile::maxBytes + 1, 0),
                   "replay: too large"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return caseName(info.param.name); });

TEST(ReplayFileTest, EveryCutOfAValidFileIsRefused) {
  const std::vector<std::uint8_t> bytes = validFile();
  // A cut between two runs leaves only whole runs, and it is the header's reading count that shows
  // some are gone.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    // A new string for each length, so that a message from the cut before cannot pass for this
    // one's.
    std::string error;
    EXPECT_FALSE(ReplayFile::parse(std::span(bytes.data(), length), error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}

TEST(ReplayFileTest, StopsTakingReadingsAtItsLimit) {
  ReplayFile replay;
  const FrameInput idle = keysDown(0);
  // Equal readings share one run, so the file stays tiny and the limit met here is that on
  // readings, not that on bytes.
  for (std::uint32_t i = 0; i < ReplayFile::maxReadings; ++i) {
    ASSERT_TRUE(replay.append(idle));
  }
  // This reading differs from the others and would open a second run. Refusing it must leave the
  // count and the runs as they were.
  EXPECT_FALSE(replay.append(keysDown(1)));
  EXPECT_EQ(replay.readingCount(), ReplayFile::maxReadings);
  EXPECT_EQ(replay.runs().size(), 1u);
  std::string error;
  // A replay filled to the limit is still valid; parse() refuses from one reading more, as the
  // "too many" case shows.
  EXPECT_TRUE(ReplayFile::parse(replay.encode(), error)) << error;
}

// A joystick that never rests (an analogue stick's noise): every reading a
// run of its own, until the file would outgrow what parse() reads.
TEST(ReplayFileTest, StopsTakingReadingsBeforeItsFileOutgrowsTheLimit) {
  ReplayFile replay;
  unsigned x = 0;
  // The x axis runs from 40000 to 59999 and starts again, so neighbouring readings always differ
  // and each costs a new run. The loop ends with the first refusal, and x then holds the number of
  // readings taken.
  while (replay.append(withJoystick(40000 + x % 20000, 1 << 20, x & 0xF))) {
    ++x;
    // Checked after each accepted reading, as a file over the limit could not be read back.
    ASSERT_LE(replay.encodedSize(), ReplayFile::maxBytes);
  }
  const std::vector<std::uint8_t> bytes = replay.encode();
  EXPECT_EQ(bytes.size(), replay.encodedSize());
  // The lower bound keeps append() from stopping too early: fewer than 32 bytes may be left
  // unused.
  EXPECT_GT(bytes.size(), ReplayFile::maxBytes - 32);
  std::string error;
  const std::optional<ReplayFile> read = ReplayFile::parse(bytes, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->readingCount(), x);
  EXPECT_EQ(read->encodedSize(), bytes.size());
}

} // namespace
