// The replay of the best score on disk: kept only over the replay of a lower
// score (or none, or a file that is no replay), and handed out only when its
// score is the one in rukato.dat.
#include "framework/replayfile.h"
#include "game/hiscorestore.h"
#include "game/replaystore.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using Morvane::ReplayFile;
using TestFiles::Bytes;

// The seed sets replays of one score apart: store() writes its files with seed 1, while the replay
// offered to the store has the default 7. At an equal score of 500 the two still differ, so the
// test can tell which of them the file holds. The one idle frame keeps the replay from being
// empty.
ReplayFile replayOfScore(std::uint32_t score, std::uint32_t seed = 7) {
  ReplayFile replay;
  replay.seed = seed;
  replay.claimedScore = score;
  Morvane::FrameInput input;
  input.focused = true;
  replay.append(input);
  return replay;
}

// What the replay file holds before a replay of score 500 is offered.
enum class Stored { nothing, lower, same, higher, noReplay };

// `kept` is the answer expected from keepIfBest() and also decides which bytes the file must hold
// afterwards.
struct KeepCase {
  const char* name;
  Stored stored;
  bool kept;
};

class ReplayStoreTest : public testing::TestWithParam<KeepCase> {
protected:
  void SetUp() override { Headless::reset(); }

  // Lays down the starting file by writing its bytes directly, so the cases do not depend on
  // keepIfBest() to set themselves up. The scores 499, 500 and 501 lie right around the 500
  // offered later, which shows up a comparison that is off by one.
  void store(Stored stored) {
    switch (stored) {
    case Stored::nothing:
      return;
    case Stored::lower:
      TestFiles::writeFileBytes(ReplayStore::fileName, replayOfScore(499, 1).encode());
      return;
    case Stored::same:
      TestFiles::writeFileBytes(ReplayStore::fileName, replayOfScore(500, 1).encode());
      return;
    case Stored::higher:
      TestFiles::writeFileBytes(ReplayStore::fileName, replayOfScore(501, 1).encode());
      return;
    case Stored::noReplay:
      // Five bytes that must not count as a replay, so the offered one has to replace them just as
      // if there were no file.
      TestFiles::writeFileBytes(ReplayStore::fileName, {'R', 'K', 'R', 'P', 9});
      return;
    }
  }

  ScratchDirectory scratch;
};

TEST_P(ReplayStoreTest, KeepsAReplayOnlyOverOneOfALowerScore) {
  store(GetParam().stored);
  // Must be read before keepIfBest(), which may overwrite the file. The bytes are compared only in
  // the cases where nothing is kept.
  const Bytes before = TestFiles::fileBytes(ReplayStore::fileName);
  const ReplayFile best = replayOfScore(500);
  EXPECT_EQ(ReplayStore::keepIfBest(best), GetParam().kept);
  // The answer alone would not show a file written in spite of `false`, so the content is compared
  // too.
  EXPECT_EQ(TestFiles::fileBytes(ReplayStore::fileName), GetParam().kept ? best.encode() : before);
}

INSTANTIATE_TEST_SUITE_P(Stored, ReplayStoreTest,
                         testing::Values(KeepCase{"nothing", Stored::nothing, true},
                                         KeepCase{"lower", Stored::lower, true},
                                         KeepCase{"same", Stored::same, false},
                                         KeepCase{"higher", Stored::higher, false},
                                         KeepCase{"no_replay", Stored::noReplay, true}),
                         [](const testing::TestParamInfo<KeepCase>& info) {
                           // The name becomes part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

struct HandOutCase {
  const char* name;
  std::optional<std::uint32_t> replayScore; // none: no replay stored
  std::uint32_t bestScore;
  bool handedOut;
};

class ReplayOfBestTest : public testing::TestWithParam<HandOutCase> {
protected:
  void SetUp() override { Headless::reset(); }
  ScratchDirectory scratch;
};

TEST_P(ReplayOfBestTest, IsHandedOutOnlyForTheScoreInTheBestScoreFile) {
  const HandOutCase& test = GetParam();
  if (test.replayScore) {
    // With no replay stored yet, any score is the best so far, so this must succeed before the
    // rest means anything.
    ASSERT_TRUE(ReplayStore::keepIfBest(replayOfScore(*test.replayScore)));
  }
  std::uint32_t best = test.bestScore;
  HiScoreStore::save(best);
  // The score asked for is the one just saved. With a replay of 500 and a saved 600 or 400 the
  // result must be empty: a replay of a higher score is refused just like one of a lower score.
  const std::optional<Bytes> handed = ReplayStore::replayOfBest(best);
  ASSERT_EQ(handed.has_value(), test.handedOut);
  if (handed) {
    // replayOfScore() gives the same replay for the same arguments, so the stored one can be built
    // again here for comparison.
    EXPECT_EQ(*handed, replayOfScore(*test.replayScore).encode());
  }
  // rukato.dat keeps its five bytes beside the replay.
  EXPECT_EQ(TestFiles::fileBytes(HiScoreStore::fileName).size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(Files, ReplayOfBestTest,
                         testing::Values(HandOutCase{"its_score", 500, 500, true},
                                         HandOutCase{"a_higher_best", 500, 600, false},
                                         HandOutCase{"a_lower_best", 500, 400, false},
                                         HandOutCase{"no_replay", std::nullopt, 500, false}),
                         [](const testing::TestParamInfo<HandOutCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
