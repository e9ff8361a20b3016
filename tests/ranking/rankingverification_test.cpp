// The real rukato-ranking on each engine with the real rukato-verify-replay:
// a game the real program recorded (rukato-replay with random input, which
// saves the replay of its best score) registers verified; the same game
// with a raised score, cut short, with one stretch of input changed, as
// random bytes, never reaching Game Over, or replaying past the verifier's
// processor time is refused with its reason and registers nothing, while the
// queue goes on and the pages answer; on PostgreSQL an instance without a
// verifier queues what another instance's verifier proves.
#include "framework/replayfile.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/replayserverfixture.h"
#include "tests/ranking/scratchpostgres.h"
#include "tests/ranking/storeengines.h"
#include "tests/replayedits.h"
#include "tests/scratchdirectory.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Morvane::FrameInput;
using Morvane::ReplayFile;
using RankingTests::apiRanking;
using RankingTests::postForm;
using RankingTests::RankingServerProcess;
using RankingTests::registrationFields;
using RankingTests::Reply;
using RankingTests::request;
using RankingTests::StoreEngine;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string text(const TestFiles::Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

TestFiles::Bytes bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

ReplayFile parsed(const std::string& bytes) {
  std::string error;
  const TestFiles::Bytes raw = bytesOf(bytes);
  // A failed parse is recorded as a test failure with the parser's message, and an empty replay is
  // returned so that the caller can carry on. EXPECT is needed here because ASSERT works only in
  // functions that return void.
  std::optional<ReplayFile> replay = ReplayFile::parse(raw, error);
  EXPECT_TRUE(replay) << error;
  return replay.value_or(ReplayFile());
}

// The game the real program recorded, once for the whole suite.
struct RecordedGame {
  std::string replay;
  // Taken from the claim in the recorded file. It stays 0 when the recording fails, which the
  // tests catch with ASSERT_GT before they post anything.
  std::uint32_t score = 0;
};

const RecordedGame& recordedGame() {
  // The static is initialised on the first call, so the tool runs once per test process and later
  // tests reuse the result. The fixed seeds ask for the same game each time.
  static const RecordedGame game = [] {
    const ScratchDirectory scratch;
    // The single quotes keep a tool path with spaces together as one word for the shell.
    const std::string command = std::string("'") + RUKATO_REPLAY_TOOL +
                                "' --quiet --frames 4000 --seed 12345 --random-input 1";
    RecordedGame recorded;
    if (std::system(command.c_str()) == 0) {
      // The name has no directory, so the file is read from the current directory, which the
      // command shares. The bytes are copied out before scratch is destroyed at the end of the
      // lambda.
      recorded.replay = text(TestFiles::fileBytes("rukato.replay"));
      recorded.score = parsed(recorded.replay).claimedScore;
    }
    return recorded;
  }();
  return game;
}

// The same game with its first READINGS readings, changed by CHANGE.
std::string rewritten(const std::string& bytes, std::uint32_t readings,
                      const std::function<void(std::uint32_t, FrameInput&)>& change) {
  // Parsing, editing and encoding again gives a well-formed file, so a refusal comes from what the
  // game does with the input and not from damaged bytes.
  return text(ReplayEdits::rewritten(parsed(bytes), readings, change).encode());
}

// The title, left alone for READINGS frames.
std::string idleTitle(std::uint32_t readings) {
  ReplayFile replay;
  FrameInput idle;
  // No key is set, so nothing starts a game; the window merely counts as focused.
  idle.focused = true;
  for (std::uint32_t i = 0; i < readings; ++i) {
    replay.append(idle);
  }
  return text(replay.encode());
}

class VerificationFixture : public RankingTests::ReplayServerFixture {
protected:
  // The arguments that give a server a verifier. Tests that want a server which queues replays
  // without proving them pass an empty list to start instead. Further options, such as the time
  // limit, go after these.
  static std::vector<std::string> verifying(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--verifier", RUKATO_VERIFY_TOOL, "--verifier-memory",
                                       RUKATO_VERIFIER_MEMORY_MB};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  // Posts the replay and the registration of SCORE as NAME; the
  // verification page's address.
  static std::string registerWithReplay(unsigned short port, const std::string& replay,
                                        std::uint32_t score, const std::string& name) {
    // The order matters: the replay is posted first, and the token it gives is what ties the
    // registration to it.
    const std::string token = RankingTests::postedReplayToken(port, replay);
    EXPECT_FALSE(token.empty());
    const Reply registered = postForm(port, registrationFields(score, name, token));
    // The answer is a redirect even for a replay that later proves nothing, because verifying
    // happens after the registration is taken. The Location is used as the target of the requests
    // that follow.
    EXPECT_EQ(registered.status, 303) << registered.body;
    return registered.header("Location");
  }

  // The verification page once it no longer says it is being verified
  // (within a minute).
  static Reply verdict(unsigned short port, const std::string& verification) {
    Reply page;
    // Up to 600 requests with 100 ms between them. If no verdict comes, the last page is returned
    // as it is, still with its waiting heading, and the caller's own expectations have to show it.
    for (int i = 0; i < 600; ++i) {
      page = request(port, "GET", verification);
      // Any status but 200 ends the wait at once, since a refusal is answered with 422.
      if (page.status != 200 || !contains(page.body, "<h1>Your score is being verified</h1>")) {
        return page;
      }
      std::this_thread::sleep_for(100ms);
    }
    return page;
  }
};

// Runs each test once per store engine, while the fixture itself stays without a parameter so that
// the last test can use it directly.
class VerificationTest : public VerificationFixture,
                         public testing::WithParamInterface<StoreEngine> {};

TEST_P(VerificationTest, ARecordedGameIsRegisteredVerified) {
  const RecordedGame& game = recordedGame();
  ASSERT_GT(game.score, 0u);
  auto server = start(GetParam().scratchAddress(scratch.path), verifying());
  // An entry without a replay, one point higher, puts the verified one in second place. That shows
  // that ranking goes by score and that the verified mark belongs to one row, not to the whole
  // list.
  postForm(server->port(), registrationFields(game.score + 1, "Unproved"));
  const std::string verification =
      registerWithReplay(server->port(), game.replay, game.score, "Mouse");
  const Reply page = verdict(server->port(), verification);
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_TRUE(contains(page.body, "Verified: <bdi>Mouse</bdi> is number 2 with " +
                                      std::to_string(game.score) + "."))
      << page.body;
  EXPECT_TRUE(contains(page.body, "<tr class=\"marked\" id=\"registered\"><td>2</td>"));
  const RankingTests::ApiRanking ranking = apiRanking(server->port());
  EXPECT_EQ(ranking.names, (std::vector<std::string>{"Unproved", "Mouse"}));
  EXPECT_EQ(ranking.verified, (std::vector<bool>{false, true}));
  // The token opens the registration: it is never logged.
  const std::string token = verification.substr(verification.find('=') + 1);
  EXPECT_FALSE(contains(server->log(), token));
  EXPECT_TRUE(contains(server->log(), "replay verified, score " + std::to_string(game.score)));
}

TEST_P(VerificationTest, AVerifiedEntryHandsOutItsReplayByItsPagesLink) {
  const RecordedGame& game = recordedGame();
  ASSERT_GT(game.score, 0u);
  auto server = start(GetParam().scratchAddress(scratch.path), verifying());
  postForm(server->port(), registrationFields(game.score + 1, "Unproved"));
  ASSERT_EQ(
      verdict(server->port(), registerWithReplay(server->port(), game.replay, game.score, "Mouse"))
          .status,
      200);
  // The page is kept in a named string because the match found below refers into it; a temporary
  // would be gone before the prefix and suffix are read.
  const std::string page = request(server->port(), "GET", "/").body;
  // One link, on the verified row alone.
  const std::regex link("<a class=\"replay\" href=\"(/api/entry-replay\\?entry=([0-9]+))\"");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(page, found, link)) << page;
  // Everything before the link contains Mouse and nothing after it has another link.
  EXPECT_TRUE(contains(found.prefix().str(), "<bdi>Mouse</bdi>")) << page;
  EXPECT_FALSE(contains(found.suffix().str(), "class=\"replay\"")) << page;
  const std::string address = found[1].str();
  const std::int64_t id = std::stoll(found[2].str());
  // The API gives the same address as the page for the verified entry and an empty string for the
  // other, in ranking order.
  EXPECT_EQ(apiRanking(server->port()).replays, (std::vector<std::string>{"", address}));

  const Reply replay = request(server->port(), "GET", address);
  EXPECT_EQ(replay.status, 200);
  // The server must hand back the posted file byte for byte, not an encoding made anew.
  EXPECT_EQ(replay.body, game.replay);
  EXPECT_EQ(replay.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(replay.header("Cache-Control"), "public, max-age=86400");
  const std::string tag = replay.header("ETag");
  ASSERT_TRUE(std::regex_match(tag, std::regex("\"[0-9a-f]{8}\""))) << tag;
  // HEAD must carry the same tag as GET, or a client could not use it to check its copy.
  EXPECT_EQ(request(server->port(), "HEAD", address).header("ETag"), tag);

  struct Asked {
    const char* name;
    std::string target;
    RankingTests::Headers headers;
    int status;
  };
  // If-None-Match may list several tags and compares them weakly, so W/ before the right tag still
  // gives 304. Unproved was registered just before Mouse, so its id is one lower, and one higher
  // than Mouse's names no entry.
  const std::vector<Asked> asked{
      {"kept by the client", address, {{"If-None-Match", tag}}, 304},
      {"kept among others", address, {{"If-None-Match", "\"00000000\", W/" + tag}}, 304},
      {"kept of another replay", address, {{"If-None-Match", "\"00000000\""}}, 200},
      {"an unverified entry", "/api/entry-replay?entry=" + std::to_string(id - 1), {}, 404},
      {"no such entry", "/api/entry-replay?entry=" + std::to_string(id + 1), {}, 404},
      {"no entry named", "/api/entry-replay", {}, 400},
      {"an id that is no number", "/api/entry-replay?entry=two", {}, 400},
      {"an id of 0", "/api/entry-replay?entry=0", {}, 400},
  };
  for (const Asked& a : asked) {
    const Reply reply = request(server->port(), "GET", a.target, {}, a.headers);
    EXPECT_EQ(reply.status, a.status) << a.name << ": " << reply.body;
    // Checks both directions: a 200 must carry the replay, and a 304, 400 or 404 must not.
    EXPECT_EQ(reply.body == game.replay, a.status == 200) << a.name;
  }
}

TEST_P(VerificationTest, AHangingReplayIsStoppedAtItsLimitWhileThePagesAndTheQueueGoOn) {
  const RecordedGame& game = recordedGame();
  // With a single verifier the second replay has to wait behind the first, so its verdict shows
  // that the verifier came free again.
  auto server =
      start(GetParam().scratchAddress(scratch.path),
            verifying({"--verifiers", "1", "--verifier-seconds", RUKATO_VERIFIER_SECONDS}));
  // About 2^26 frames of the title, hours of replaying: the processor
  // limit stops it.
  const std::string endless =
      registerWithReplay(server->port(), idleTitle(ReplayFile::maxReadings), game.score, "Endless");
  const std::string proved = registerWithReplay(server->port(), game.replay, game.score, "Mouse");
  // The one verifier is busy: the pages answer all the same.
  EXPECT_EQ(request(server->port(), "GET", "/").status, 200);
  // These requests come before the wait for a verdict, while the long replay is still holding the
  // verifier.
  EXPECT_EQ(request(server->port(), "GET", "/api/ranking").status, 200);
  const Reply stopped = verdict(server->port(), endless);
  EXPECT_EQ(stopped.status, 422);
  // The expected text uses the same setting that was passed to the server, so the limit can be
  // changed in the build without touching this test.
  EXPECT_TRUE(contains(stopped.body, std::string("more than ") + RUKATO_VERIFIER_SECONDS +
                                         " seconds of processor time"))
      << stopped.body;
  // The verifier takes the next replay after it.
  EXPECT_EQ(verdict(server->port(), proved).status, 200);
  EXPECT_EQ(apiRanking(server->port()).names, std::vector<std::string>{"Mouse"});
}

TEST_P(VerificationTest, AGameRegistersOnceWhateverBestScoreItsFileShows) {
  const RecordedGame& game = recordedGame();
  auto server = start(GetParam().scratchAddress(scratch.path), verifying());
  ASSERT_EQ(
      verdict(server->port(), registerWithReplay(server->port(), game.replay, game.score, "Mouse"))
          .status,
      200);
  // The best score read at start-up shows on the screen and changes nothing
  // in play: the same game in another file.
  ReplayFile copy = parsed(game.replay);
  // The file's bytes now differ while its input is the same, so a check that compared whole files
  // would let the game register a second time.
  copy.startBestScore += 1;
  const std::string token = RankingTests::postedReplayToken(server->port(), text(copy.encode()));
  ASSERT_FALSE(token.empty());
  // Posted directly because registerWithReplay expects a 303, and here the registration itself is
  // refused with 409, before any verifying.
  const Reply again = postForm(server->port(), registrationFields(game.score, "Cat", token));
  EXPECT_EQ(again.status, 409);
  EXPECT_TRUE(contains(again.body, "a game registers once")) << again.body;
  EXPECT_EQ(apiRanking(server->port()).names, std::vector<std::string>{"Mouse"});
}

TEST_P(VerificationTest, StopsWithoutWaitingForAReplayAndLeavesItQueued) {
  // The address is taken once and used for both servers, so the second one opens the queue that
  // the first one left.
  const std::string database = GetParam().scratchAddress(scratch.path);
  // A limit of 600 seconds is far beyond the 20 seconds allowed for stopping, so the limit cannot
  // be what ends the replay in time.
  auto server = start(database, verifying({"--verifier-seconds", "600"}));
  const std::string endless = registerWithReplay(server->port(), idleTitle(ReplayFile::maxReadings),
                                                 recordedGame().score, "Endless");
  // A verifier takes it at once (it was woken by the registration).
  std::this_thread::sleep_for(500ms);
  server->signal(SIGTERM);
  const std::optional<int> status = server->wait(20s);
  ASSERT_TRUE(status) << "still replaying";
  // The server must leave by its own exit with status 0; being killed by the signal would fail
  // WIFEXITED.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << server->log();
  // No verdict: the replay waits for a verifier again.
  auto again = start(database, {});
  EXPECT_TRUE(contains(request(again->port(), "GET", endless).body,
                       "<h1>Your score is being verified</h1>"));
}

INSTANTIATE_TEST_SUITE_P(Engines, VerificationTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

// ---- Replays that prove no such score ----

struct ForgeryCase {
  const char* name;
  // The replay sent for the recorded game, and the score claimed.
  std::function<std::string(const RecordedGame&)> replay;
  // A function rather than a number, because the score is not known until the game has been
  // recorded, and the table is built before that.
  std::function<std::uint32_t(const RecordedGame&)> claimed;
  // A part of the reason that the refusal page must show.
  const char* said;

  // GoogleTest finds this through the type of its argument and prints the case's name; the
  // functions inside have no readable form.
  friend void PrintTo(const ForgeryCase& c, std::ostream* out) { *out << c.name; }
};

std::uint32_t itsScore(const RecordedGame& game) {
  return game.score;
}

// The parameter is a pair, so each forgery is tried on each store engine.
class ForgeryTest : public VerificationFixture,
                    public testing::WithParamInterface<std::tuple<StoreEngine, ForgeryCase>> {};

TEST_P(ForgeryTest, IsRefusedWithItsReasonAndRegistersNothing) {
  const auto& [engine, c] = GetParam();
  const RecordedGame& game = recordedGame();
  ASSERT_GT(game.score, 0u);
  auto server = start(engine.scratchAddress(scratch.path), verifying());
  // The replay is posted and registered like a good one, even when it is random bytes:
  // registerWithReplay expects a token and a 303, and the refusal appears on the verification
  // page.
  const Reply page = verdict(server->port(), registerWithReplay(server->port(), c.replay(game),
                                                                c.claimed(game), "Forger"));
  EXPECT_EQ(page.status, 422);
  EXPECT_TRUE(contains(page.body, "Your score could not be verified"));
  EXPECT_TRUE(contains(page.body, c.said)) << page.body;
  EXPECT_TRUE(contains(page.body, "Nothing was registered."));
  // The store is empty at the start, so a total of 0 means that not even an unverified entry was
  // left behind.
  EXPECT_EQ(apiRanking(server->port()).total, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForgeryTest,
    testing::Combine(
        testing::ValuesIn(RankingTests::storeEngines()),
        testing::Values(
            ForgeryCase{"ARaisedScore", [](const RecordedGame& game) { return game.replay; },
                        [](const RecordedGame& game) { return game.score + 1; },
                        "The replay ends with a score of "},
            ForgeryCase{"CutShort",
                        [](const RecordedGame& game) {
                          // Cut in the encoded bytes, so the parser refuses the file before any
                          // replaying. The next case drops one reading from a well-formed file
                          // instead and has to be replayed.
                          return game.replay.substr(0, game.replay.size() / 2);
                        },
                        itsScore, "The replay is not valid: replay: truncated"},
            ForgeryCase{"WithoutItsLastFrame",
                        [](const RecordedGame& game) {
                          // One reading fewer and no other change: the game is then still running
                          // when its input ends.
                          return rewritten(game.replay, parsed(game.replay).readingCount() - 1,
                                           [](std::uint32_t, FrameInput&) {});
                        },
                        itsScore, "replay: never reaches Game Over"},
            // The arrows of a stretch of play mirrored: the game goes
            // another way.
            ForgeryCase{"OneStretchOfInputChanged",
                        [](const RecordedGame& game) {
                          const std::uint32_t from = parsed(game.replay).readingCount() / 2;
                          // The changed game may end with another score or not end at all, so the
                          // case expects just the heading shared by all refusals instead of a
                          // particular reason.
                          return rewritten(game.replay, parsed(game.replay).readingCount(),
                                           [from](std::uint32_t reading, FrameInput& input) {
                                             if (reading >= from && reading < from + 100) {
                                               // Swaps bits 0 and 2 and leaves the others alone:
                                               // 0x09 becomes 0x0C, while 0x05, with both set,
                                               // stays 0x05.
                                               input.keys = static_cast<std::uint8_t>(
                                                   (input.keys & ~0x05) | (input.keys & 1) << 2 |
                                                   (input.keys & 4) >> 2);
                                             }
                                           });
                        },
                        itsScore, "Your score could not be verified"},
            ForgeryCase{"RandomBytes",
                        [](const RecordedGame&) {
                          std::string bytes(4096, '\0');
                          unsigned state = 7;
                          for (char& byte : bytes) {
                            // The unsigned state wraps modulo 2^32, and the fixed start makes the
                            // bytes the same on each run. The top byte is used because the low
                            // bits of such a generator repeat after a short period. The first byte
                            // is 0xCC.
                            state = state * 1103515245u + 12345u;
                            byte = static_cast<char>(state >> 24);
                          }
                          return bytes;
                        },
                        itsScore, "replay: not a replay file"},
            ForgeryCase{"TheTitleAlone", [](const RecordedGame&) { return idleTitle(3000); },
                        itsScore, "replay: never reaches Game Over"})),
    [](const auto& info) {
      // Gives names such as the engine's, an underscore and ARaisedScore, so a failure shows both
      // halves of the pair.
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

// ---- Instances sharing the queue ----

TEST_F(VerificationFixture, AnInstanceWithoutAVerifierQueuesWhatAnothersProves) {
  const RecordedGame& game = recordedGame();
  ASSERT_GT(game.score, 0u);
  // Both servers are given this one PostgreSQL database, which is all they share: the queue and
  // the verdict pass through it.
  const std::string database = RankingTests::freshPostgresDatabase();
  auto taking = start(database, {});
  const std::string verification =
      registerWithReplay(taking->port(), game.replay, game.score, "Mouse");
  // No verifier exists yet, so the waiting page is certain here and does not depend on timing.
  EXPECT_TRUE(contains(request(taking->port(), "GET", verification).body,
                       "<h1>Your score is being verified</h1>"));
  auto proving = start(database, verifying());
  // Asked of the instance without a verifier: it has to find the verdict that the other one
  // stored.
  const Reply page = verdict(taking->port(), verification);
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_TRUE(contains(page.body, "Verified: <bdi>Mouse</bdi> is number 1"));
  // The log line shows which instance did the proving.
  EXPECT_TRUE(contains(proving->log(), "replay verified"));
}

} // namespace
