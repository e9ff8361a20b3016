// The durable file replace on real files: success, a failure at every step,
// no temporary file left behind, and targets that must not be replaced.
#include "platform/common/replacefile.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using PlatformCommon::ReplaceStep;

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes oldBytes{'o', 'l', 'd', 0, 0xFF};
const Bytes newBytes{0, 'n', 'e', 'w', 0x80, 7};

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string stepName(const testing::TestParamInfo<ReplaceStep>& info) {
  switch (info.param) {
  case ReplaceStep::createTemporary:
    return "createTemporary";
  case ReplaceStep::write:
    return "write";
  case ReplaceStep::flushFile:
    return "flushFile";
  case ReplaceStep::rename:
    return "rename";
  case ReplaceStep::flushDirectory:
    return "flushDirectory";
  }
  return "unknown";
}

PlatformCommon::ReplaceFaultHook failingAt(ReplaceStep failing) {
  return [failing](ReplaceStep step) { return step != failing; };
}

// Each case works in a fresh current directory, so bare names land there.
class ReplaceFile : public testing::Test {
protected:
  void SetUp() override { ::umask(022); }
  ScratchDirectory scratch;
  const fs::path directory = scratch.path;
};

} // namespace

class ReplaceFileSizes : public ReplaceFile, public testing::WithParamInterface<std::size_t> {};

TEST_P(ReplaceFileSizes, ReplacesTheOldFileByTheNewBytes) {
  Bytes bytes(GetParam());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  }
  writeBytes("score.dat", oldBytes);
  ASSERT_TRUE(PlatformCommon::replaceFile("score.dat", bytes));
  EXPECT_EQ(readBytes("score.dat"), bytes);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"score.dat"});
  EXPECT_EQ(fs::status("score.dat").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplaceFileSizes,
                         testing::Values(std::size_t{0}, std::size_t{6}, std::size_t{1} << 20));

TEST_F(ReplaceFile, CreatesAMissingFileInASubdirectoryOrByAbsolutePath) {
  fs::create_directories("sub/deeper");
  ASSERT_TRUE(PlatformCommon::replaceFile("sub/deeper/score.dat", newBytes));
  EXPECT_EQ(readBytes("sub/deeper/score.dat"), newBytes);
  EXPECT_EQ(namesIn("sub/deeper"), std::vector<std::string>{"score.dat"});
  const fs::path absolute = directory / "absolute.dat";
  ASSERT_TRUE(PlatformCommon::replaceFile(absolute.c_str(), oldBytes));
  EXPECT_EQ(readBytes(absolute), oldBytes);
}

TEST_F(ReplaceFile, HookIsAskedBeforeEveryStepInOrder) {
  std::vector<ReplaceStep> steps;
  ASSERT_TRUE(PlatformCommon::replaceFile("score.dat", newBytes, [&steps](ReplaceStep step) {
    steps.push_back(step);
    return true;
  }));
  EXPECT_EQ(steps, (std::vector<ReplaceStep>{ReplaceStep::createTemporary, ReplaceStep::write,
                                             ReplaceStep::flushFile, ReplaceStep::rename,
                                             ReplaceStep::flushDirectory}));
}

class ReplaceFileFailure : public ReplaceFile, public testing::WithParamInterface<ReplaceStep> {};

TEST_P(ReplaceFileFailure, BeforeTheRenameLeavesTheOldFileAndNoTemporary) {
  writeBytes("score.dat", oldBytes);
  EXPECT_FALSE(PlatformCommon::replaceFile("score.dat", newBytes, failingAt(GetParam())));
  EXPECT_EQ(readBytes("score.dat"), oldBytes);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"score.dat"});
}

INSTANTIATE_TEST_SUITE_P(Steps, ReplaceFileFailure,
                         testing::Values(ReplaceStep::createTemporary, ReplaceStep::write,
                                         ReplaceStep::flushFile, ReplaceStep::rename),
                         stepName);

// Once renamed the new file is in place and whole; the failure only means
// that the directory may not have reached the disk yet.
TEST_F(ReplaceFile, FailedDirectoryFlushReportsFailureWithTheNewFileWhole) {
  writeBytes("score.dat", oldBytes);
  EXPECT_FALSE(
      PlatformCommon::replaceFile("score.dat", newBytes, failingAt(ReplaceStep::flushDirectory)));
  EXPECT_EQ(readBytes("score.dat"), newBytes);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"score.dat"});
}

TEST_F(ReplaceFile, DirectoryInTheWayIsNotReplaced) {
  fs::create_directory("score.dat");
  writeBytes("score.dat/inside", oldBytes);
  EXPECT_FALSE(PlatformCommon::replaceFile("score.dat", newBytes));
  EXPECT_TRUE(fs::is_directory("score.dat"));
  EXPECT_EQ(readBytes("score.dat/inside"), oldBytes);
  EXPECT_EQ(namesIn(directory), std::vector<std::string>{"score.dat"});
}

TEST_F(ReplaceFile, SymbolicLinkIsReplacedAndItsTargetKept) {
  writeBytes("elsewhere", oldBytes);
  fs::create_symlink("elsewhere", "score.dat");
  ASSERT_TRUE(PlatformCommon::replaceFile("score.dat", newBytes));
  EXPECT_FALSE(fs::is_symlink("score.dat"));
  EXPECT_EQ(readBytes("score.dat"), newBytes);
  EXPECT_EQ(readBytes("elsewhere"), oldBytes);
}

TEST_F(ReplaceFile, UnwritableDirectoryFailsAndKeepsTheOldFile) {
  fs::create_directory("locked");
  writeBytes("locked/score.dat", oldBytes);
  PlatformCommon::ReplaceFaultHook hook;
  if (::geteuid() == 0) {
    // Permissions do not stop root: refuse the temporary file instead.
    hook = failingAt(ReplaceStep::createTemporary);
  } else if (::chmod("locked", 0555) != 0) {
    GTEST_SKIP() << "cannot make a read-only directory here";
  }
  const bool replaced = PlatformCommon::replaceFile("locked/score.dat", newBytes, hook);
  ::chmod("locked", 0755);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(readBytes("locked/score.dat"), oldBytes);
  EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"score.dat"});
}

TEST_F(ReplaceFile, UnusablePathsFail) {
  EXPECT_FALSE(PlatformCommon::replaceFile("missing/score.dat", newBytes));
  EXPECT_FALSE(PlatformCommon::replaceFile("", newBytes));
  EXPECT_FALSE(PlatformCommon::replaceFile(nullptr, newBytes));
  EXPECT_TRUE(namesIn(directory).empty());
}
