// The real rukato-ranking on a loopback port, with a real database of each
// engine: the pages and the registration, what it refuses and how, the
// bounds on clients, the rate limit, stopping, and a database that is
// locked or whose disk is full.
#include "ranking/stores/store.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/shellcommand.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"
#include "tests/testfiles.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Ranking::FormField;
using RankingTests::apiRanking;
using RankingTests::postForm;
using RankingTests::RankingServerProcess;
using RankingTests::RawConnection;
using RankingTests::registrationFields;
using RankingTests::registryTarget;
using RankingTests::Reply;
using RankingTests::request;
using RankingTests::StoreEngine;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A scratch directory and the database address for one test's servers.
class ServerFixture : public testing::Test {
protected:
  // Starts the server on the test's database; rate limit off unless given.
  std::unique_ptr<RankingServerProcess> start(std::vector<std::string> arguments = {}) {
    // Each server of a case gets the same address, so a second one started later finds what the
    // first stored.
    arguments.insert(arguments.begin(), {"--database", database});
    // All requests of a case come from the same loopback address and would count as one client, so
    // a limit applies only where a case names one.
    if (std::find(arguments.begin(), arguments.end(), "--rate-limit") == arguments.end()) {
      arguments.insert(arguments.end(), {"--rate-limit", "0"});
    }
    // The first log is server-1.log; a server started again in the same case gets the next number
    // and does not write over the earlier log.
    auto server = std::make_unique<RankingServerProcess>(
        scratch.path / ("server-" + std::to_string(++servers) + ".log"), arguments);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. The caller gets the server even if it did not start.
    EXPECT_TRUE(server->started()) << server->log();
    return server;
  }

  // A member of the fixture, so it outlives the servers, which are locals of the test body: each
  // server is gone before its directory is removed.
  ScratchDirectory scratch;
  std::string database;
  int servers = 0;
};

class RankingServerTest : public ServerFixture, public testing::WithParamInterface<StoreEngine> {
protected:
  // The address lies in the scratch directory, so each case on each engine starts with an empty
  // ranking.
  void SetUp() override { database = GetParam().scratchAddress(scratch.path); }
};

TEST_P(RankingServerTest, TheGamesAddressShowsTheScoreItsRankAndTheForm) {
  auto server = start();
  ASSERT_TRUE(postForm(server->port(), registrationFields(5000, "Ahead")).status == 200);
  // Asking for the page registers nothing. The 5000 already stored is ahead of 1000, which gives
  // rank 2.
  const Reply page = request(server->port(), "GET", registryTarget(1000));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(contains(page.body, "<p class=\"score\">1000</p>"));
  EXPECT_TRUE(contains(page.body, "it would rank <strong>2</strong>"));
  // The score 1000 travels as the pair 8234 and 148. The form has to carry the same pair on, or
  // the registration that follows would be refused.
  EXPECT_TRUE(contains(page.body, "name=\"cryptscore\" value=\"8234\""));
  EXPECT_TRUE(contains(page.body, "name=\"checksum\" value=\"148\""));
  EXPECT_TRUE(contains(page.body, "<bdi>Ahead</bdi>"));
  // Scores of 2^31 and more come as negative numbers and are read right.
  const Reply large = request(server->port(), "GET", registryTarget(0xF0000000));
  EXPECT_EQ(large.status, 200);
  EXPECT_TRUE(contains(large.body, "<p class=\"score\">4026531840</p>"));
  EXPECT_TRUE(contains(large.body, "cryptscore\" value=\"-1879046958\""));
}

TEST_P(RankingServerTest, RegisteringShowsTheRankingWithTheNewEntryMarked) {
  auto server = start();
  postForm(server->port(), registrationFields(900, "Best"));
  const Reply registered = postForm(server->port(), registrationFields(1000, "Mouse"));
  EXPECT_EQ(registered.status, 200);
  EXPECT_TRUE(contains(registered.body, "Registered: <bdi>Mouse</bdi> is number 1 with 1000."));
  EXPECT_TRUE(contains(registered.body,
                       "<tr class=\"marked\" id=\"registered\"><td>1</td><td><bdi>Mouse</bdi>"));
  EXPECT_TRUE(contains(registered.body, "<td>2</td><td><bdi>Best</bdi></td><td>900</td>"));
  // And the ranking page, like the API, has it for everyone.
  const Reply ranking = request(server->port(), "GET", "/");
  EXPECT_TRUE(contains(ranking.body, "<td>1</td><td><bdi>Mouse</bdi></td><td>1000</td>"));
  EXPECT_FALSE(contains(ranking.body, "class=\"marked\""));
  EXPECT_EQ(apiRanking(server->port()).names, (std::vector<std::string>{"Mouse", "Best"}));
}

