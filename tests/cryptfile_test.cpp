/*
 * Checks how CryptFile lays data out in a file, reads it back within a given room and replaces the
 * file without leaving a broken one. The format puts a zero byte first and, between groups of four
 * data bytes, a check byte: the signed sum of the group before it, modulo 97. A result is the size
 * of the file with its check bytes, or 0 for a failure, and a failed read may already have stored
 * the groups that passed. The cases share a fixture that gives them a directory and a CryptFile;
 * fixtures derived from it add tables of layouts, of files to update and of steps that fail during
 * a save.
 */
#include "framework/cryptfile.h"

#include "filefaults.h"
#include "platform/headless/headless.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <signal.h>
#include <span>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Morvane::CryptFile;
using TestFiles::Bytes;
using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

constexpr char fileName[] = "rukato.dat";
// What every save holds its lock on, left beside the file for the next one.
constexpr char lockName[] = ".rukato.dat.lock";
// Differs from zero, so that a zero byte stored by read can be told from a byte that read left
// alone.
constexpr std::uint8_t untouched = 0xAA;

class CryptFileTest : public ::testing::Test {
protected:
  // Each case works in an empty directory of its own, so that what one case
  // leaves behind never meets another.
  void SetUp() override {
    Headless::reset();
    // With a key other than zero, the plain bytes that the cases expect in the file also show that
    // write does not mix the key in.
    file.key = 0x5A;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // The names of parameterized tests contain slashes, which would mean nested directories, and
    // create_directory makes a single level.
    std::replace(name.begin(), name.end(), '/', '_');
    // Has to be noted before the working directory changes below, as TearDown returns to it.
    home = std::filesystem::current_path();
    // An earlier run may have left the directory with files in it.
    std::filesystem::remove_all(name);
    std::filesystem::create_directory(name);
    std::filesystem::current_path(name);
  }
  void TearDown() override { std::filesystem::current_path(home); }

  // Reads into a heap block of exactly `room` bytes (so that the sanitizers
  // catch any store beyond it), first filled with `untouched`.
  std::int32_t readInto(std::size_t room, Bytes& stored) {
    auto block = std::make_unique<std::uint8_t[]>(room);
    // make_unique has set the block to zeros, which would hide a stored zero byte, hence the
    // filling.
    std::fill_n(block.get(), room, untouched);
    const std::int32_t result = file.read(fileName, block.get(), room);
    stored.assign(block.get(), block.get() + room);
    return result;
  }

  CryptFile file;
  std::filesystem::path home;
};

// Bytes with the given value in front of `untouched` up to `room`.
Bytes storedAs(Bytes data, std::size_t room) {
  // Adds just the bytes that are missing: {0} with a room of 4 becomes 0, 0xAA, 0xAA, 0xAA.
  data.resize(room, untouched);
  return data;
}

TEST_F(CryptFileTest, ThirtyTwoBitValueMakesAFiveByteFile) {
  const std::uint32_t value = 0x12345678;
  std::uint32_t copy = value;
  ASSERT_EQ(file.write(fileName, &copy, 4), 5);
  // The data is the value's memory, low byte first on a little-endian machine, behind the leading
  // zero byte.
  EXPECT_EQ(fileBytes(fileName), (Bytes{0x00, 0x78, 0x56, 0x34, 0x12}));

  std::uint32_t readBack = 0;
  EXPECT_EQ(file.read(fileName, &readBack, sizeof readBack), 5);
  EXPECT_EQ(readBack, value) << "exactly filled: no room for, and no store of, the zero byte";

  Bytes stored;
  // With one byte of room to spare, read adds a zero byte after the data. The result stays 5
  // because it counts the bytes of the file and not those stored.
  EXPECT_EQ(readInto(5, stored), 5);
  EXPECT_EQ(stored, (Bytes{0x78, 0x56, 0x34, 0x12, 0x00}));
}

