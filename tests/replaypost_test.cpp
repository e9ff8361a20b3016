// The ranking key with the best score's replay, on the headless backend: the
// replay stored for the score in rukato.dat is posted to the ranking server
// before the address opens, and the token answered goes into the address;
// without such a replay nothing is posted, and with no usable answer the
// address is the one without a token.
#include "framework/replayfile.h"
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/installedcore.h"
#include "game/rankingaddress.h"
#include "game/replaystore.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace VirtualKey = Morvane::VirtualKey;

// The registration address of a best score of 1000.
const std::string addressOf1000 =
    std::string(RUKATO_RANKING_BASE_ADDRESS) +
    "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&cryptscore=8234&checksum=148";
const std::string token = "AbCdEfGhIjKlMnOpQrSt-_";

// A replay file claiming this score: the title, left alone a while.
std::vector<std::uint8_t> replayClaiming(std::uint32_t score) {
  Morvane::ReplayFile replay;
  replay.claimedScore = score;
  Morvane::FrameInput idle;
  idle.focused = true;
  for (int frame = 0; frame < 40; ++frame) {
    replay.append(idle);
  }
  return replay.encode();
}

struct PostCase {
  const char* name;
  std::optional<std::uint32_t> replayScore; // the stored replay's, if any
  std::optional<std::string> answer;        // the server's, none: unreachable
  bool posted;
  std::string address;
  friend void PrintTo(const PostCase& c, std::ostream* out) { *out << c.name; }
};

class ReplayPostTest : public testing::TestWithParam<PostCase> {
protected:
  void SetUp() override {
    Headless::reset();
    GameTestSupport::registerEmbeddedResources();
  }
  void TearDown() override { installProgramCore(nullptr); }

  ScratchDirectory scratch;
};

TEST_P(ReplayPostTest, PostsTheBestScoresReplayAndAddsTheTokenAnswered) {
  const PostCase& test = GetParam();
  TestFiles::writeFileBytes("rukato.dat", {0, 0xE8, 0x03, 0, 0});
  std::vector<std::uint8_t> replay;
  if (test.replayScore) {
    replay = replayClaiming(*test.replayScore);
    TestFiles::writeFileBytes(ReplayStore::fileName, replay);
  }
  Headless::answerPosts(test.answer);
  GameCore core;
  installProgramCore(&core);
  Headless::setTickLimit(12);
  Headless::setTickScript(
      [](long tick) { Headless::setKeyDown(VirtualKey::h, tick >= 2 && tick <= 5); });
  core.run(nullptr);

  const std::vector<Headless::PostRecord>& posts = Headless::posts();
  if (test.posted) {
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].address, std::string(RUKATO_RANKING_BASE_ADDRESS) + "/api/replays");
    EXPECT_EQ(posts[0].body, replay);
    EXPECT_EQ(posts[0].timeoutMilliseconds, RankingAddress::replayPostMilliseconds);
  } else {
    EXPECT_TRUE(posts.empty());
  }
  EXPECT_EQ(Headless::openedAddresses(), std::vector<std::string>{test.address});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayPostTest,
    testing::Values(
        PostCase{"ReplayTaken", 1000, token + "\n", true, addressOf1000 + "&replay=" + token},
        PostCase{"AnswerWithoutLineBreak", 1000, token, true, addressOf1000 + "&replay=" + token},
        PostCase{"NoServer", 1000, std::nullopt, true, addressOf1000},
        PostCase{"AnswerNoToken", 1000, "abc&command=register\n", true, addressOf1000},
        PostCase{"EmptyAnswer", 1000, "\n", true, addressOf1000},
        PostCase{"AnswerTooLong", 1000, std::string(65, 'a') + "\n", true, addressOf1000},
        PostCase{"NoReplay", std::nullopt, token + "\n", false, addressOf1000},
        PostCase{"ReplayOfALowerScore", 900, token + "\n", false, addressOf1000}),
    [](const testing::TestParamInfo<PostCase>& info) { return info.param.name; });

} // namespace
