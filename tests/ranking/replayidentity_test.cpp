// The tokens the server gives for replays and the digests that tell one game
// from another, however its file is written.
#include "framework/replayfile.h"
#include "ranking/verification/replayidentity.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Morvane::FrameInput;
using Morvane::ReplayFile;

// Each generated token must pass the same check that is applied to tokens from outside, so a
// change to the generator's length or alphabet has to keep isReplayToken in step.
TEST(ReplayTokenTest, IsShortUnguessableAndFitsAnAddress) {
  std::set<std::string> tokens;
  for (int i = 0; i < 1000; ++i) {
    const std::string token = Ranking::newReplayToken();
    EXPECT_EQ(token.size(), 22u);
    EXPECT_TRUE(Ranking::isReplayToken(token)) << token;
    tokens.insert(token);
  }
  // The set drops repeats, so a single token given twice would leave 999 here.
  EXPECT_EQ(tokens.size(), 1000u);
}

TEST(ReplayTokenTest, OnlyLettersDigitsDashesAndUnderscoresUpTo64) {
  // The lengths 64 and 65 sit on either side of the limit. The case with a NUL passes its length
  // of 3, since the literal alone would stop at the NUL and become "a", made only of allowed
  // characters.
  const struct {
    std::string text;
    bool token;
  } cases[] = {{"AZaz09-_", true},
               {std::string(64, 'a'), true},
               {"", false},
               {std::string(65, 'a'), false},
               {"a b", false},
               {"a/b", false},
               {"..", false},
               {"a%2Fb", false},
               {"a\nb", false},
               {std::string("a\0b", 3), false},
               {"\xc3\xa9t\xc3\xa9", false},
               {"a+b", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Ranking::isReplayToken(c.text), c.token) << c.text;
  }
}

std::string bytesOf(const ReplayFile& replay) {
  const std::vector<std::uint8_t> encoded = replay.encode();
  return {encoded.begin(), encoded.end()};
}

ReplayFile game(std::uint32_t seed) {
  ReplayFile replay;
  replay.seed = seed;
  FrameInput input;
  input.focused = true;
  for (int i = 0; i < 50; ++i) {
    // Integer division holds each value for ten frames: 0 to 9 give keys 0, 10 to 19 give 1, up to
    // 4 for the last ten.
    input.keys = static_cast<std::uint8_t>(i / 10);
    replay.append(input);
  }
  replay.startBestScore = 100;
  replay.claimedScore = 2000;
  return replay;
}

TEST(ReplayDigestTest, IsTheGamesWhateverItsHeadersScores) {
  const std::string digest = Ranking::replayDigest(bytesOf(game(7)));
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
  ReplayFile otherScores = game(7);
  otherScores.startBestScore = 99'999;
  otherScores.claimedScore = 1;
  EXPECT_EQ(Ranking::replayDigest(bytesOf(otherScores)), digest);
  EXPECT_NE(Ranking::replayDigest(bytesOf(game(8))), digest);
  ReplayFile otherInput = game(7);
  // One more reading, even a default one, makes it a different game.
  otherInput.append(FrameInput());
  EXPECT_NE(Ranking::replayDigest(bytesOf(otherInput)), digest);
}

TEST(ReplayDigestTest, OfTheSameGameWithItsRunsWrittenApart) {
  const std::string joined = bytesOf(game(7));
  // The first run (ten readings of no key, focused: repeat 10, flags 1, keys
  // 0) written as runs of 4 and 6.
  const std::size_t run = ReplayFile::headerBytes;
  // The length 3 is explicit because the last byte is a NUL, which would otherwise cut the literal
  // to two bytes.
  ASSERT_EQ(joined.substr(run, 3), std::string("\x0a\x01\x00", 3));
  const std::string apart =
      joined.substr(0, run) + std::string("\x04\x01\x00\x06\x01\x00", 6) + joined.substr(run + 3);
  std::string error;
  // The rewritten bytes must still parse, or the comparison below would not be between two valid
  // replays.
  ASSERT_TRUE(ReplayFile::parse(
      std::span(reinterpret_cast<const std::uint8_t*>(apart.data()), apart.size()), error))
      << error;
  EXPECT_EQ(Ranking::replayDigest(apart), Ranking::replayDigest(joined));
}

TEST(ReplayDigestTest, OfBytesThatAreNoReplayIsTheirOwn) {
  EXPECT_EQ(Ranking::replayDigest(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Ranking::replayDigest("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Unparsable inputs must not all fall back to one shared digest.
  EXPECT_NE(Ranking::replayDigest("abd"), Ranking::replayDigest("abc"));
}

} // namespace
