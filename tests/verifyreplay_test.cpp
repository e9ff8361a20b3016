// rukato-verify-replay, run as a child process on replays the real program
// recorded (rukato-replay drives it with random input in a directory of its
// own, where it saves rukato.replay with its best score): a recorded run
// proves its score, and damaged, changed, endless or enormous replays are
// refused with their reason.
#include "framework/replayfile.h"
#include "game/hiscorestore.h"
#include "replayedits.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Morvane::FrameInput;
using Morvane::ReplayFile;
using TestFiles::Bytes;

struct Verdict {
  int status = -1;
  std::string output;
  std::string errors;
};

// Runs `command` in the current directory; its standard error is kept.
Verdict runCommand(const std::string& command) {
  Verdict verdict;
  FILE* output = popen((command + " 2>errors.txt").c_str(), "r");
  if (output == nullptr) {
    return verdict;
  }
  for (int c; (c = std::fgetc(output)) != EOF;) {
    verdict.output += static_cast<char>(c);
  }
  const int status = pclose(output);
  verdict.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  verdict.errors = TestFiles::fileText("errors.txt");
  return verdict;
}

Verdict verify(const Bytes& replay) {
  TestFiles::writeFileBytes("given.replay", replay);
  return runCommand(std::string("'") + RUKATO_VERIFY_TOOL + "' < given.replay");
}

ReplayFile parsed(const Bytes& bytes) {
  std::string error;
  std::optional<ReplayFile> replay = ReplayFile::parse(bytes, error);
  EXPECT_TRUE(replay) << error;
  return replay.value_or(ReplayFile());
}

// The same replay with its readings changed by `change`, reading by reading.
template <typename Change>
Bytes rewritten(const Bytes& bytes, std::uint32_t readings, Change change) {
  return ReplayEdits::rewritten(parsed(bytes), readings, change).encode();
}

// The frame lines of rukato-replay's output ("frame phase score ..."), the
// first `limit` of them.
std::vector<std::string> frameLines(const std::string& output, std::size_t limit = SIZE_MAX) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size() && lines.size() < limit) {
    const std::size_t end = output.find('\n', start);
    const std::string line = output.substr(start, end - start);
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      lines.push_back(line);
    }
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return lines;
}

struct RecordedRun {
  unsigned seed;
  unsigned inputSeed;
};

class VerifyReplayTest : public testing::TestWithParam<RecordedRun> {
protected:
  // The replay the program saved after a run with random input, and the
  // best score it left in rukato.dat.
  Bytes record(const RecordedRun& run) {
    const Verdict played =
        runCommand(std::string("'") + RUKATO_REPLAY_TOOL + "' --quiet" + " --frames 3000 --seed " +
                   std::to_string(run.seed) + " --random-input " + std::to_string(run.inputSeed));
    EXPECT_EQ(played.status, 0) << played.errors;
    HiScoreStore::load(bestOnDisk);
    return TestFiles::fileBytes("rukato.replay");
  }

  static std::uint32_t scoreIn(const Verdict& verdict) {
    unsigned score = 0;
    char end = 0;
    EXPECT_EQ(std::sscanf(verdict.output.c_str(), "score %u%c", &score, &end), 2) << verdict.output;
    EXPECT_EQ(end, '\n');
    return score;
  }

  ScratchDirectory scratch;
  std::uint32_t bestOnDisk = 0;
};

TEST_P(VerifyReplayTest, ARecordedRunProvesTheScoreOfItsLastGameOver) {
  const Bytes replay = record(GetParam());
  ASSERT_FALSE(replay.empty());
  const Verdict verdict = verify(replay);
  ASSERT_EQ(verdict.status, 0) << verdict.errors;
  EXPECT_EQ(verdict.errors, "");
  EXPECT_EQ(verdict.output, "score " + std::to_string(parsed(replay).claimedScore) + "\n");
  EXPECT_GT(scoreIn(verdict), 0u);
  EXPECT_LE(scoreIn(verdict), bestOnDisk);
  // The verifier writes nothing: its directory holds what the test put there.
  EXPECT_EQ(TestFiles::namesIn(scratch.path),
            (std::vector<std::string>{".rukato.dat.lock", ".rukato.replay.lock", "errors.txt",
                                      "given.replay", "rukato.dat", "rukato.replay"}));
}

