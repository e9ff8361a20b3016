// The real rukato-ranking on each engine with the replays the game posts: the
// token it answers, the registration page and form that carry it, the
// registration sent on to the page of its verification, entries without a
// replay marked unverified (and refused where replays are required), and
// what the server refuses of replays and of registrations that name them.
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/replayserverfixture.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace {

using RankingTests::apiRanking;
using RankingTests::Headers;
using RankingTests::postedReplayToken;
using RankingTests::postForm;
using RankingTests::postReplay;
using RankingTests::RankingServerProcess;
using RankingTests::registrationFields;
using RankingTests::registryTarget;
using RankingTests::ReplayServerFixture;
using RankingTests::Reply;
using RankingTests::request;
using RankingTests::StoreEngine;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ReplayServerTest : public ReplayServerFixture,
                         public testing::WithParamInterface<StoreEngine> {
protected:
  std::unique_ptr<RankingServerProcess> start(std::vector<std::string> arguments = {}) {
    return ReplayServerFixture::start(GetParam().scratchAddress(scratch.path),
                                      std::move(arguments));
  }
};

TEST_P(ReplayServerTest, AScoreWithItsReplayWaitsForItsVerdict) {
  auto server = start();
  const std::string token = postedReplayToken(server->port(), "the game's inputs");
  EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{22}"))) << token;
  EXPECT_NE(postedReplayToken(server->port(), "the game's inputs"), token);

  const Reply page = request(server->port(), "GET", registryTarget(1000) + "&replay=" + token);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(contains(page.body, "name=\"replay\" value=\"" + token + "\"")) << page.body;
  EXPECT_TRUE(contains(page.body, "Your game came with the score"));

  const Reply registered = postForm(server->port(), registrationFields(1000, "Mouse", token));
  EXPECT_EQ(registered.status, 303);
  const std::string verification = "/verification?replay=" + token;
  EXPECT_EQ(registered.header("Location"), verification);
  // Sent again (the form resubmitted): the same verification.
  EXPECT_EQ(postForm(server->port(), registrationFields(1000, "Mouse", token)).header("Location"),
            verification);

  const Reply waiting = request(server->port(), "GET", verification);
  EXPECT_EQ(waiting.status, 200);
  EXPECT_TRUE(contains(waiting.body, "<h1>Your score is being verified</h1>"));
  EXPECT_TRUE(contains(waiting.body, "<meta http-equiv=\"refresh\" content=\"2\">"));
  EXPECT_TRUE(contains(waiting.body, "<p class=\"score\">1000</p>"));
  EXPECT_TRUE(contains(waiting.body, "<bdi>Mouse</bdi>"));
  EXPECT_EQ(waiting.header("Cache-Control"), "no-store");
  // No verifier runs here: nothing reaches the ranking.
  EXPECT_EQ(apiRanking(server->port()).total, 0);
}

TEST_P(ReplayServerTest, AReplayMayBeFarLargerThanAFormUpToItsLimit) {
  auto server = start({"--max-replay-bytes", "200000"});
  EXPECT_EQ(postReplay(server->port(), std::string(200'000, 'r')).status, 201);
  EXPECT_EQ(postReplay(server->port(), std::string(200'001, 'r')).status, 413);
  // A form keeps its own limit.
  std::vector<Ranking::FormField> fields = registrationFields(1000, "Mouse");
  fields.push_back({"padding", std::string(5000, 'p')});
  EXPECT_EQ(postForm(server->port(), fields).status, 413);
}

TEST_P(ReplayServerTest, AScoreWithoutItsReplayIsRegisteredUnverified) {
  auto server = start();
  const Reply page = request(server->port(), "GET", registryTarget(1000));
  EXPECT_TRUE(contains(page.body, "registered unverified"));
  EXPECT_FALSE(contains(page.body, "name=\"replay\""));
  const Reply registered = postForm(server->port(), registrationFields(1000, "Mouse"));
  EXPECT_EQ(registered.status, 200);
  EXPECT_FALSE(contains(registered.body, "class=\"verified\""));
  const RankingTests::ApiRanking ranking = apiRanking(server->port());
  ASSERT_EQ(ranking.verified.size(), 1u);
  EXPECT_FALSE(ranking.verified[0]);
}

TEST_P(ReplayServerTest, WhereReplaysAreRequiredAScoreWithoutOneIsRefused) {
  auto server = start({"--require-replays"});
  const Reply page = request(server->port(), "GET", registryTarget(1000));
  EXPECT_EQ(page.status, 403);
  EXPECT_TRUE(contains(page.body, "came without its game&#39;s replay")) << page.body;
  EXPECT_EQ(postForm(server->port(), registrationFields(1000, "Mouse")).status, 403);
  EXPECT_EQ(apiRanking(server->port()).total, 0);
  const std::string token = postedReplayToken(server->port(), "inputs");
  EXPECT_EQ(request(server->port(), "GET", registryTarget(1000) + "&replay=" + token).status, 200);
  EXPECT_EQ(postForm(server->port(), registrationFields(1000, "Mouse", token)).status, 303);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReplayServerTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

// ---- What the server refuses ----

struct RefusalCase {
  const char* name;
  std::vector<std::string> serverArguments;
  // Sends what is refused, after whatever it needs before.
  std::function<Reply(unsigned short port)> send;
  int status;
  // A part of the answer's body.
  const char* said;

  friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

class ReplayRefusalTest : public ReplayServerFixture,
                          public testing::WithParamInterface<std::tuple<StoreEngine, RefusalCase>> {
};

TEST_P(ReplayRefusalTest, IsAnsweredWithItsStatusAndWhy) {
  const auto& [engine, c] = GetParam();
  auto server = start(engine.scratchAddress(scratch.path), c.serverArguments);
  const Reply reply = c.send(server->port());
  EXPECT_EQ(reply.status, c.status) << reply.body;
  EXPECT_TRUE(contains(reply.body, c.said)) << reply.body;
}

// The registration of a replay posted with these bytes, after the first
// registration of the same token as Mouse with 1000.
std::function<Reply(unsigned short)> registeredAgain(std::uint32_t score, std::string name,
                                                     bool sameBytesNewToken) {
  return [=](unsigned short port) {
    const std::string token = postedReplayToken(port, "inputs");
    postForm(port, registrationFields(1000, "Mouse", token));
    const std::string again = sameBytesNewToken ? postedReplayToken(port, "inputs") : token;
    return postForm(port, registrationFields(score, name, again));
  };
}

Reply posting(unsigned short port, const std::string& bytes, const std::string& type,
              const Headers& headers = {}) {
  Headers all = headers;
  all.emplace_back("Content-Type", type);
  return request(port, "POST", "/api/replays", bytes, all);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayRefusalTest,
                         testing::Combine(
                             testing::ValuesIn(RankingTests::storeEngines()),
                             testing::Values(
                                 RefusalCase{"AReplayAsAForm",
                                             {},
                                             [](unsigned short port) {
                                               return posting(port, "a=b",
                                                              "application/x-www-form-urlencoded");
                                             },
                                             415,
                                             "application/octet-stream"},
                                 RefusalCase{
                                     "AnEmptyReplay",
                                     {},
                                     [](unsigned short port) { return postReplay(port, ""); },
                                     400,
                                     "The replay is empty."},
                                 RefusalCase{"AReplayTooBig",
                                             {"--max-replay-bytes", "1000"},
                                             [](unsigned short port) {
                                               return postReplay(port, std::string(1001, 'r'));
                                             },
                                             413,
                                             "too large"},
                                 RefusalCase{"AReplayFromAnotherSitesPage",
                                             {},
                                             [](unsigned short port) {
                                               return postReplay(
                                                   port, "inputs",
                                                   {{"Origin", "https://elsewhere.example"},
                                                    {"Sec-Fetch-Site", "cross-site"}});
                                             },
                                             403,
                                             "not another site"},
                                 RefusalCase{"RepliesTooOftenFromOneAddress",
                                             {"--rate-limit", "1"},
                                             [](unsigned short port) {
                                               const std::string token =
                                                   postedReplayToken(port, "inputs");
                                               return postForm(
                                                   port, registrationFields(1000, "Mouse", token));
                                             },
                                             429,
                                             "too often"},
                                 RefusalCase{"AReplayRead",
                                             {},
                                             [](unsigned short port) {
                                               return request(port, "GET", "/api/replays");
                                             },
                                             405,
                                             "Method not allowed"},
                                 RefusalCase{"ATokenThatIsNoToken",
                                             {},
                                             [](unsigned short port) {
                                               return postForm(
                                                   port,
                                                   registrationFields(1000, "Mouse", "../../etc"));
                                             },
                                             400,
                                             "is not a token this server gives"},
                                 RefusalCase{"ATokenNeverGiven",
                                             {},
                                             [](unsigned short port) {
                                               return postForm(port, registrationFields(
                                                                         1000, "Mouse",
                                                                         "AAAAAAAAAAAAAAAAAAAAAA"));
                                             },
                                             404,
                                             "no longer kept"},
                                 RefusalCase{"TheSameReplayUnderAnotherName",
                                             {},
                                             registeredAgain(1000, "Cat", false),
                                             409,
                                             "under another name or score"},
                                 RefusalCase{"TheSameReplayWithARaisedScore",
                                             {},
                                             registeredAgain(5000, "Mouse", false),
                                             409,
                                             "under another name or score"},
                                 RefusalCase{"TheSameGamePostedTwice",
                                             {},
                                             registeredAgain(1000, "Cat", true),
                                             409,
                                             "a game registers once"},
                                 RefusalCase{
                                     "AFloodBeyondTheQueue",
                                     {"--replay-queue", "2"},
                                     [](unsigned short port) {
                                       for (int i = 0; i < 2; ++i) {
                                         postForm(port,
                                                  registrationFields(
                                                      1000, "p" + std::to_string(i),
                                                      postedReplayToken(
                                                          port, "inputs " + std::to_string(i))));
                                       }
                                       return postForm(port, registrationFields(
                                                                 1000, "late",
                                                                 postedReplayToken(port, "late")));
                                     },
                                     503,
                                     "send the form again in a minute"},
                                 RefusalCase{"TheVerificationOfNoReplay",
                                             {},
                                             [](unsigned short port) {
                                               return request(
                                                   port, "GET",
                                                   "/verification?replay=AAAAAAAAAAAAAAAAAAAAAA");
                                             },
                                             404,
                                             "keeps no replay at this address"},
                                 RefusalCase{"TheVerificationOfAReplayNotRegistered",
                                             {},
                                             [](unsigned short port) {
                                               return request(
                                                   port, "GET",
                                                   "/verification?replay=" +
                                                       postedReplayToken(port, "inputs"));
                                             },
                                             409,
                                             "waits for its registration"},
                                 RefusalCase{"TheVerificationOfNoToken",
                                             {},
                                             [](unsigned short port) {
                                               return request(port, "GET",
                                                              "/verification?replay=%3Cb%3E");
                                             },
                                             400,
                                             "is not a token this server gives"})),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

} // namespace
