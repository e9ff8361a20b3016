// The real rukato-ranking, on a real SQLite file, against clients that try
// to get around its limits: forwarded addresses in every form proxies write
// them and IPv6 clients that take a new address of their /64 for each
// registration, through a proxy and directly in a network of the test's own
// (the rate limit); forms posted from other sites' pages
// through their visitors' browsers; and store errors logged while requests
// are logged, which must not mix their lines (the database stopped under
// the server, PostgreSQL for its errors come at once).
#include "ranking/stores/store.h"
#include "tests/ranking/privatenetwork.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/scratchpostgres.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using RankingTests::apiRanking;
using RankingTests::Headers;
using RankingTests::postForm;
using RankingTests::RankingServerProcess;
using RankingTests::registrationFields;
using RankingTests::registryTarget;
using RankingTests::Reply;
using RankingTests::request;

class AbuseFixture : public testing::Test {
protected:
  std::unique_ptr<RankingServerProcess> start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--database", "sqlite:" + databasePath.string()});
    auto server = std::make_unique<RankingServerProcess>(scratch.path / "server.log", arguments);
    EXPECT_TRUE(server->started()) << server->log();
    return server;
  }

  ScratchDirectory scratch;
  std::filesystem::path databasePath = scratch.path / "ranking.sqlite";
};

// ---- The rate limit behind a trusted proxy: whom each entry names ----

// Two registrations, each from a client: named in X-Forwarded-For through
// the proxy (empty: the proxy's own request, without the header), or the
// address it comes from.
struct TwoClientsCase {
  const char* name;
  const char* first;
  const char* second;
  // Whether the two count as one client (the second then refused).
  bool sameClient;

  friend void PrintTo(const TwoClientsCase& c, std::ostream* out) { *out << c.name; }
};

class ForwardedClientTest : public AbuseFixture,
                            public testing::WithParamInterface<TwoClientsCase> {};

Headers forwarded(const char* entries) {
  return std::string(entries).empty() ? Headers{} : Headers{{"X-Forwarded-For", entries}};
}

