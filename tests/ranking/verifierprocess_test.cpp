// The verifier's process as the server runs it, with real programs in its
// place that do what a verifier may do on a hostile replay: answer, refuse,
// spin, sleep, crash, write a file, eat memory, answer nonsense; and what it
// can see of the server: its environment, its descriptors, its folder and
// its limits.
#include "ranking/verification/verifierprocess.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A program: a shell script made executable in the scratch folder.
std::filesystem::path program(const std::filesystem::path& folder, const std::string& body) {
  const std::filesystem::path path = folder / "verifier";
  std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

struct RunCase {
  const char* name;
  const char* script;
  std::string replay;
  // The score, or else the start of the refusal.
  std::optional<std::uint32_t> score;
  const char* refusalStart;

  friend void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }
};

class VerifierRunTest : public testing::TestWithParam<RunCase> {
protected:
  ScratchDirectory scratch;
};

TEST_P(VerifierRunTest, GivesTheScoreOrTheRefusal) {
  const RunCase& c = GetParam();
  Ranking::VerifierLimits limits;
  limits.program = program(scratch.path, c.script);
  limits.processorTime = 1s;
  limits.memoryBytes = std::size_t{64} << 20;
  limits.deadline = 3s;
  limits.scratchParent = scratch.path;
  const Ranking::VerifierVerdict verdict = Ranking::runVerifier(limits, c.replay);
  EXPECT_EQ(verdict.score, c.score) << verdict.refusal;
  if (!c.score) {
    EXPECT_TRUE(verdict.refusal.starts_with(c.refusalStart)) << verdict.refusal;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, VerifierRunTest,
    testing::Values(
        RunCase{"AValidReplay", "echo 'score 1234'", "replay", 1234u, ""},
        // Larger than a pipe's buffer: written while the verifier reads.
        RunCase{"ReadsTheWholeReplay", "echo \"score $(/usr/bin/wc -c)\"",
                std::string(300'000, 'r'), 300'000u, ""},
        RunCase{"AnEmptyReplay", "echo \"score $(/usr/bin/wc -c)\"", "", 0u, ""},
        RunCase{"ARefusal", "echo 'the replay ends before its Game Over' >&2; exit 1", "cut",
                std::nullopt, "The replay is not valid: the replay ends before its Game Over"},
        RunCase{"AReasonOfControlCharactersAndManyLines",
                "printf 'bad\\033[31m byte\\nsecond line\\n' >&2; exit 1", "x", std::nullopt,
                "The replay is not valid: bad [31m byte"},
        RunCase{"ReplayedForever", "while :; do :; done", "x", std::nullopt,
                "Replaying the game took more than 1 seconds of processor time."},
        RunCase{"ReplayedForeverIgnoringItsSignal", "trap '' XCPU; while :; do :; done", "x",
                std::nullopt, "Replaying the game took more than 1 seconds of processor time."},
        RunCase{"NeverEndingWithoutWork", "exec /bin/sleep 100", "x", std::nullopt,
                "Replaying the game took longer than 3 seconds."},
        RunCase{"NeverReadingAnEnormousReplay", "exec /bin/sleep 100", std::string(8 << 20, 'e'),
                std::nullopt, "Replaying the game took longer than 3 seconds."},
        RunCase{"Crashing", "kill -SEGV $$", "x", std::nullopt,
                "The verifier stopped on this replay (signal 11)."},
        RunCase{"WritingAFile", "echo written > made; echo 'score 1'", "x", std::nullopt,
                "The verifier stopped on this replay (signal 25)."},
        RunCase{"EatingMemory", "exec /usr/bin/awk 'BEGIN { s = \"x\"; while (1) s = s s }'", "x",
                std::nullopt, "The verifier failed on this replay (exit status 2)."},
        RunCase{"AnsweringNonsense", "echo 'score twelve'", "x", std::nullopt,
                "The verifier failed on this replay (exit status 0)."},
        RunCase{"AScoreBeyond32Bits", "echo 'score 4294967296'", "x", std::nullopt,
                "The verifier failed on this replay (exit status 0)."},
        RunCase{"ExitingWithoutAReason", "exit 1", "x", std::nullopt,
                "The verifier failed on this replay (exit status 1)."}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// What the verifier can see of the server that runs it: it tells on its
// standard error, as a refusal.
TEST(VerifierIsolationTest, SeesNothingOfTheServerButItsReplay) {
  ScratchDirectory scratch;
  setenv("RUKATO_SERVER_SECRET", "hunter2", 1);
  // A descriptor the server holds without close-on-exec.
  const int held = open(scratch.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 3);
  Ranking::VerifierLimits limits;
  limits.program =
      program(scratch.path, "echo \"secret=$(/usr/bin/env | /bin/grep -c SECRET)"
                            " held=$([ -e /proc/self/fd/" +
                                std::to_string(held) +
                                " ] && echo yes || echo no)"
                                " cwd=$(pwd) files=$(echo *) t=$(ulimit -t) f=$(ulimit -f)"
                                " v=$(ulimit -v)\" >&2; exit 1");
  limits.processorTime = 7s;
  limits.memoryBytes = std::size_t{300} << 20;
  limits.scratchParent = scratch.path / "runs";
  std::filesystem::create_directory(limits.scratchParent);
  const Ranking::VerifierVerdict verdict = Ranking::runVerifier(limits, "replay");
  close(held);
  unsetenv("RUKATO_SERVER_SECRET");

  std::smatch seen;
  const std::regex told("secret=(\\d+) held=(\\w+) cwd=(\\S+) files=(\\S+) t=(\\d+) f=(\\d+) "
                        "v=(\\d+)");
  ASSERT_TRUE(std::regex_search(verdict.refusal, seen, told)) << verdict.refusal;
  EXPECT_EQ(seen[1], "0");
  EXPECT_EQ(seen[2], "no");
  // A folder of its own, empty, and gone after the run.
  const std::filesystem::path folder = seen[3].str();
  EXPECT_EQ(folder.parent_path(), limits.scratchParent);
  EXPECT_EQ(seen[4], "*");
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(seen[5], "7");
  EXPECT_EQ(seen[6], "0");
  EXPECT_EQ(seen[7], std::to_string(300 * 1024));
}

TEST(VerifierIsolationTest, WhatItLeftRunningIsKilledWithIt) {
  ScratchDirectory scratch;
  Ranking::VerifierLimits limits;
  limits.program =
      program(scratch.path, "/bin/sleep 100 >/dev/null 2>&1 & echo \"left $!\" >&2; exit 1");
  limits.scratchParent = scratch.path;
  const Ranking::VerifierVerdict verdict = Ranking::runVerifier(limits, "x");
  std::smatch seen;
  ASSERT_TRUE(std::regex_search(verdict.refusal, seen, std::regex("left (\\d+)")))
      << verdict.refusal;
  // Killed: soon gone, or at most a zombie until it is reaped (a signal
  // sent is not yet a process ended).
  std::string state;
  for (int i = 0; i < 500; ++i) {
    std::ifstream status("/proc/" + seen[1].str() + "/stat");
    std::string pid, command;
    if (!(status >> pid >> command >> state) || state == "Z") {
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "still running, in state " << state;
}

TEST(VerifierIsolationTest, AProgramThatCannotRunIsAFailureOfTheVerifier) {
  ScratchDirectory scratch;
  Ranking::VerifierLimits limits;
  limits.program = scratch.path / "missing";
  limits.scratchParent = scratch.path;
  const Ranking::VerifierVerdict verdict = Ranking::runVerifier(limits, "x");
  EXPECT_FALSE(verdict.score);
  EXPECT_EQ(verdict.refusal, "The verifier failed on this replay (exit status 127).");
}

} // namespace