TEST_P(VerifyReplayTest, ReplaysCutShortOrChangedProveNoScoreTheyDoNotPlayTo) {
  const Bytes replay = record(GetParam());
  const ReplayFile original = parsed(replay);
  const std::uint32_t claimed = original.claimedScore;
  const std::uint32_t all = original.readingCount();

  // Without its last frame the game is not over yet: a Game Over comes at the
  // end of the frame that ends the game.
  const Verdict cut = verify(rewritten(replay, all - 1, [](std::uint32_t, FrameInput&) {}));
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.errors, "replay: never reaches Game Over\n");
  EXPECT_EQ(cut.output, "");

  // No start key nor button ever: the title stays, whatever follows.
  const Verdict noStart = verify(rewritten(replay, all, [](std::uint32_t, FrameInput& input) {
    input.keys &= 0x0F;
    input.joystickPosition.buttons = 0;
  }));
  EXPECT_EQ(noStart.status, 1);
  EXPECT_EQ(noStart.errors, "replay: never reaches Game Over\n");

  // The arrows of one stretch mirrored: the game may go another way. Proved
  // or not, the verifier says what the replay really plays to: the score the
  // replay tool shows in its last frame.
  const std::uint32_t from = all / 2;
  TestFiles::writeFileBytes(
      "mirrored.replay", rewritten(replay, all, [from](std::uint32_t reading, FrameInput& input) {
        if (reading >= from && reading < from + 300) {
          input.keys = static_cast<std::uint8_t>((input.keys & ~0x05) | (input.keys & 1) << 2 |
                                                 (input.keys & 4) >> 2);
        }
      }));
  const Verdict mirrored = verify(TestFiles::fileBytes("mirrored.replay"));
  if (mirrored.status == 0) {
    const Verdict played =
        runCommand(std::string("'") + RUKATO_REPLAY_TOOL + "' --replay mirrored.replay");
    const std::vector<std::string> frames = frameLines(played.output);
    ASSERT_FALSE(frames.empty());
    // frame phase score ...
    std::istringstream last(frames.back());
    std::string frame, phase, score;
    last >> frame >> phase >> score;
    EXPECT_EQ(mirrored.output, "score " + score + "\n");
  } else {
    EXPECT_EQ(mirrored.status, 1);
    EXPECT_EQ(mirrored.errors, "replay: never reaches Game Over\n");
  }

  // Another seed (256 apart: glibc takes seed 0 for 1): other clouds, other
  // enemies.
  Bytes reseeded = replay;
  reseeded[9] ^= 1;
  const Verdict other = verify(reseeded);
  EXPECT_FALSE(other.status == 0 && scoreIn(other) == claimed) << other.output;
}

INSTANTIATE_TEST_SUITE_P(Runs, VerifyReplayTest,
                         testing::Values(RecordedRun{1798934400, 7}, RecordedRun{0, 23}),
                         [](const testing::TestParamInfo<RecordedRun>& info) {
                           return "seed_" + std::to_string(info.param.seed) + "_input_" +
                                  std::to_string(info.param.inputSeed);
                         });

class JitteringStickTest : public testing::Test {
protected:
  ScratchDirectory scratch;
};

// An analogue stick never rests: its position wanders a little in every
// frame. Held in the middle, then left, then right, and so on, with noise in
// every frame on both axes, it costs the replay a run for each move between
// zones, not one a frame, and the replay plays to the live run's frames and
// proves its best score.
TEST_F(JitteringStickTest, CostsARunPerZoneAndPlaysAsTheLiveRun) {
  // The stick's axes run from 0 to 65535; a third in from each end is a
  // threshold, so each centre lies well inside its zone.
  const unsigned zoneCentres[] = {32767, 4000, 61000, 32767};
  const int framesPerZone = 150;
  std::minstd_rand noise(2027);
  std::uniform_int_distribution<int> wobble(-800, 800);
  std::ostringstream script;
  script << "1 key space\n";
  for (int frame = 2; frame < 1200; ++frame) {
    const unsigned centre = zoneCentres[(frame / framesPerZone) % std::size(zoneCentres)];
    script << frame << " joy x=" << static_cast<int>(centre) + wobble(noise)
           << " y=" << 32767 + wobble(noise) << " buttons=0\n";
  }
  std::ofstream("jitter.txt") << script.str();
  const std::string tool = std::string("'") + RUKATO_REPLAY_TOOL + "'";
  const Verdict live = runCommand(tool + " --frames 1200 --seed 7 --script jitter.txt");
  ASSERT_EQ(live.status, 0) << live.errors;
  std::uint32_t best = 0;
  HiScoreStore::load(best);
  ASSERT_GT(best, 0u) << "no game of the run set a best score";

  const ReplayFile replay = parsed(TestFiles::fileBytes("rukato.replay"));
  EXPECT_LE(replay.runs().size(), 16u) << "over " << replay.readingCount() << " readings";
  const Verdict played = runCommand(tool + " --replay rukato.replay");
  ASSERT_EQ(played.status, 0) << played.errors;
  const std::vector<std::string> replayed = frameLines(played.output);
  ASSERT_EQ(replayed.size(), replay.readingCount() - 1);
  EXPECT_EQ(frameLines(live.output, replayed.size()), replayed);
  EXPECT_EQ(verify(TestFiles::fileBytes("rukato.replay")).output,
            "score " + std::to_string(best) + "\n");
}

class RecordedBestTest : public testing::Test {
protected:
  Verdict playAlone() {
    return runCommand(std::string("'") + RUKATO_REPLAY_TOOL +
                      "' --quiet --frames 3000 --seed 5 --random-input 7");
  }
  ScratchDirectory scratch;
};