TEST_P(ForwardedClientTest, EachClientHasItsOwnLimitAndNoneUsesUpTheProxys) {
  const TwoClientsCase& c = GetParam();
  auto server = start({"--rate-limit", "1", "--trusted-proxy", "127.0.0.1"});
  EXPECT_EQ(postForm(server->port(), registrationFields(10, "first"), forwarded(c.first)).status,
            200);
  const Reply second =
      postForm(server->port(), registrationFields(20, "second"), forwarded(c.second));
  EXPECT_EQ(second.status, c.sameClient ? 429 : 200) << second.body;
  EXPECT_EQ(apiRanking(server->port()).total, c.sameClient ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ForwardedClientTest,
    testing::Values(
        TwoClientsCase{"Ipv6InOneSlash64", "2001:db8:1:2::7", "2001:db8:1:2:ffff::8", true},
        TwoClientsCase{"Ipv6InTwoSlash64s", "2001:db8:1:2::7", "2001:db8:1:3::7", false},
        TwoClientsCase{"Ipv4WithTwoPorts", "203.0.113.7:4444", "203.0.113.7:5555", true},
        TwoClientsCase{"TwoIpv4ClientsWithPorts", "203.0.113.7:4444", "198.51.100.9:4444", false},
        TwoClientsCase{"BracketedAndBareIpv6", "[2001:db8::7]", "2001:db8::8", true},
        TwoClientsCase{"BracketedIpv6WithPorts", "[2001:db8::7]:4444", "[2001:db8::9]:5555", true},
        TwoClientsCase{"BracketedIpv6InTwoSlash64s", "[2001:db8::7]:4444", "[2001:db8:0:1::7]:4444",
                       false},
        TwoClientsCase{"Ipv4MappedAndPlain", "::ffff:203.0.113.7", "203.0.113.7", true},
        TwoClientsCase{"ThroughASecondTrustedHop", "203.0.113.7:4444, 127.0.0.1", "203.0.113.7",
                       true},
        TwoClientsCase{"TwoEntriesThatAreNoAddress", "unknown", "_hidden", false},
        TwoClientsCase{"AnEntryThatIsNoAddressIsNotTheProxy", "unknown", "", false},
        TwoClientsCase{"TheSameEntryThatIsNoAddress", "unknown", "unknown", true},
        TwoClientsCase{"BracketsAroundIpv4", "[203.0.113.7]", "", false},
        TwoClientsCase{"PortThatIsNoNumber", "203.0.113.7:http", "", false}),
    [](const testing::TestParamInfo<TwoClientsCase>& info) {
      return std::string(info.param.name);
    });

// ---- The rate limit for IPv6 clients reaching the server directly ----

// The status of a registration posted from the address `source`.
int registerFrom(const std::string& source, unsigned short port, const std::string& name) {
  const int socket = ::socket(AF_INET6, SOCK_STREAM, 0);
  const int freeBind = 1;
  setsockopt(socket, IPPROTO_IP, IP_FREEBIND, &freeBind, sizeof freeBind);
  sockaddr_in6 from{};
  from.sin6_family = AF_INET6;
  inet_pton(AF_INET6, source.c_str(), &from.sin6_addr);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(port);
  inet_pton(AF_INET6, "2001:db8:5:6::1", &to.sin6_addr);
  std::string raw;
  if (bind(socket, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    const std::string body = Ranking::encodeForm(registrationFields(100, name));
    const std::string request = "POST /cgi-bin/ranking/ranking.cgi HTTP/1.1\r\nHost: x\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Connection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    if (send(socket, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t got; (got = recv(socket, buffer, sizeof buffer, 0)) > 0;) {
        raw.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
  close(socket);
  return RankingTests::statusOf(raw);
}

class DirectIpv6Test : public AbuseFixture, public testing::WithParamInterface<TwoClientsCase> {};

TEST_P(DirectIpv6Test, AHomesSlash64CountsOnce) {
  // Two /64s route to this machine: a client may take any address of them
  // (as one home may).
  if (const auto whyNot =
          RankingTests::enterPrivateNetwork({"2001:db8:5:6::/64", "2001:db8:5:7::/64"})) {
    GTEST_SKIP() << *whyNot;
  }
  const TwoClientsCase& c = GetParam();
  auto server = start({"--listen", "[::]:0", "--rate-limit", "1"});
  EXPECT_EQ(registerFrom(c.first, server->port(), "first"), 200);
  EXPECT_EQ(registerFrom(c.second, server->port(), "second"), c.sameClient ? 429 : 200);
  // The server listens on IPv6 only: the file itself tells what it holds.
  EXPECT_EQ(Ranking::openStore("sqlite:" + databasePath.string())->count(), c.sameClient ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, DirectIpv6Test,
    testing::Values(TwoClientsCase{"OneSlash64", "2001:db8:5:6::7", "2001:db8:5:6:ffff::8", true},
                    TwoClientsCase{"TwoSlash64s", "2001:db8:5:6::7", "2001:db8:5:7::7", false}),
    [](const testing::TestParamInfo<TwoClientsCase>& info) {
      return std::string(info.param.name);
    });

// ---- Registrations posted from other sites ----

struct OriginCase {
  const char* name;
  // "{own}" stands for http://127.0.0.1:PORT, the origin of the server's
  // own pages as a browser reaching it directly writes it.
  Headers headers;
  int status;

  friend void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }
};

class CrossSiteTest : public AbuseFixture, public testing::WithParamInterface<OriginCase> {};

TEST_P(CrossSiteTest, OnlyTheSitesOwnPagesAndNonBrowsersRegister) {
  auto server = start({"--rate-limit", "0", "--public-origin", "https://rukato.example"});
  const std::string own = "http://127.0.0.1:" + std::to_string(server->port());
  Headers headers{{"Host", "127.0.0.1:" + std::to_string(server->port())}};
  for (auto [name, value] : GetParam().headers) {
    if (const std::size_t at = value.find("{own}"); at != std::string::npos) {
      value.replace(at, 5, own);
    }
    headers.emplace_back(name, value);
  }
  const Reply reply = postForm(server->port(), registrationFields(1000, "Visitor"), headers);
  EXPECT_EQ(reply.status, GetParam().status) << reply.body;
  if (GetParam().status == 403) {
    EXPECT_NE(reply.body.find("not from another site"), std::string::npos) << reply.body;
  }
  EXPECT_EQ(apiRanking(server->port()).total, GetParam().status == 200 ? 1 : 0);
  // Pages are anyone's to show or link to.
  EXPECT_EQ(request(server->port(), "GET", registryTarget(1000), "", headers).status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, CrossSiteTest,
    testing::Values(
        OriginCase{"NeitherHeader", {}, 200},
        OriginCase{"TheServersOwnOrigin", {{"Origin", "{own}"}}, 200},
        OriginCase{"OwnOriginSameOriginFetch",
                   {{"Origin", "{own}"}, {"Sec-Fetch-Site", "same-origin"}},
                   200},
        OriginCase{"SameOriginFetchWithoutOrigin", {{"Sec-Fetch-Site", "same-origin"}}, 200},
        OriginCase{"ThePublicOrigin", {{"Origin", "https://rukato.example"}}, 200},
        OriginCase{"AnotherSite", {{"Origin", "https://elsewhere.example"}}, 403},
        OriginCase{"AnotherSiteWithTheOwnNameAhead", {{"Origin", "{own}.elsewhere.example"}}, 403},
        OriginCase{"ThePublicHostOverPlainHttp", {{"Origin", "http://rukato.example"}}, 403},
        OriginCase{"AnOpaqueOrigin", {{"Origin", "null"}}, 403},
        // What a browser sends for the pages' own form: they ask for no
        // referrer, which hides the origin of a post too.
        OriginCase{"AnOpaqueOriginOfTheSitesOwnPage",
                   {{"Origin", "null"}, {"Sec-Fetch-Site", "same-origin"}},
                   200},
        OriginCase{"AnOpaqueOriginOfASiblingSite",
                   {{"Origin", "null"}, {"Sec-Fetch-Site", "same-site"}},
                   403},
        OriginCase{"AnOpaqueOriginOfAnotherSite",
                   {{"Origin", "null"}, {"Sec-Fetch-Site", "cross-site"}},
                   403},
        OriginCase{"CrossSiteFetchWithoutOrigin", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        OriginCase{"AnotherSiteCrossSiteFetch",
                   {{"Origin", "https://elsewhere.example"}, {"Sec-Fetch-Site", "cross-site"}},
                   403}),
    [](const testing::TestParamInfo<OriginCase>& info) { return std::string(info.param.name); });

// ---- The log: whole lines while many threads write ----

// The database stopped under the server: every registration fails at once,
// on all the store's threads together, beside the requests' own lines.
TEST(ServerLogTest, StoreErrorsAndRequestsAreLoggedInWholeLines) {
  ScratchDirectory scratch;
  RankingTests::ScratchPostgres postgres;
  RankingServerProcess server(scratch.path / "server.log", {"--database", postgres.address(),
                                                            "--rate-limit", "0", "--threads", "8"});
  ASSERT_TRUE(server.started()) << server.log();
  ASSERT_EQ(postForm(server.port(), registrationFields(1, "Before")).status, 200);
  postgres.stop("immediate");
  constexpr int clients = 16;
  constexpr int registrationsEach = 40;
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < registrationsEach; ++j) {
        const std::string name = "c" + std::to_string(i) + "-" + std::to_string(j);
        refused += postForm(server.port(), registrationFields(100, name)).status == 503 ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(refused, clients * registrationsEach);

  const std::regex requestLine(R"((GET|POST|-) .+ \d{3} \d+\.\d{3} ms)");
  // The store's message, with no other line's start or end inside it.
  const std::regex storeError(
      R"(rukato-ranking: the database is unavailable: ((?!rukato-ranking|\d{3} \d+\.\d{3} ms).)+)");
  std::istringstream log(server.log());
  std::string line;
  int storeErrors = 0;
  int mixed = 0;
  while (std::getline(log, line) && mixed < 5) {
    if (line.starts_with("rukato-ranking: listening on ")) {
      continue;
    }
    if (std::regex_match(line, storeError)) {
      ++storeErrors;
    } else if (!std::regex_match(line, requestLine)) {
      ++mixed;
      ADD_FAILURE() << "a line that is not whole: \"" << line << '"';
    }
  }
  EXPECT_EQ(storeErrors, refused);
}

} // namespace
