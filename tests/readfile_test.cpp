// Reading a file whole (PlatformFiles::readFile, behind CryptFile::read):
// the bytes of a regular file or of one a link leads to, cut at the limit;
// nothing at once for what is no regular file.
#include "platform/files/readfile.h"

#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A case that waited on a FIFO would hang: the alarm ends it as a failure.
constexpr unsigned watchdogSeconds = 20;
constexpr const char* path = "input";
const std::vector<std::uint8_t> stored{1, 2, 3, 4, 5};

void storeFile(const char* name) {
  TestFiles::writeFileBytes(name, stored);
}

struct ReadCase {
  const char* name;
  std::function<void()> make;
  std::size_t readLimit;
  std::optional<std::vector<std::uint8_t>> expected;
};

class ReadFileTest : public testing::TestWithParam<ReadCase> {
protected:
  void SetUp() override { alarm(watchdogSeconds); }
  void TearDown() override { alarm(0); }
  ScratchDirectory scratch;
};

TEST_P(ReadFileTest, ReadsRegularFilesUpToTheLimitAndRefusesTheRest) {
  GetParam().make();
  EXPECT_EQ(PlatformFiles::readFile(path, GetParam().readLimit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReadFileTest,
    testing::Values(
        ReadCase{"WholeFileBelowTheLimit", [] { storeFile(path); }, 9, stored},
        ReadCase{"CutAtTheLimit", [] { storeFile(path); }, 3, std::vector<std::uint8_t>{1, 2, 3}},
        ReadCase{"EmptyFile", [] { std::ofstream{path}; }, 9, std::vector<std::uint8_t>{}},
        ReadCase{"ThroughALink",
                 [] {
                   storeFile("target");
                   fs::create_symlink("target", path);
                 },
                 9, stored},
        ReadCase{"Missing", [] {}, 9, std::nullopt},
        ReadCase{"DanglingLink", [] { fs::create_symlink("nowhere", path); }, 9, std::nullopt},
        ReadCase{"Fifo", [] { ASSERT_EQ(::mkfifo(path, 0644), 0); }, 9, std::nullopt},
        ReadCase{"EndlessDevice", [] { fs::create_symlink("/dev/zero", path); }, 9, std::nullopt},
        ReadCase{"Directory", [] { fs::create_directory(path); }, 9, std::nullopt}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadFile, NoPathIsNoFile) {
  EXPECT_EQ(PlatformFiles::readFile(nullptr, 9), std::nullopt);
}

} // namespace