// bench/scripts/ranking-load asks rukato-ranking-address for its addresses and forms:
// they must be the ones the game opens and the server takes.
TEST_P(RankingServerTest, TheAddressProgramsFormsAndAddressesAreTheServers) {
  auto server = start();
  const std::string program = RankingTests::shellQuoted(RUKATO_RANKING_ADDRESS);
  EXPECT_EQ(RankingTests::runCommand(program + " registry 1000"), registryTarget(1000));
  const std::string pageTarget = RankingTests::runCommand(program + " ranking");
  const std::string form = RankingTests::runCommand(program + " registration 1000");
  const Reply registered =
      request(server->port(), "POST", pageTarget.substr(0, pageTarget.find('?')), form + "Loaded",
              {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(registered.status, 200);
  EXPECT_TRUE(contains(registered.body, "Registered: <bdi>Loaded</bdi> is number 1 with 1000."));
  const Reply page = request(server->port(), "GET", pageTarget);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(contains(page.body, "<bdi>Loaded</bdi>"));
}

TEST_P(RankingServerTest, TheSameNameAndScoreAgainAddsNothing) {
  auto server = start();
  EXPECT_EQ(postForm(server->port(), registrationFields(1000, "Mouse")).status, 200);
  const Reply again = postForm(server->port(), registrationFields(1000, " Mouse "));
  EXPECT_EQ(again.status, 200);
  EXPECT_TRUE(
      contains(again.body, "<bdi>Mouse</bdi> was already registered with 1000, at number 1"));
  EXPECT_EQ(apiRanking(server->port()).total, 1);
}

TEST_P(RankingServerTest, OrderIsByScoreAndTiesGoToTheEarlierRegistration) {
  auto server = start();
  // Three equal scores with others sent between them, so the order of the ties cannot come from
  // their being neighbours. Zero is a score like the rest.
  for (const auto& [score, name] :
       std::vector<std::pair<std::uint32_t, std::string>>{{500, "first 500"},
                                                          {900, "900"},
                                                          {500, "second 500"},
                                                          {0, "zero"},
                                                          {500, "third 500"}}) {
    ASSERT_EQ(postForm(server->port(), registrationFields(score, name)).status, 200);
  }
  const RankingTests::ApiRanking ranking = apiRanking(server->port());
  EXPECT_EQ(ranking.names,
            (std::vector<std::string>{"900", "first 500", "second 500", "third 500", "zero"}));
  EXPECT_EQ(ranking.ranks, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  // A new 500 would come after the 900 and the three 500s already there, so four are ahead of it
  // and it would rank fifth.
  EXPECT_TRUE(contains(request(server->port(), "GET", registryTarget(500)).body,
                       "it would rank <strong>5</strong>"));
}

TEST_P(RankingServerTest, PagesOfAHundredAndTheApiPage) {
  {
    // Filled through the store itself, which spares 205 requests. The block closes it before the
    // server opens the same database.
    const std::unique_ptr<Ranking::Store> store = Ranking::openStore(database);
    for (int i = 0; i < 205; ++i) {
      // Scores fall from 1000 to 796, so the order is known: pN has rank N + 1, and p99 is the
      // last on the first page.
      store->registerScore("p" + std::to_string(i), static_cast<std::uint32_t>(1000 - i), 0);
    }
  }
  auto server = start();
  const Reply first = request(server->port(), "GET",
                              "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showranking");
  EXPECT_TRUE(contains(first.body, "205 players, ranks 1 to 100"));
  EXPECT_TRUE(contains(first.body, "<td>100</td><td><bdi>p99</bdi>"));
  EXPECT_FALSE(contains(first.body, "<bdi>p100</bdi>"));
  // The link keeps the title and the command of the address that was asked for and adds the page;
  // its & signs are escaped because it stands in an attribute.
  EXPECT_TRUE(contains(first.body,
                       "rel=\"next\" href=\"/cgi-bin/ranking/ranking.cgi?title=rukato&amp;"
                       "command=showranking&amp;page=2\""));
  EXPECT_FALSE(contains(first.body, "rel=\"prev\""));
  // Two full pages leave ranks 201 to 205 for the third, which therefore has a link back but none
  // onwards.
  const Reply third = request(server->port(), "GET", "/?page=3");
  EXPECT_TRUE(contains(third.body, "205 players, ranks 201 to 205"));
  EXPECT_TRUE(contains(third.body, "<td>205</td><td><bdi>p204</bdi>"));
  EXPECT_TRUE(contains(third.body, "rel=\"prev\""));
  EXPECT_FALSE(contains(third.body, "rel=\"next\""));
  EXPECT_TRUE(
      contains(request(server->port(), "GET", "/?page=9").body, "No one is on the ranking"));

  // One above the largest limit. It is refused rather than cut down to 100, and the error is JSON
  // like the rest of the API.
  const Reply refused = request(server->port(), "GET", "/api/ranking?limit=101");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.header("Content-Type"), "application/json");
  EXPECT_TRUE(
      contains(refused.body,
               "{\"error\":\"The field \\\"limit\\\" must be a whole number from 0 to 100.\"}"))
      << refused.body;
  // The offset counts from 0 and ranks from 1, so offset 150 begins at rank 151, which is p150.
  const RankingTests::ApiRanking api = apiRanking(server->port(), "offset=150&limit=3");
  EXPECT_EQ(api.total, 205);
  EXPECT_EQ(api.names, (std::vector<std::string>{"p150", "p151", "p152"}));
  EXPECT_EQ(api.ranks, (std::vector<std::int64_t>{151, 152, 153}));
  // With no limit given the API returns 100 entries, although 205 are there.
  EXPECT_EQ(apiRanking(server->port()).names.size(), 100u);
}

// One request that must be refused: what is sent, the status expected, and a piece of text the
// answer must contain so that the refusal is for the right reason.
struct BadRequestCase {
  const char* name;
  const char* method;
  std::string target;
  std::string body;
  int status;
  const char* says;
  // The test framework finds this by the type of its argument and prints the name for a failing
  // case, not the raw bytes of the struct.
  friend void PrintTo(const BadRequestCase& c, std::ostream* out) { *out << c.name; }
};

// Namespace variables in one file are initialised from top to bottom, so the next one can be built
// from this one; the order must stay.
const std::string script = "/cgi-bin/ranking/ranking.cgi";
const std::string registry = script + "?title=rukato&command=showregistry";
// A pair that does belong together, so a case built on it is refused for its name and not for its
// numbers.
const std::string registrationPrefix = "title=rukato&command=register&cryptscore=8234&checksum=148";

std::vector<BadRequestCase> badRequests() {
  return {
      {"PairDoesNotCheck", "GET", registry + "&cryptscore=8234&checksum=149", "", 400,
       "do not belong together"},
      {"UnknownTitle", "GET",
       script + "?title=other&command=showregistry&cryptscore=8234&checksum=148", "", 400,
       "title=rukato"},
      {"NoTitle", "GET", script + "?command=showranking", "", 400, "title=rukato"},
      {"UnknownCommand", "GET", script + "?title=rukato&command=delete", "", 400,
       "Unknown command"},
      {"NoCommand", "GET", script + "?title=rukato", "", 400, "names no command"},
      {"MissingChecksum", "GET", registry + "&cryptscore=8234", "", 400, "lacks the score"},
      {"RepeatedCryptScore", "GET", registry + "&cryptscore=8234&cryptscore=8234&checksum=148", "",
       400, "more than once"},
      {"RepeatedCommand", "GET", registry + "&command=showregistry&cryptscore=8234&checksum=148",
       "", 400, "more than once"},
      {"NonNumeric", "GET", registry + "&cryptscore=abc&checksum=148", "", 400, "whole number"},
      {"PlusSign", "GET", registry + "&cryptscore=%2B8234&checksum=148", "", 400, "whole number"},
      {"PastThe32BitRange", "GET", registry + "&cryptscore=2147483648&checksum=148", "", 400,
       "whole number"},
      {"BelowThe32BitRange", "GET", registry + "&cryptscore=-2147483649&checksum=148", "", 400,
       "whole number"},
      {"BrokenEscape", "GET", registry + "&cryptscore=%8&checksum=148", "", 400, "%-escape"},
      {"BadPage", "GET", "/?page=0", "", 400, "from 1 to 10000000"},
      {"NegativePage", "GET", "/?page=-1", "", 400, "from 1 to 10000000"},
      {"PagePastTheLast", "GET", "/?page=10000001", "", 400, "from 1 to 10000000"},
      {"UnknownPath", "GET", "/cgi-bin/ranking/other.cgi", "", 404, "no page at this address"},
      {"PathOutsideTheSite", "GET", "/../../etc/passwd", "", 404, "no page at this address"},
      {"WrongMethod", "DELETE", "/", "", 405, "not allowed"},
      {"FormWithWrongNumbers", "POST", script,
       "title=rukato&command=register&cryptscore=8234&checksum=1&name=x", 400,
       "do not belong together"},
      {"FormWithShowCommand", "POST", script,
       "title=rukato&command=showregistry&cryptscore=8234&checksum=148&name=x", 400,
       "command=register"},
      {"EmptyName", "POST", script, registrationPrefix + "&name=", 400, "Please type a name"},
      {"NoName", "POST", script, registrationPrefix, 400, "Please type a name"},
      {"TwentyOneCharacters", "POST", script, registrationPrefix + "&name=" + std::string(21, 'a'),
       400, "longer than 20"},
      {"NotUtf8", "POST", script, registrationPrefix + "&name=a%FFb", 400, "not valid UTF-8"},
      {"OnlySpaces", "POST", script, registrationPrefix + "&name=+++", 400, "Please type a name"},
      {"OnlyControlCharacters", "POST", script, registrationPrefix + "&name=%01%02", 400,
       "control character"},
      {"NulInTheName", "POST", script, registrationPrefix + "&name=a%00b", 400,
       "control character"},
      {"RepeatedName", "POST", script, registrationPrefix + "&name=a&name=b", 400,
       "more than once"},
  };
}

class BadRequestTest : public ServerFixture,
                       public testing::WithParamInterface<std::tuple<StoreEngine, BadRequestCase>> {
protected:
  // The parameter is a pair of engine and request, and every request is tried on every engine,
  // each time with a new database.
  void SetUp() override { database = std::get<0>(GetParam()).scratchAddress(scratch.path); }
};

TEST_P(BadRequestTest, GetsAClearPageAndStoresNothing) {
  auto server = start();
  const BadRequestCase& c = std::get<1>(GetParam());
  RankingTests::Headers headers;
  // Turned into a string first, as comparing the two character pointers would compare addresses.
  // Without the form's content type a POST would be refused with 415 before its fields were looked
  // at.
  if (std::string(c.method) == "POST") {
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  }
  const Reply reply = request(server->port(), c.method, c.target, c.body, headers);
  EXPECT_EQ(reply.status, c.status);
  EXPECT_TRUE(contains(reply.body, c.says)) << reply.body;
  // The total is asked of the same server, which also shows that it still answers after the bad
  // request.
  EXPECT_EQ(apiRanking(server->port()).total, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BadRequestTest,
    testing::Combine(testing::ValuesIn(RankingTests::storeEngines()),
                     testing::ValuesIn(badRequests())),
    [](const testing::TestParamInfo<std::tuple<StoreEngine, BadRequestCase>>& info) {
      // The framework needs a different name for each combination, made of letters, digits and
      // underscores.
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

TEST_P(RankingServerTest, ARefusedNameShowsTheFormAgainWithWhatWasTyped) {
  auto server = start();
  // 21 letters and "<b>" make 24 characters. The name must come back uncut so that it can be
  // corrected, and escaped, so that the tag is not one in the page.
  const Reply reply =
      postForm(server->port(), registrationFields(1000, std::string(21, 'x') + "<b>"));
  EXPECT_EQ(reply.status, 400);
  EXPECT_TRUE(contains(reply.body, "The name is longer than 20 characters."));
  EXPECT_TRUE(contains(reply.body, "value=\"" + std::string(21, 'x') + "&lt;b&gt;\""));
  EXPECT_TRUE(contains(reply.body, "<form method=\"post\""));
}

TEST_P(RankingServerTest, HostileNamesAreShownAsText) {
  auto server = start();
  // Both names are within the 20 characters allowed (18 and 13), so they are stored and it is up
  // to the page to show them as text.
  const std::string hostile = "<script>x</script>";
  // The leading quote would end an attribute's value and the > its tag, so quotes have to be
  // escaped as well as angle brackets.
  const std::string quotes = "\"><img src=x>";
  ASSERT_EQ(postForm(server->port(), registrationFields(2, hostile)).status, 200);
  ASSERT_EQ(postForm(server->port(), registrationFields(1, quotes)).status, 200);
  const Reply page = request(server->port(), "GET", "/");
  EXPECT_FALSE(contains(page.body, "<script>"));
  EXPECT_FALSE(contains(page.body, "<img src=x>"));
  EXPECT_TRUE(contains(page.body, "<bdi>&lt;script&gt;x&lt;/script&gt;</bdi>"));
  EXPECT_TRUE(contains(page.body, "<bdi>&quot;&gt;&lt;img src=x&gt;</bdi>"));
  // The API gives the names exactly as typed: escaping happens when a page is written, not when a
  // name is stored.
  EXPECT_EQ(apiRanking(server->port()).names, (std::vector<std::string>{hostile, quotes}));
}

TEST_P(RankingServerTest, HealthStaticFilesAndHead) {
  auto server = start();
  const Reply health = request(server->port(), "GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  const Reply icon = request(server->port(), "GET", "/rukato.png");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.header("Content-Type"), "image/png");
  EXPECT_EQ(icon.body.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // The length is given because the text begins with a zero byte; built from the literal alone,
  // the string would be empty.
  EXPECT_EQ(request(server->port(), "GET", "/favicon.ico").body.substr(0, 4),
            std::string("\0\0\1\0", 4));
  EXPECT_TRUE(contains(request(server->port(), "GET", "/ranking.css").body, "background"));
  // HEAD gets the headers of the page without its body, so Content-Length must still tell a size
  // other than zero.
  const Reply head = request(server->port(), "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_NE(head.header("Content-Length"), "0");
  EXPECT_EQ(request(server->port(), "POST", "/healthz").status, 405);
  // The fields are those of a valid registration; only the content type is wrong, and that alone
  // must give 415.
  EXPECT_EQ(request(server->port(), "POST", script, registrationPrefix + "&name=x",
                    {{"Content-Type", "text/plain"}})
                .status,
            415);
}

TEST_P(RankingServerTest, TheLogHasOneLineARequestWithoutTheNumbers) {
  auto server = start();
  request(server->port(), "GET", registryTarget(1000));
  postForm(server->port(), registrationFields(1000, "Mouse"));
  request(server->port(), "GET", "/nowhere?secret=1");
  // The server is stopped before its log is read, so the lines of all three requests have been
  // written by then.
  server->signal(SIGTERM);
  ASSERT_TRUE(server->wait(10s));
  const std::string log = server->log();
  // Of the query only the command's name is logged. The numbers, the player's name and the unknown
  // query of /nowhere must not appear, which the last three checks look for.
  EXPECT_TRUE(contains(log, "GET /cgi-bin/ranking/ranking.cgi showregistry 200 ")) << log;
  EXPECT_TRUE(contains(log, "POST /cgi-bin/ranking/ranking.cgi register 200 ")) << log;
  EXPECT_TRUE(contains(log, "GET /nowhere 404 ")) << log;
  EXPECT_FALSE(contains(log, "8234"));
  EXPECT_FALSE(contains(log, "secret"));
  EXPECT_FALSE(contains(log, "Mouse"));
}

TEST_P(RankingServerTest, OversizedRequestsAreRefused) {
  auto server = start();
  EXPECT_EQ(request(server->port(), "GET", "/?x=" + std::string(9000, 'a')).status, 431);
  RankingTests::Headers many;
  // Seventy short headers come to little more than 1100 bytes, so it is their number that is
  // refused here and not their size.
  for (int i = 0; i < 70; ++i) {
    many.emplace_back("X-Filler-" + std::to_string(i), "1");
  }
  EXPECT_EQ(request(server->port(), "GET", "/", "", many).status, 431);
  EXPECT_EQ(request(server->port(), "POST", script,
                    registrationPrefix + "&name=" + std::string(5000, 'a'),
                    {{"Content-Type", "application/x-www-form-urlencoded"}})
                .status,
            413);
  // A body announced far larger than it is allowed to be is refused unread.
  RawConnection raw(server->port());
  ASSERT_TRUE(raw.send("POST " + script +
                       " HTTP/1.1\r\nHost: x\r\nContent-Type: "
                       "application/x-www-form-urlencoded\r\nContent-Length: 1000000000\r\n\r\n"));
  // Not one byte of the body was sent, so the 413 can only come from the announced length. A
  // server that waited for the body would run into the five seconds.
  EXPECT_EQ(RankingTests::statusOf(raw.readUntilClosed(5s)), 413);
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 200);
}

TEST_P(RankingServerTest, ASlowClientIsDropped) {
  // The whole request must arrive within one second.
  auto server = start({"--request-timeout", "1000"});
  RawConnection slow(server->port());
  ASSERT_TRUE(slow.connected());
  // 80 bytes, one every 200 ms, would take 16 seconds. No single pause is long, so a timer that
  // began again with each byte would not catch this client; the limit has to cover the request as
  // a whole.
  const std::string requestText =
      "GET / HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(40, 'p') + "\r\n\r\n";
  const auto began = std::chrono::steady_clock::now();
  bool dropped = false;
  for (const char byte : requestText) {
    if (!slow.send(std::string(1, byte))) {
      dropped = true;
      break;
    }
    // Also sets the pace: with the connection still open the read takes its 200 ms and times out.
    // Not timing out means that the server has closed it.
    const std::string answer = slow.readUntilClosed(200ms);
    if (!slow.timedOut()) {
      // A status of 0 means that no response came before the connection was closed.
      EXPECT_EQ(RankingTests::statusOf(answer), 0) << "answered a request that took too long";
      dropped = true;
      break;
    }
  }
  EXPECT_TRUE(dropped);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  // Meanwhile, and after, others are served.
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 200);
}

TEST_P(RankingServerTest, ConnectionsPastTheLimitAreClosedAtOnce) {
  auto server = start({"--max-connections", "2"});
  // Held by a pointer so that the case can close this connection halfway through and free its
  // place.
  auto first = std::make_unique<RawConnection>(server->port());
  RawConnection second(server->port());
  ASSERT_TRUE(first->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(second.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  // Gives the server time to take in both connections, so that the next is certainly the third.
  std::this_thread::sleep_for(200ms);
  RawConnection third(server->port());
  // The result is not checked: the server may have closed the connection already, and then the
  // send may fail, which is just as good.
  third.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string refused = third.readUntilClosed(5s);
  EXPECT_FALSE(third.timedOut());
  EXPECT_EQ(RankingTests::statusOf(refused), 0);
  // The two within the limit are served, and once one goes a new one is.
  first.reset();
  // The server needs a moment to notice that the first connection is gone and to count one fewer.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 200);
  // Here a timeout is the good outcome: the connection had nothing more to say but was still open.
  second.readUntilClosed(200ms);
  EXPECT_TRUE(second.timedOut()) << "the kept-alive connection was dropped";
}

TEST_P(RankingServerTest, RegistrationsAreLimitedPerClientAddress) {
  auto server = start({"--rate-limit", "3"});
  // Different names, so that these are three new registrations and use up the limit of three.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(postForm(server->port(), registrationFields(100, "p" + std::to_string(i))).status,
              200);
  }
  const Reply limited = postForm(server->port(), registrationFields(100, "p3"));
  EXPECT_EQ(limited.status, 429);
  EXPECT_TRUE(contains(limited.body, "too often"));
  // The wait is given in whole seconds. The limit is per minute, so it is at most 60, and at least
  // 1 so that a client does not come back at once.
  const int retryAfter = std::stoi(limited.header("Retry-After"));
  EXPECT_GE(retryAfter, 1);
  EXPECT_LE(retryAfter, 60);
  // A forwarded address from a proxy nobody named changes nothing.
  EXPECT_EQ(
      postForm(server->port(), registrationFields(100, "p4"), {{"X-Forwarded-For", "203.0.113.9"}})
          .status,
      429);
  // Pages are not limited.
  EXPECT_EQ(request(server->port(), "GET", registryTarget(100)).status, 200);
  // The three within the limit and no others: neither p3 nor p4 was stored.
  EXPECT_EQ(apiRanking(server->port()).total, 3);
}

TEST_P(RankingServerTest, BehindATrustedProxyTheForwardedClientIsCounted) {
  auto server = start({"--rate-limit", "2", "--trusted-proxy", "127.0.0.1"});
  const RankingTests::Headers first{{"X-Forwarded-For", "198.51.100.1"}};
  // The client claims an address; the proxy appends the one it saw.
  const RankingTests::Headers second{{"X-Forwarded-For", "198.51.100.1, 198.51.100.2"}};
  // One name with different scores, so each request is a registration of its own. Two reach the
  // limit of the first address and the third is refused.
  EXPECT_EQ(postForm(server->port(), registrationFields(1, "a"), first).status, 200);
  EXPECT_EQ(postForm(server->port(), registrationFields(2, "a"), first).status, 200);
  EXPECT_EQ(postForm(server->port(), registrationFields(3, "a"), first).status, 429);
  EXPECT_EQ(postForm(server->port(), registrationFields(3, "a"), second).status, 200);
  // The proxy's own requests without the header count as the proxy's.
  EXPECT_EQ(postForm(server->port(), registrationFields(4, "a")).status, 200);
}

TEST_P(RankingServerTest, SigtermLetsTheRequestInFlightFinish) {
  auto server = start();
  const std::string body = Ranking::encodeForm(registrationFields(1000, "Late"));
  RawConnection inFlight(server->port());
  RawConnection idle(server->port());
  ASSERT_TRUE(idle.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The header announces the whole body but only its first 10 bytes follow, so the server has a
  // request that it has begun and cannot finish yet.
  ASSERT_TRUE(inFlight.send("POST " + script +
                            " HTTP/1.1\r\nHost: x\r\nContent-Type: "
                            "application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10)));
  // Both requests must have reached the server before the signal; a connection it had not yet
  // taken in would test nothing.
  std::this_thread::sleep_for(200ms);
  server->signal(SIGTERM);
  std::this_thread::sleep_for(200ms);
  // The idle keep-alive connection is closed; no new connection is served.
  const std::string idleAnswer = idle.readUntilClosed(5s);
  EXPECT_FALSE(idle.timedOut());
  // The answer from before the signal is still there to be read; what matters is that the
  // connection ends after it.
  EXPECT_EQ(RankingTests::statusOf(idleAnswer), 200);
  // Status 0: no answer came, although a request is still being finished.
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 0);
  ASSERT_TRUE(inFlight.send(body.substr(10)));
  const std::string answer = inFlight.readUntilClosed(5s);
  EXPECT_EQ(RankingTests::statusOf(answer), 200);
  // The finished request is told that its connection will not be kept, since the server is only
  // waiting for it before it stops.
  EXPECT_TRUE(contains(answer, "Connection: close"));
  const std::optional<int> status = server->wait(10s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // A second server on the same database shows that the late registration was really stored and
  // not merely answered.
  auto again = start();
  EXPECT_EQ(apiRanking(again->port()).names, (std::vector<std::string>{"Late"}));
}

TEST_P(RankingServerTest, SigintAndSigtermStopAnIdleServerWithStatusZero) {
  // A new server for each signal, as the first one is gone after its own.
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    auto server = start();
    ASSERT_EQ(request(server->port(), "GET", "/healthz").status, 200);
    server->signal(signalNumber);
    const std::optional<int> status = server->wait(10s);
    ASSERT_TRUE(status) << "still running after signal " << signalNumber;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    EXPECT_TRUE(contains(server->log(), "rukato-ranking: stopped"));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, RankingServerTest,
                         testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

// The command line: --help and --version answer and exit 0; a wrong
// setting is refused with 2 before anything is opened.
struct CommandLineCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ from the others.
  const char* name;
  std::vector<std::string> arguments;
  int status;
  const char* says;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersOrRefuses) {
  ScratchDirectory scratch;
  const std::string output = (scratch.path / "output.txt").string();
  std::string command = RUKATO_RANKING_SERVER;
  for (const std::string& argument : GetParam().arguments) {
    command += " '" + argument + "'";
  }
  const int status = std::system((command + " >'" + output + "' 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  const std::string text = TestFiles::fileText(output);
  EXPECT_TRUE(contains(text, GetParam().says)) << text;
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "ranking.sqlite"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "--database ADDRESS"},
        CommandLineCase{"Version", {"--version"}, 0, "rukato-ranking 1.0.0"},
        CommandLineCase{"UnknownOption", {"--colour", "red"}, 2, "unknown option --colour"},
        CommandLineCase{"MissingValue", {"--listen"}, 2, "--listen needs a value"},
        CommandLineCase{"ListenWithoutPort", {"--listen", "127.0.0.1"}, 2, "ADDRESS:PORT"},
        CommandLineCase{"ListenOnAName", {"--listen", "localhost:80"}, 2, "not an IP address"},
        CommandLineCase{"PortTooLarge", {"--listen", "127.0.0.1:65536"}, 2, "from 0 to 65535"},
        CommandLineCase{"NoThreads", {"--threads", "0"}, 2, "--threads takes a number"},
        CommandLineCase{"ProxyNotAnAddress", {"--trusted-proxy", "proxy"}, 2, "not an IP address"},
        CommandLineCase{"PublicOriginWithAPath",
                        {"--public-origin", "https://rukato.example/"},
                        2,
                        "--public-origin takes"},
        CommandLineCase{"PublicOriginWithoutAScheme",
                        {"--public-origin", "rukato.example"},
                        2,
                        "--public-origin takes"},
        CommandLineCase{"WebGameFolderMissing",
                        {"--web-game", "no-such-folder", "--listen", "127.0.0.1:0"},
                        2,
                        "no-such-folder"},
        CommandLineCase{"VerifierThatIsNoProgram",
                        {"--verifier", "no-such-verifier", "--listen", "127.0.0.1:0"},
                        2,
                        "no-such-verifier is not a program"},
        CommandLineCase{"VerifierLimitsWithoutAVerifier",
                        {"--verifier-seconds", "5", "--listen", "127.0.0.1:0"},
                        2,
                        "go with --verifier"},
        CommandLineCase{"ReplayQueueOfNone", {"--replay-queue", "0"}, 2, "--replay-queue takes"},
        CommandLineCase{"UnknownDatabase",
                        {"--database", "mysql://x", "--listen", "127.0.0.1:0"},
                        2,
                        "expected sqlite:PATH"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
      return std::string(info.param.name);
    });

// ---- SQLite's own faults: a lock held by another process, a full disk ----

// Another process that holds the database's write lock until released.
class LockingProcess {
public:
  // The child process takes the lock and reports through one pipe, then waits on the other until
  // it may let go. The constructor returns only after that report, so the lock is held, or known
  // to have failed, before the case goes on.
  explicit LockingProcess(const std::string& path) {
    int ready[2];
    int release[2];
    // Without pipes there is no child. locked stays false, which the case checks, and release()
    // has nothing to do.
    if (pipe(ready) != 0 || pipe(release) != 0) {
      return;
    }
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      // The child must give up its own copy of this writing end: the pipe reports its end only
      // when all copies are closed, and the read below would otherwise wait forever.
      close(release[1]);
      // Opened after the fork, because an SQLite connection must not be carried from one process
      // into another.
      sqlite3* database = nullptr;
      sqlite3_open(path.c_str(), &database);
      const char locked =
          sqlite3_exec(database, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK ? 'y'
                                                                                            : 'n';
      (void)!write(ready[1], &locked, 1);
      // Nothing is ever written to this pipe. The read returns when the parent closes its end, or
      // when the parent dies, so the lock cannot outlast the test.
      char any;
      (void)!read(release[0], &any, 1);
      sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(database);
      // _exit and not exit: the child must not run the exit handlers of the test process it was
      // copied from, nor write out its buffered output a second time.
      _exit(0);
    }
    // With the parent's copy closed, a child that dies before reporting ends the read below with
    // no byte, and locked is false instead of the test hanging.
    close(ready[1]);
    close(release[0]);
    releaseWrite = release[1];
    char answer = 'n';
    locked = read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~LockingProcess() { release(); }

  // Closing the pipe wakes the child, and waiting for it means that the lock is really gone on
  // return. The pid is then reset, so the destructor's call after an earlier release does nothing.
  void release() {
    if (pid > 0) {
      close(releaseWrite);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }

  // Set once, by the child's report; it tells whether the lock was obtained and is not cleared by
  // release().
  bool locked = false;

private:
  pid_t pid = -1;
  int releaseWrite = -1;
};

// Gives "ok" for a sound database, or else the problems found, run together. A file that cannot be
// opened gives an empty text, which is not "ok" either.
std::string integrityOf(const std::filesystem::path& path) {
  sqlite3* database = nullptr;
  std::string result;
  // Opened without leave to create: a missing file is then an error, where a plain open would make
  // a new empty database that passes the check.
  if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        database, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "";
          // Zero asks SQLite to go on with the next row; anything else would break off the query.
          return 0;
        },
        &result, nullptr);
  }
  // Also needed when opening failed, since SQLite usually hands out a handle even then. Closing a
  // null one does nothing.
  sqlite3_close(database);
  return result;
}

using SqliteFaultTest = ServerFixture;

TEST_F(SqliteFaultTest, ADatabaseLockedByAnotherProcessGivesA503ThenWorksAgain) {
  const std::filesystem::path path = scratch.path / "ranking.sqlite";
  // This fixture has no engine parameter, so the case sets the address itself, and must do so
  // before start() uses it.
  database = "sqlite:" + path.string();
  auto server = start();
  // Done before the lock is taken, so the server has set up its tables and there is an entry to
  // read while writing is blocked.
  ASSERT_EQ(postForm(server->port(), registrationFields(500, "Before")).status, 200);
  LockingProcess lock(path.string());
  ASSERT_TRUE(lock.locked);
  const Reply refused = postForm(server->port(), registrationFields(1000, "During"));
  EXPECT_EQ(refused.status, 503);
  // The page promises that trying again is harmless, which holds because a repeated name and score
  // adds nothing.
  EXPECT_TRUE(contains(refused.body, "never stored twice")) << refused.body;
  EXPECT_EQ(refused.header("Retry-After"), "5");
  // Reading goes on beside the writer's lock.
  EXPECT_EQ(apiRanking(server->port()).names, (std::vector<std::string>{"Before"}));
  lock.release();
  EXPECT_EQ(postForm(server->port(), registrationFields(1000, "After")).status, 200);
  // "During" is not there: the registration refused with 503 was not kept back and stored once the
  // lock was gone.
  EXPECT_EQ(apiRanking(server->port()).names, (std::vector<std::string>{"After", "Before"}));
  EXPECT_TRUE(contains(server->log(), "the database is unavailable"));
}

// A tmpfs of 512 KiB of its own, for the full disk; only root may mount one.
class TinyDisk {
public:
  explicit TinyDisk(const std::filesystem::path& where) : where(where) {
    std::filesystem::create_directory(where);
    // The order matters: the mount is tried only as root. Without root, or if the mount fails,
    // mounted is false and the case is skipped.
    mounted = geteuid() == 0 &&
              mount("rukato-test", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") == 0;
  }
  ~TinyDisk() {
    if (mounted) {
      // Detaching works even while a file on the disk is still open, so a case that failed halfway
      // does not leave the mount behind.
      umount2(where.c_str(), MNT_DETACH);
    }
  }
  bool mounted = false;

private:
  std::filesystem::path where;
};

TEST_F(SqliteFaultTest, AFullDiskGivesA503AndLeavesTheDatabaseWhole) {
  // A local of the case, so it is unmounted before the fixture removes the scratch directory
  // around it. The server is declared later and therefore stopped first.
  TinyDisk disk(scratch.path / "disk");
  if (!disk.mounted) {
    GTEST_SKIP() << "needs root to mount a tmpfs";
  }
  const std::filesystem::path path = scratch.path / "disk" / "ranking.sqlite";
  database = "sqlite:" + path.string();
  auto server = start();
  std::vector<std::string> answered;
  // Stored while there is still room, so there are answered registrations that the full disk must
  // not harm.
  for (int i = 0; i < 5; ++i) {
    const std::string name = "early " + std::to_string(i);
    ASSERT_EQ(
        postForm(server->port(), registrationFields(static_cast<std::uint32_t>(i), name)).status,
        200);
    answered.push_back(name);
  }
  // Fill what is left of the disk.
  {
    std::ofstream filler(scratch.path / "disk" / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Writes blocks of 4096 bytes until one fails, which is how the full disk shows itself; the
    // stream is closed at the end of the block.
    while (filler.write(block.data(), block.size())) {
    }
  }
  int unavailable = 0;
  // The database may still have room inside the space it already holds, so some of these can
  // succeed. The loop ends at the first refusal, and 400 bounds it.
  for (int i = 0; i < 400 && unavailable == 0; ++i) {
    // Filled up to 20 characters, the longest name allowed, to use up the room quickly. "late 399"
    // is only 8 characters, so the number survives the cut and the names stay different.
    const std::string name = ("late " + std::to_string(i) + std::string(20, 'x')).substr(0, 20);
    const Reply reply =
        postForm(server->port(), registrationFields(static_cast<std::uint32_t>(1000 + i), name));
    if (reply.status == 200) {
      answered.push_back(name);
    } else {
      EXPECT_EQ(reply.status, 503);
      EXPECT_TRUE(contains(reply.body, "never stored twice"));
      ++unavailable;
    }
  }
  // The loop stops at the first refusal, so this cannot be more than one; zero would mean that the
  // disk was never full.
  EXPECT_EQ(unavailable, 1);
  // Stopped before the file is checked, so the check sees the database as the server left it and
  // not one still in use.
  server->signal(SIGTERM);
  ASSERT_TRUE(server->wait(10s));
  EXPECT_EQ(integrityOf(path), "ok");
  // With room on the disk again, the same database must take registrations as before.
  std::filesystem::remove(scratch.path / "disk" / "filler");
  auto again = start();
  EXPECT_EQ(postForm(again->port(), registrationFields(7, "after")).status, 200);
  const RankingTests::ApiRanking ranking = apiRanking(again->port(), "limit=100");
  // All that were answered with 200, and the one called "after". One more would mean that the
  // registration refused with 503 had been stored.
  EXPECT_EQ(ranking.total, static_cast<std::int64_t>(answered.size()) + 1);
  for (const std::string& name : answered) {
    EXPECT_NE(std::find(ranking.names.begin(), ranking.names.end(), name), ranking.names.end())
        << name;
  }
}

} // namespace
