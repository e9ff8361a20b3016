// The inputs on which the fuzzers once found a fault, replayed through the
// same checks the fuzzers make (tests/regressions/, one file per input, its
// name starting with the fuzzer's: dibitmap-..., cryptfile-..., replayfile-...); and paths
// that are no file at all, which must neither hang nor exhaust a loader.
#include "framework/cryptfile.h"
#include "framework/dibitmap.h"
#include "fuzz/fuzztargets.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestFiles::fileBytes;

const fs::path regressionDirectory = fs::path(RUKATO_SOURCE_DIR) / "tests" / "regressions";
// A loader that blocks or reads without end fails the case instead of
// holding up the suite.
constexpr unsigned watchdogSeconds = 20;

std::vector<std::string> regressionInputs() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(regressionDirectory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class RegressionInputTest : public testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    alarm(watchdogSeconds);
    Headless::reset();
  }
};

TEST_P(RegressionInputTest, PassesTheChecksOfItsFuzzer) {
  const std::string& name = GetParam();
  const std::vector<std::uint8_t> bytes = fileBytes(regressionDirectory / name);
  if (name.starts_with("dibitmap-")) {
    EXPECT_EQ(FuzzTargets::checkBitmapFile(bytes), "");
    EXPECT_EQ(FuzzTargets::checkBitmapResource(bytes), "");
  } else if (name.starts_with("cryptfile-")) {
    EXPECT_EQ(FuzzTargets::checkScoreFile(bytes), "");
  } else if (name.starts_with("replayfile-")) {
    EXPECT_EQ(FuzzTargets::checkReplayFile(bytes), "");
  } else {
    ADD_FAILURE() << name << " names no fuzzer";
  }
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, RegressionInputTest, testing::ValuesIn(regressionInputs()),
                         caseName);

struct NoFileCase {
  const char* name;
  void (*make)(const char* path);
  friend void PrintTo(const NoFileCase& c, std::ostream* out) { *out << c.name; }
};

class NoFileTest : public testing::TestWithParam<NoFileCase> {
protected:
  void SetUp() override {
    alarm(watchdogSeconds);
    Headless::reset();
    GetParam().make(path);
  }
  static constexpr const char* path = "input";
  ScratchDirectory scratch;
};

// A FIFO would block the open for a writer that never comes; /dev/zero
// never ends. The surface holds no image afterwards and the score file
// reads as a failure that stores nothing.
TEST_P(NoFileTest, IsRefusedAtOnceByBothLoaders) {
  Morvane::DIBitmap surface;
  surface.create(3, 2, 8);
  surface.loadFile(path);
  EXPECT_TRUE(surface.empty());

  std::uint8_t score[4] = {1, 2, 3, 4};
  Morvane::CryptFile file;
  EXPECT_EQ(file.read(path, score, sizeof score), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(score, score + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NoFileTest,
    testing::Values(NoFileCase{"Fifo", [](const char* path) { ASSERT_EQ(mkfifo(path, 0644), 0); }},
                    NoFileCase{"EndlessDevice",
                               [](const char* path) { fs::create_symlink("/dev/zero", path); }},
                    NoFileCase{"Directory", [](const char* path) { fs::create_directory(path); }}),
    [](const testing::TestParamInfo<NoFileCase>& info) { return std::string(info.param.name); });

} // namespace