struct Layout {
  const char* name;
  Bytes data;
  Bytes file;
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

// TestWithParam would bring in a second testing::Test beside the one from CryptFileTest, so the
// parameter comes through WithParamInterface alone.
class CryptFileLayoutTest : public CryptFileTest, public ::testing::WithParamInterface<Layout> {};

// Check bytes worked out by hand with the modulus 97: 1+2+3+4 = 10;
// 100+50+20+30 = 200, 200 % 97 = 6; -1-2+7+9 = 13; four times -128 is -512,
// whose truncating remainder -27 is stored as 0xE5.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CryptFileLayoutTest,
    ::testing::Values(
        Layout{"one", {7}, {0, 7}}, Layout{"five", {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 10, 5}},
        Layout{"eight",
               {100, 50, 20, 30, 0xFF, 0xFE, 7, 9},
               {0, 100, 50, 20, 30, 6, 0xFF, 0xFE, 7, 9}},
        Layout{"nine",
               {100, 50, 20, 30, 0xFF, 0xFE, 7, 9, 42},
               {0, 100, 50, 20, 30, 6, 0xFF, 0xFE, 7, 9, 13, 42}},
        Layout{"negativeSum", {0x80, 0x80, 0x80, 0x80, 1}, {0, 0x80, 0x80, 0x80, 0x80, 0xE5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(CryptFileLayoutTest, WritesTheGroupsAndReadsThemBack) {
  const Layout& layout = GetParam();
  const auto length = static_cast<std::int32_t>(layout.data.size());
  ASSERT_EQ(file.write(fileName, layout.data.data(), length),
            static_cast<std::int32_t>(layout.file.size()));
  EXPECT_EQ(fileBytes(fileName), layout.file);

  Bytes stored;
  // One byte more than the data needs, so that the zero byte after it is checked as well.
  EXPECT_EQ(readInto(layout.data.size() + 1, stored),
            static_cast<std::int32_t>(layout.file.size()));
  Bytes expected = layout.data;
  expected.push_back(0);
  EXPECT_EQ(stored, expected);
}

TEST_F(CryptFileTest, FirstByteNotZeroFailsAndStoresNothing) {
  writeFileBytes(fileName, {1, 0x78, 0x56, 0x34, 0x12});
  Bytes stored;
  // Four data bytes would fit the room, but the first check fails before one of them is stored.
  EXPECT_EQ(readInto(4, stored), 0);
  EXPECT_EQ(stored, storedAs({}, 4));
}

TEST_F(CryptFileTest, ChangedDataIsCaughtByTheNextCheckByteOnly) {
  const Bytes good = {0, 100, 50, 20, 30, 6, 0xFF, 0xFE, 7, 9, 13, 42};
  struct Case {
    std::size_t position;
    std::uint8_t value;
    std::int32_t result;
    std::size_t storedBeforeFailure;
  };
  // The first group, 100+50+20+30 = 200, leaves 6. With 51 for 50 it is 201 and leaves 7, so the
  // check fails; with 117 for 20 it is 297, which leaves 6 again. The second group goes from 13 to
  // 14 when its 7 becomes 8.
  const Case cases[] = {
      {2, 51, 0, 4},   // group 0 altered: its check byte at 5 fails
      {8, 8, 0, 8},    // group 1 altered: the check byte at 10 fails
      {3, 117, 12, 9}, // 20 + 97 keeps the remainder: not noticed
      {11, 43, 12, 9}, // the last group has no check byte
  };
  for (const Case& c : cases) {
    Bytes altered = good;
    altered[c.position] = c.value;
    writeFileBytes(fileName, altered);
    Bytes stored;
    SCOPED_TRACE("byte " + std::to_string(c.position) + " set to " + std::to_string(c.value));
    EXPECT_EQ(readInto(9, stored), c.result);
    Bytes expected;
    for (std::size_t position = 1; position < altered.size(); ++position) {
      // Check bytes stand at the positions divisible by 5, here 0, 5 and 10, so the 12 bytes of
      // the file give 9 bytes of data.
      if (position % 5 != 0) {
        expected.push_back(altered[position]);
      }
    }
    // Keeps what read had stored when it stopped: one group, two groups or, where the change goes
    // unnoticed, the whole data.
    expected.resize(c.storedBeforeFailure);
    EXPECT_EQ(stored, storedAs(expected, 9));
  }
}

// A sum does not depend on the order of its parts: 50+100+20+30 is still 200 and leaves the 6 in
// the file.
TEST_F(CryptFileTest, SwappedPairIsNotNoticed) {
  writeFileBytes(fileName, {0, 50, 100, 20, 30, 6, 1});
  Bytes stored;
  EXPECT_EQ(readInto(5, stored), 7);
  EXPECT_EQ(stored, (Bytes{50, 100, 20, 30, 1}));
}

TEST_F(CryptFileTest, EmptyData) {
  // The file has contents beforehand, so that the size of 0 below proves that writing no data
  // empties it.
  writeFileBytes(fileName, {9, 9, 9});
  EXPECT_EQ(file.write(fileName, nullptr, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(fileName));
  EXPECT_EQ(std::filesystem::file_size(fileName), 0u);

  Bytes stored;
  EXPECT_EQ(readInto(4, stored), 0) << "an empty file reads as 0, like a failure";
  EXPECT_EQ(stored, storedAs({0}, 4)) << "only the zero byte";
}

TEST_F(CryptFileTest, ReadNeverStoresBeyondTheRoom) {
  struct Case {
    const char* name;
    Bytes file;
    std::size_t room;
    std::int32_t result;
    Bytes stored;
  };
  // Data too long for the room is refused before a byte is stored, even the part that would fit. A
  // wrong check byte at the end is noticed later: its group is already stored, and just the
  // closing zero byte is missing. A file without data fits a room of 0 and still gives its size,
  // 1.
  const Case cases[] = {
      {"exact fit", {0, 1, 2, 3}, 3, 4, {1, 2, 3}},
      {"zero byte fits", {0, 1, 2, 3}, 4, 4, {1, 2, 3, 0}},
      {"one data byte too many", {0, 1, 2, 3, 4}, 3, 0, storedAs({}, 3)},
      {"a group too many", {0, 1, 2, 3, 4, 10, 5}, 4, 0, storedAs({}, 4)},
      {"ends on a check byte", {0, 1, 2, 3, 4, 10}, 4, 6, {1, 2, 3, 4}},
      {"ends on a check byte, room for the zero", {0, 1, 2, 3, 4, 10}, 5, 6, {1, 2, 3, 4, 0}},
      {"ends on a wrong check byte", {0, 1, 2, 3, 4, 11}, 5, 0, storedAs({1, 2, 3, 4}, 5)},
      {"only a check byte", {0}, 1, 1, {0}},
      {"no room at all", {0}, 0, 1, {}},
      {"no room for data", {0, 1}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(fileName, c.file);
    Bytes stored;
    EXPECT_EQ(readInto(c.room, stored), c.result);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(CryptFileTest, LongFilesAreRejectedWithoutReadingThemThrough) {
  Bytes big(1 << 20);
  // The count wraps after 255, so the bytes repeat from 0 to 255. The file begins with a zero, so
  // the refusal cannot come from the first check byte.
  std::iota(big.begin(), big.end(), std::uint8_t{0});
  big[0] = 0;
  writeFileBytes(fileName, big);
  Bytes stored;
  EXPECT_EQ(readInto(4, stored), 0);
  EXPECT_EQ(stored, storedAs({}, 4));

  // An endless source: a read that went on to the end would never return.
  if (!std::filesystem::exists("/dev/zero")) {
    GTEST_SKIP() << "no endless file here";
  }
  std::uint32_t value = 0x11111111;
  // Endless zeros satisfy the format, since a group of zeros has the check byte 0; it is the
  // length that must end this read.
  EXPECT_EQ(file.read("/dev/zero", &value, sizeof value), 0);
  EXPECT_EQ(value, 0x11111111u);
}

TEST_F(CryptFileTest, FilesThatCannotBeOpenedGiveZero) {
  std::uint32_t value = 0x11111111;
  EXPECT_EQ(file.read("missing.dat", &value, sizeof value), 0);
  EXPECT_EQ(value, 0x11111111u);
  EXPECT_EQ(file.write("no-such-directory/rukato.dat", &value, sizeof value), 0);
  // A directory under the file's name stands for a target that cannot be replaced by a file; the
  // save must fail and leave it there.
  std::filesystem::create_directory("a-directory");
  EXPECT_EQ(file.write("a-directory", &value, sizeof value), 0);
  EXPECT_TRUE(std::filesystem::is_directory("a-directory"));
}

TEST_F(CryptFileTest, ByteOperationsUseTheLowByteOfTheKey) {
  // The low bytes are 0, 0x5A, 0x34, 0xFF and 0x80, so the wider and the negative keys show that
  // the upper bits have no effect.
  for (std::int32_t key : {0, 0x5A, 0x1234, -1, 0x7FFFFF80}) {
    file.key = key;
    const auto low = static_cast<std::uint8_t>(key & 0xFF);
    for (int value = 0; value < 256; ++value) {
      const auto byte = static_cast<char>(value);
      const auto expected = static_cast<char>(value ^ low);
      // Encoding is an exclusive or with the low byte, and since doing that twice gives the byte
      // back, decoding is the same operation.
      ASSERT_EQ(file.encodeByte(byte), expected) << "key " << key << " value " << value;
      ASSERT_EQ(file.decodeByte(byte), expected);
      ASSERT_EQ(file.decodeByte(file.encodeByte(byte)), byte);
    }
  }
}

TEST_F(CryptFileTest, KeyDoesNotChangeTheFile) {
  const std::uint32_t value = 1000;
  file.key = 0x00;
  ASSERT_EQ(file.write(fileName, &value, 4), 5);
  const Bytes plain = fileBytes(fileName);
  file.key = 0xFF;
  ASSERT_EQ(file.write(fileName, &value, 4), 5);
  // Comparing the two files would also pass if both were wrong in the same way, so the next line
  // pins the bytes themselves: 1000 is 0x03E8.
  EXPECT_EQ(fileBytes(fileName), plain);
  EXPECT_EQ(plain, (Bytes{0x00, 0xE8, 0x03, 0x00, 0x00}));
}

// The bytes handed over are always four, the room the test asks for; what the file does not supply
// stays zero.
struct UpdateCase {
  const char* name;
  std::optional<Bytes> file; // nullopt: no file
  Bytes handed;              // what the change gets, as read would store it into zeros
  friend void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }
};

class CryptFileUpdateTest : public CryptFileTest,
                            public ::testing::WithParamInterface<UpdateCase> {};

// The change gets the file's data by the rule of read, and what it returns
// is stored in the format.
TEST_P(CryptFileUpdateTest, HandsTheDataAsReadStoresItAndStoresWhatComesBack) {
  if (GetParam().file) {
    writeFileBytes(fileName, *GetParam().file);
  }
  // Stays empty if the change is not called, which the comparison below then reports as a
  // difference.
  std::optional<Bytes> handed;
  const Platform::FileUpdate update =
      file.update(fileName, 4, [&handed](std::span<const std::uint8_t> data) {
        // Copied, because the span is a view that need not outlast the call, while the test looks
        // at the bytes after update has returned.
        handed = Bytes(data.begin(), data.end());
        // Five bytes come back although the room was four: the room limits what is read and not
        // what is stored. The fifth also starts a second group, which puts a check byte into the
        // file.
        return Bytes{0xE8, 0x03, 0, 0, 9};
      });
  EXPECT_TRUE(update.stored) << update.failure;
  EXPECT_EQ(handed, GetParam().handed);
  // The check byte of 0xE8 0x03 0 0: the signed sum -21 modulo 97 is -21.
  EXPECT_EQ(fileBytes(fileName), (Bytes{0, 0xE8, 0x03, 0, 0, 0xEB, 9}));
}

// A damaged file does not stop the update. With a wrong last check byte the change still gets 1,
// 2, 3, 4, because read had stored them before it failed; with a wrong first byte or too much data
// nothing was stored, and it gets zeros.
INSTANTIATE_TEST_SUITE_P(
    Files, CryptFileUpdateTest,
    ::testing::Values(UpdateCase{"None", std::nullopt, Bytes{0, 0, 0, 0}},
                      UpdateCase{"Whole", Bytes{0, 1, 2, 3, 4}, Bytes{1, 2, 3, 4}},
                      UpdateCase{"Shorter", Bytes{0, 7, 8}, Bytes{7, 8, 0, 0}},
                      UpdateCase{"BadFirstCheck", Bytes{5, 1, 2, 3, 4}, Bytes{0, 0, 0, 0}},
                      UpdateCase{"BadLastCheck", Bytes{0, 1, 2, 3, 4, 11}, Bytes{1, 2, 3, 4}},
                      UpdateCase{"LongerThanTheRoom", Bytes(64, 0), Bytes{0, 0, 0, 0}},
                      UpdateCase{"LongerThanTheRoomWithData", Bytes{0, 1, 2, 3, 4, 10, 5, 6},
                                 Bytes{0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// Runs the same save once for each listed step of replacing a file, with that step made to fail.
class InterruptedSaveTest : public CryptFileTest,
                            public ::testing::WithParamInterface<FileFaults::ReplaceStep> {
protected:
  void TearDown() override { FileFaults::failAt(std::nullopt); }
};

INSTANTIATE_TEST_SUITE_P(EveryStep, InterruptedSaveTest,
                         ::testing::Values(FileFaults::ReplaceStep::createTemporary,
                                           FileFaults::ReplaceStep::write,
                                           FileFaults::ReplaceStep::flushFile,
                                           FileFaults::ReplaceStep::rename,
                                           FileFaults::ReplaceStep::flushDirectory),
                         [](const ::testing::TestParamInfo<FileFaults::ReplaceStep>& info) {
                           return FileFaults::stepName(info.param);
                         });

TEST_P(InterruptedSaveTest, FailedSaveReportsZeroAndLeavesAWholeFile) {
  const std::uint32_t oldValue = 1000;
  const std::uint32_t newValue = 0xCAFEF00D;
  ASSERT_EQ(file.write(fileName, &oldValue, 4), 5);
  const Bytes oldFile = fileBytes(fileName);

  // The step fails and the way out, a write in place, fails as well.
  FileFaults::setHook([failing = GetParam()](FileFaults::ReplaceStep step) {
    // True lets a step go on and false makes it fail.
    return step != failing && step != FileFaults::ReplaceStep::writeInPlace;
  });
  EXPECT_EQ(file.write(fileName, &newValue, 4), 0);
  std::uint32_t readBack = 0;
  EXPECT_EQ(file.read(fileName, &readBack, sizeof readBack), 5);
  if (GetParam() == FileFaults::ReplaceStep::flushDirectory) {
    // The rename is done; only its durability is in doubt.
    EXPECT_TRUE(readBack == oldValue || readBack == newValue) << readBack;
  } else {
    // Before the rename is done the old file has not been touched, so it must be the same byte for
    // byte.
    EXPECT_EQ(fileBytes(fileName), oldFile);
  }
  // A temporary file forgotten by the failed save would show up here; the lock file is meant to
  // stay.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_TRUE(entry.path().filename() == fileName || entry.path().filename() == lockName)
        << "nothing left behind";
  }

  FileFaults::failAt(std::nullopt);
  // The same save now succeeds, so the failed one left nothing that blocks the next.
  EXPECT_EQ(file.write(fileName, &newValue, 4), 5);
  EXPECT_EQ(file.read(fileName, &readBack, sizeof readBack), 5);
  EXPECT_EQ(readBack, newValue);
}

// A child process saves one of two values in a loop and is killed at a
// random moment; whatever the moment, the file holds one of them whole.
TEST_F(CryptFileTest, SaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
  const std::uint32_t values[] = {0x01020304, 0xF0E0D0C0};
  ASSERT_EQ(file.write(fileName, &values[0], 4), 5);
  const unsigned seed = std::random_device{}();
  // A failure prints the seed, from which the same delays can be drawn again, though not the same
  // timing of the processes.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicroseconds(0, 5000);
  // The directory is not cleared between rounds, so each child starts with whatever the killed one
  // before it left there.
  for (int round = 0; round < 40; ++round) {
    // Through this pipe the child tells that its first save is done, so that the kill comes during
    // the saving and not during the start.
    int saving[2];
    ASSERT_EQ(pipe(saving), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      close(saving[0]);
      CryptFile saver;
      // Bounded, so that a child whose parent is gone ends by itself.
      for (int save = 0; save < 100000; ++save) {
        // The index alternates 1, 0, 1, 0, so neighbouring saves differ and a mixture of the two
        // would match neither value.
        saver.write(fileName, &values[(save + 1) % 2], 4);
        if (save == 0) {
          const char started = 1;
          if (::write(saving[1], &started, 1) != 1) {
            _exit(1);
          }
        }
      }
      // Ends the child without the exit handlers and buffered output it inherited from the test
      // program, which belong to the parent.
      _exit(0);
    }
    // While the parent held the writing end open, a child that died before its first save would
    // leave the read below waiting for ever; with it closed, the read returns 0.
    close(saving[1]);
    char started = 0;
    const ssize_t got = ::read(saving[0], &started, 1);
    close(saving[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    kill(child, SIGKILL);
    int status = 0;
    // Waits before the checks on the pipe, so that a failure there does not leave an unreaped
    // child behind.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child saved once before it was killed";
    // A child that got through its 100000 saves would have exited normally, and the round would
    // have tested no kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed while saving";

    std::uint32_t readBack = 0;
    // A result of 5 means that the file has its full length and a valid first byte. A single group
    // has no check byte after it, so the comparison with both values is what finds a mixture.
    ASSERT_EQ(file.read(fileName, &readBack, sizeof readBack), 5) << "round " << round;
    ASSERT_TRUE(readBack == values[0] || readBack == values[1])
        << "round " << round << ": " << readBack;
  }
}

} // namespace