TEST_F(RecordedBestTest, ARunBelowTheBestScoreOnFileSavesNoReplay) {
  std::uint32_t best = 100000000;
  HiScoreStore::save(best);
  ASSERT_EQ(playAlone().status, 0);
  EXPECT_FALSE(std::filesystem::exists("rukato.replay"));
}

TEST_F(RecordedBestTest, TheReplayOfAHigherScoreStays) {
  ReplayFile higher;
  higher.claimedScore = 100000000;
  higher.append(FrameInput());
  TestFiles::writeFileBytes("rukato.replay", higher.encode());
  ASSERT_EQ(playAlone().status, 0);
  EXPECT_EQ(TestFiles::fileBytes("rukato.replay"), higher.encode());
}

class GeneratorReplayTest : public testing::TestWithParam<const char*> {
protected:
  ScratchDirectory scratch;
};

// A run recorded with each system's generator plays again, here, to the same
// frames, picture for picture, and proves the score its last frame shows.
TEST_P(GeneratorReplayTest, ARecordedRunPlaysAgainFrameForFrame) {
  const std::string tool = std::string("'") + RUKATO_REPLAY_TOOL + "'";
  const Verdict recorded =
      runCommand(tool + " --frames 1500 --seed 99 --random-input 5" + " --generator " + GetParam());
  ASSERT_EQ(recorded.status, 0) << recorded.errors;
  const Verdict played = runCommand(tool + " --replay rukato.replay");
  ASSERT_EQ(played.status, 0) << played.errors;
  const std::vector<std::string> replayed = frameLines(played.output);
  const ReplayFile replay = parsed(TestFiles::fileBytes("rukato.replay"));
  ASSERT_EQ(replayed.size(), replay.readingCount() - 1);
  EXPECT_EQ(frameLines(recorded.output, replayed.size()), replayed);

  const Verdict verdict = verify(TestFiles::fileBytes("rukato.replay"));
  ASSERT_EQ(verdict.status, 0) << verdict.errors;
  // frame phase score ...: the score column of the last frame.
  const std::string last = replayed.back();
  const std::size_t phaseEnd = last.find(' ', last.find(' ') + 1);
  EXPECT_EQ(verdict.output,
            "score " + last.substr(phaseEnd + 1, last.find(' ', phaseEnd + 1) - phaseEnd - 1) +
                "\n");

  // The generator is the one asked for: the same seed and input with
  // glibc's play otherwise.
  if (std::string(GetParam()) != "glibc") {
    const Verdict glibc =
        runCommand(tool + " --frames 1500 --seed 99 --random-input 5 --generator glibc");
    EXPECT_NE(frameLines(glibc.output), frameLines(recorded.output));
  }
}

INSTANTIATE_TEST_SUITE_P(Generators, GeneratorReplayTest,
                         testing::Values("glibc", "msvcrt", "musl"));

struct RefusalCase {
  const char* name;
  Bytes bytes;
  const char* error; // null: any one line of reason
};

Bytes idleReplay(std::uint32_t readings) {
  ReplayFile replay;
  FrameInput idle;
  idle.focused = true;
  for (std::uint32_t i = 0; i < readings; ++i) {
    replay.append(idle);
  }
  return replay.encode();
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes randomBytes(std::size_t size, unsigned seed, bool withHeader) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  if (withHeader) {
    const Bytes header = idleReplay(1);
    std::copy(header.begin(), header.begin() + ReplayFile::headerBytes, bytes.begin());
  }
  return bytes;
}

class RefusedReplayTest : public testing::TestWithParam<RefusalCase> {
protected:
  ScratchDirectory scratch;
};

TEST_P(RefusedReplayTest, IsRefusedWithOneLineOfReason) {
  const Verdict verdict = verify(GetParam().bytes);
  EXPECT_EQ(verdict.status, 1);
  EXPECT_EQ(verdict.output, "");
  if (GetParam().error != nullptr) {
    EXPECT_EQ(verdict.errors, std::string(GetParam().error) + "\n");
  } else {
    EXPECT_TRUE(verdict.errors.starts_with("replay: ")) << verdict.errors;
    EXPECT_EQ(verdict.errors.find('\n'), verdict.errors.size() - 1) << verdict.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RefusedReplayTest,
    testing::Values(
        RefusalCase{"nothing", {}, "replay: not a replay file"},
        RefusalCase{"random", randomBytes(4096, 1, false), "replay: not a replay file"},
        RefusalCase{"header_then_random", randomBytes(4096, 2, true), nullptr},
        RefusalCase{"header_then_more_random", randomBytes(100, 3, true), nullptr},
        RefusalCase{"truncated_header", cut(idleReplay(3), 20), "replay: truncated"},
        RefusalCase{"truncated_run", cut(idleReplay(3), ReplayFile::headerBytes + 2),
                    "replay: truncated"},
        RefusalCase{"title_only", idleReplay(1), "replay: never reaches Game Over"},
        // Ten minutes on the title: played through, and no Game Over in them.
        RefusalCase{"endless_title", idleReplay(20000), "replay: never reaches Game Over"},
        RefusalCase{"enormous", Bytes(ReplayFile::maxBytes + 1, 'R'), "replay: too large"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
