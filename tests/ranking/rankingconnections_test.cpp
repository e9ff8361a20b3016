// The real rukato-ranking on a real SQLite file against hostile and unusual
// clients: connections held from one address while another address is
// served, and from several addresses of one IPv6 /64 while another /64 is,
// headers that never end, the framings a proxy could read another way,
// Expect: 100-continue, and the web game's entity tags.
#include "ranking/http/formdecoding.h"
#include "tests/ranking/privatenetwork.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using RankingTests::apiRanking;
using RankingTests::RankingServerProcess;
using RankingTests::registrationFields;
using RankingTests::request;
using RankingTests::statusOf;

const std::string script = "/cgi-bin/ranking/ranking.cgi";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A TCP connection to the server from a chosen address, so that one test
// can be several clients: from a loopback IPv4 address to 127.0.0.1, or
// from an IPv6 address of a private network (privatenetwork.h) to the
// server's address `to` there.
class ConnectionFrom {
public:
  ConnectionFrom(const char* source, unsigned short port, const char* to = "127.0.0.1") {
    sockaddr_storage local{};
    sockaddr_storage server{};
    socklen_t size = sizeof(sockaddr_in);
    auto* local4 = reinterpret_cast<sockaddr_in*>(&local);
    auto* server4 = reinterpret_cast<sockaddr_in*>(&server);
    auto* local6 = reinterpret_cast<sockaddr_in6*>(&local);
    auto* server6 = reinterpret_cast<sockaddr_in6*>(&server);
    // The address family comes from parsing: source and `to` must both be IPv4 or both IPv6. A
    // mixed pair reaches the else branch and leaves the object unconnected, so an IPv6 source
    // needs an explicit `to`, the default being IPv4.
    if (inet_pton(AF_INET, source, &local4->sin_addr) == 1 &&
        inet_pton(AF_INET, to, &server4->sin_addr) == 1) {
      // The local port stays zero from the initialization above, so the kernel picks a free one
      // and many connections can share one source address.
      local4->sin_family = server4->sin_family = AF_INET;
      server4->sin_port = htons(port);
    } else if (inet_pton(AF_INET6, source, &local6->sin6_addr) == 1 &&
               inet_pton(AF_INET6, to, &server6->sin6_addr) == 1) {
      local6->sin6_family = server6->sin6_family = AF_INET6;
      server6->sin6_port = htons(port);
      size = sizeof(sockaddr_in6);
    } else {
      return;
    }
    socket = ::socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // An address of a routed prefix is this machine's without being any
    // interface's.
    const int freeBind = 1;
    setsockopt(socket, IPPROTO_IP, IP_FREEBIND, &freeBind, sizeof freeBind);
    // A failed bind or connect ends in the same state as a failed socket(): -1, with nothing left
    // open. The constructor does not throw; a test learns of it from connected().
    if (socket >= 0 && (bind(socket, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
                        connect(socket, reinterpret_cast<sockaddr*>(&server), size) != 0)) {
      close(socket);
      socket = -1;
    }
  }
  // The destructor closes the descriptor, so a copy would close it twice. Tests that hold many
  // connections keep them through unique_ptr.
  ConnectionFrom(const ConnectionFrom&) = delete;
  ConnectionFrom& operator=(const ConnectionFrom&) = delete;
  ~ConnectionFrom() {
    if (socket >= 0) {
      close(socket);
    }
  }

  // Tells whether the constructor's connect succeeded. It stays true after the server hangs up;
  // closed() reports that.
  bool connected() const { return socket >= 0; }

  // One call without a retry, so a partial send counts as failure. MSG_NOSIGNAL turns writing to a
  // connection the server has dropped into a false result, where SIGPIPE would end the test
  // process.
  bool send(const std::string& bytes) {
    return socket >= 0 && ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(bytes.size());
  }

  // What arrives until the server closes or `until` is in it or time is up.
  std::string receive(std::chrono::milliseconds timeout, const std::string& until = {}) {
    std::string received;
    // One deadline covers the whole call, so a server that trickles bytes cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // closed() speaks of the latest receive() only. If that one stopped at `until` or ran out of
    // time, it gives false, even if the server closes a moment later.
    closedByServer = false;
    // `until` is looked for in everything received so far, so a marker split between two reads is
    // still found. When it is empty, the loop runs to the close or the deadline.
    while (socket >= 0 && (until.empty() || !contains(received, until))) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{socket, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        break;
      }
      char bytes[4096];
      const ssize_t count = recv(socket, bytes, sizeof bytes, 0);
      // Zero is an orderly close and a negative count an error such as a reset; both are taken as
      // the server having ended the connection.
      if (count <= 0) {
        closedByServer = true;
        break;
      }
      received.append(bytes, static_cast<std::size_t>(count));
    }
    return received;
  }
  bool closed() const { return closedByServer; }

private:
  int socket = -1;
  bool closedByServer = false;
};

std::string registrationBody(std::uint32_t score, const std::string& name) {
  return Ranking::encodeForm(registrationFields(score, name));
}

std::string postRequest(const std::string& body, const std::string& extraHeaders = {}) {
  // `extraHeaders` must end each of its lines with CRLF, because the blank line that closes the
  // header follows directly. No "Connection: close" is sent, so callers read up to a marker such
  // as "</html>" instead of waiting for the close.
  return "POST " + script +
         " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// The bytes cut into so many pieces, as a slow client sends them.
std::vector<std::string> inPieces(const std::string& bytes, std::size_t pieces) {
  std::vector<std::string> cut;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    // Both cut points are rounded down from the same formula, so neighbouring pieces meet without
    // gap or overlap. Ten bytes in four pieces begin at 0, 2, 5 and 7 and have sizes 2, 3, 2 and
    // 3. More pieces than bytes makes some of them empty.
    const std::size_t begin = piece * bytes.size() / pieces;
    cut.push_back(bytes.substr(begin, (piece + 1) * bytes.size() / pieces - begin));
  }
  return cut;
}

// Runs servers on one SQLite file in a scratch directory of the test. The server returned by
// start() belongs to the test body, so it is destroyed before the directory that holds its
// database and log.
class ConnectionsFixture : public testing::Test {
protected:
  std::unique_ptr<RankingServerProcess> start(std::vector<std::string> arguments = {}) {
    // The rate limit is set to 0 so that a refusal seen in these tests comes from the connection
    // or framing rules and not from the number of registrations.
    arguments.insert(arguments.begin(),
                     {"--database", "sqlite:" + (scratch.path / "ranking.sqlite").string(),
                      "--rate-limit", "0"});
    // The counter gives a second server in the same test a log of its own; the first writes
    // server-1.log.
    auto server = std::make_unique<RankingServerProcess>(
        scratch.path / ("server-" + std::to_string(++servers) + ".log"), arguments);
    EXPECT_TRUE(server->started()) << server->log();
    return server;
  }

  ScratchDirectory scratch;
  int servers = 0;
};

struct HeldConnections {
  const char* name;
  int count;            // connections from 127.0.0.1
  std::string sentEach; // what each of them sends, and then nothing more
  std::vector<std::string> arguments;

  friend void PrintTo(const HeldConnections& row, std::ostream* out) { *out << row.name; }
};

class OneAddressTest : public ConnectionsFixture,
                       public testing::WithParamInterface<HeldConnections> {};

TEST_P(OneAddressTest, CannotTakeTheServerFromAnotherAddress) {
  const HeldConnections& attack = GetParam();
  auto server = start(attack.arguments);
  std::vector<std::unique_ptr<ConnectionFrom>> held;
  // Neither connecting nor sending is checked here: the server may turn holders away as it likes.
  // What the test asserts is the service the other address gets.
  for (int i = 0; i < attack.count; ++i) {
    held.push_back(std::make_unique<ConnectionFrom>("127.0.0.1", server->port()));
    if (!attack.sentEach.empty()) {
      held.back()->send(attack.sentEach);
    }
  }
  // Nothing signals that the server has taken in the held connections, so it gets a moment to do
  // so before the other client arrives.
  std::this_thread::sleep_for(300ms);
  ConnectionFrom other("127.0.0.2", server->port());
  ASSERT_TRUE(other.connected());
  ASSERT_TRUE(other.send(postRequest(registrationBody(777, "Other"))));
  // The connection is kept open after the answer, so without the marker this would wait the full
  // five seconds. Number 1 is expected because the database is new and holds no other score.
  const std::string registered = other.receive(5s, "</html>");
  EXPECT_EQ(statusOf(registered), 200) << registered.substr(0, 200);
  EXPECT_TRUE(contains(registered, "Registered: <bdi>Other</bdi> is number 1 with 777."));
  // `other` is still open here, so this is a second connection of the same address while the
  // holders keep theirs.
  ConnectionFrom reader("127.0.0.2", server->port());
  ASSERT_TRUE(reader.send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(statusOf(reader.receive(5s)), 200);
  // Frees the held places first, so that the query for the ranking does not compete with them for
  // a connection.
  held.clear();
  EXPECT_EQ(apiRanking(server->port()).names, std::vector<std::string>{"Other"});
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, OneAddressTest,
    testing::Values(
        HeldConnections{"ThousandIdle", 1000, "", {}},
        HeldConnections{
            "ThousandUnfinishedHeaders", 1000, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ", {}},
        HeldConnections{"AFullServerWithinThePerClientLimit",
                        8,
                        "",
                        {"--max-connections", "8", "--max-connections-per-client", "8"}}),
    [](const testing::TestParamInfo<HeldConnections>& info) { return info.param.name; });

struct PastTheClientLimit {
  const char* name;
  std::vector<std::string> arguments;
  // 0 stands for a connection closed without an answer, which is what statusOf() gives for empty
  // text.
  int status; // of a request on one connection more than the limit

  friend void PrintTo(const PastTheClientLimit& row, std::ostream* out) { *out << row.name; }
};

class ClientLimitTest : public ConnectionsFixture,
                        public testing::WithParamInterface<PastTheClientLimit> {};

// A reverse proxy carries every client's connections from its one address.
TEST_P(ClientLimitTest, BindsEveryAddressButATrustedProxy) {
  // A copy, because GetParam() gives a const reference and the limit has to be added.
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--max-connections-per-client", "4"});
  auto server = start(arguments);
  std::vector<std::unique_ptr<ConnectionFrom>> held;
  // Exactly as many as the limit of 4, so the next connection is the first one past it.
  for (int i = 0; i < 4; ++i) {
    held.push_back(std::make_unique<ConnectionFrom>("127.0.0.1", server->port()));
  }
  std::this_thread::sleep_for(200ms);
  ConnectionFrom fifth("127.0.0.1", server->port());
  // The result of send() is left unchecked, since the server may have closed the connection
  // already. "Connection: close" makes an answered request end in a close too, so the closed()
  // check below holds for both rows.
  fifth.send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusOf(fifth.receive(5s)), GetParam().status);
  EXPECT_TRUE(fifth.closed());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, ClientLimitTest,
    testing::Values(PastTheClientLimit{"AClient", {}, 0},
                    PastTheClientLimit{"ATrustedProxy", {"--trusted-proxy", "127.0.0.1"}, 200}),
    [](const testing::TestParamInfo<PastTheClientLimit>& info) { return info.param.name; });

// Clients of whole /64s, reaching the server directly in a network of the
// test's own: connections held from several addresses of one /64, then
// newcomers.
struct Slash64Holders {
  const char* name;
  std::vector<std::string> arguments;
  // Addresses holding a connection each, opened in this order.
  std::vector<const char*> held;
  // Then each of these asks on a connection of its own: the status it gets
  // (0: closed unanswered).
  std::vector<std::pair<const char*, int>> newcomers;
  // Whether each held connection is still served afterwards.
  std::vector<bool> heldServed;

  friend void PrintTo(const Slash64Holders& row, std::ostream* out) { *out << row.name; }
};

class Slash64Test : public ConnectionsFixture,
                    public testing::WithParamInterface<Slash64Holders> {};

// Without "Connection: close" the connection outlives the answer, so the same one can be asked
// again after the newcomers.
const std::string healthCheck = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";

// A request on a kept connection: the status of its answer.
int statusOnKept(ConnectionFrom& connection) {
  // Reading stops at "ok\n", the end of the answer's body, as the connection stays open. On one
  // the server has dropped, nothing arrives and the status is 0, which is how a displaced holder
  // is recognized.
  connection.send(healthCheck);
  return statusOf(connection.receive(5s, "ok\n"));
}

TEST_P(Slash64Test, CountsAsOneClient) {
  // The server is reached at an address of a /64 of its own.
  if (const auto whyNot = RankingTests::enterPrivateNetwork(
          {"2001:db8:1::/64", "2001:db8:1:1::/64", "2001:db8:2::/64", "2001:db8:9::/64"})) {
    GTEST_SKIP() << *whyNot;
  }
  const Slash64Holders& row = GetParam();
  std::vector<std::string> arguments = row.arguments;
  arguments.insert(arguments.end(), {"--listen", "[::]:0"});
  // Must follow enterPrivateNetwork(): a child process inherits the namespace its parent is in
  // when it starts, and a server started earlier would not be reachable at these addresses.
  auto server = start(arguments);
  std::vector<std::unique_ptr<ConnectionFrom>> held;
  for (const char* address : row.held) {
    held.push_back(std::make_unique<ConnectionFrom>(address, server->port(), "2001:db8:9::1"));
    ASSERT_TRUE(held.back()->connected()) << address;
    // Answered, so admitted before the next.
    ASSERT_EQ(statusOnKept(*held.back()), 200) << address;
  }
  // Newcomers come one at a time and in order, and what one of them displaces stays displaced for
  // the next.
  for (const auto& [address, status] : row.newcomers) {
    ConnectionFrom newcomer(address, server->port(), "2001:db8:9::1");
    // This holds even for newcomers expected to get 0: the kernel completes the TCP handshake for
    // a listening socket before the server decides about the connection.
    ASSERT_TRUE(newcomer.connected()) << address;
    newcomer.send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(newcomer.receive(5s)), status) << address;
    EXPECT_TRUE(newcomer.closed()) << address;
  }
  // Asked after all the newcomers, in the order of opening, so that position i answers for
  // `held[i]` of the row.
  std::vector<bool> served;
  for (const auto& connection : held) {
    served.push_back(statusOnKept(*connection) == 200);
  }
  EXPECT_EQ(served, row.heldServed);
}

// Three addresses of one /64, far apart in its lower 64 bits.
const std::vector<const char*> threeOfOneSlash64{"2001:db8:1::a", "2001:db8:1:0:8000::b",
                                                 "2001:db8:1:0:ffff:ffff:ffff:ffff"};

// In the first row three holders reach the limit of 3, so ::d is refused while the first
// connections of 2001:db8:1:1::/64 and 2001:db8:2::/64 are served. In the second, the limit is 2
// and 2001:db8:1::/64 holds two, its neighbour one: the neighbour's ::b is its second and gets
// 200, while ::c would be a third and gets 0.
INSTANTIATE_TEST_SUITE_P(
    Peers, Slash64Test,
    testing::Values(
        Slash64Holders{"ItsLimitBindsEveryAddressOfIt",
                       {"--max-connections-per-client", "3"},
                       threeOfOneSlash64,
                       {{"2001:db8:1::d", 0}, {"2001:db8:1:1::a", 200}, {"2001:db8:2::1", 200}},
                       {true, true, true}},
        Slash64Holders{"TwoSlash64sSideBySide",
                       {"--max-connections-per-client", "2"},
                       {"2001:db8:1::a", "2001:db8:1:1::a", "2001:db8:1::b"},
                       {{"2001:db8:1:1::b", 200}, {"2001:db8:1::c", 0}},
                       {true, true, true}},
        // Full: a newcomer of another /64 takes the oldest connection of the
        // /64 holding most; one more of that /64 gets nothing.
        Slash64Holders{"AFullServerMakesRoomForAnotherSlash64",
                       {"--max-connections", "3", "--max-connections-per-client", "4"},
                       threeOfOneSlash64,
                       {{"2001:db8:1::d", 0}, {"2001:db8:2::1", 200}},
                       {false, true, true}}),
    [](const testing::TestParamInfo<Slash64Holders>& info) { return info.param.name; });

TEST_F(ConnectionsFixture, AHeaderHasItsOwnDeadlineAndABodyTheRequests) {
  auto server = start({"--header-timeout", "1000", "--request-timeout", "20000"});
  // Idle, and a header sent in pieces over 3 s: both dropped unanswered.
  ConnectionFrom idle("127.0.0.1", server->port());
  ConnectionFrom trickling("127.0.0.1", server->port());
  const std::string header = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Padding: 0123456789\r\n\r\n";
  // Ten pieces 300 ms apart never leave a gap near the 1000 ms deadline. A timer restarted by
  // arriving bytes would let this header through; only one that covers the whole header drops it,
  // at about the fourth piece (1.2 s).
  for (const std::string& piece : inPieces(header, 10)) {
    std::this_thread::sleep_for(300ms);
    // Not asserted, because the later pieces are sent to a connection the server should have
    // dropped by then.
    trickling.send(piece);
  }
  EXPECT_EQ(statusOf(trickling.receive(5s)), 0) << "answered a header that took too long";
  EXPECT_TRUE(trickling.closed());
  // The idle connection was opened first and has waited more than 3 s, so its close should already
  // be there to read.
  EXPECT_EQ(statusOf(idle.receive(5s)), 0);
  EXPECT_TRUE(idle.closed());
  // A body that takes longer than the header's deadline, within the
  // request's, is read and stored.
  ConnectionFrom slowBody("127.0.0.1", server->port());
  const std::string body = registrationBody(555, "Patient");
  const std::string whole = postRequest(body);
  // The header, with its blank line, goes out at once and so meets its deadline; just the body is
  // slow.
  ASSERT_TRUE(slowBody.send(whole.substr(0, whole.size() - body.size())));
  // Four pieces 500 ms apart take 2 s: past the header's 1 s, well within the request's 20 s. Here
  // each send is asserted, since the connection has to survive.
  for (const std::string& piece : inPieces(body, 4)) {
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(slowBody.send(piece));
  }
  EXPECT_EQ(statusOf(slowBody.receive(5s, "</html>")), 200);
  EXPECT_EQ(apiRanking(server->port()).names, std::vector<std::string>{"Patient"});
}

struct Framing {
  const char* name;
  std::string request;
  int status;
  bool closed; // the connection closed after the answer
  bool stored; // the registration in it is in the database

  friend void PrintTo(const Framing& row, std::ostream* out) { *out << row.name; }
};

class FramingTest : public ConnectionsFixture, public testing::WithParamInterface<Framing> {};

TEST_P(FramingTest, IsAnsweredAsHttpSays) {
  const Framing& framing = GetParam();
  auto server = start();
  ConnectionFrom client("127.0.0.1", server->port());
  ASSERT_TRUE(client.send(framing.request));
  // Without a marker this reads until the close or for the full 1.5 s. That wait is what gives
  // closed() == false its meaning: the server had time to close and did not.
  const std::string answer = client.receive(1500ms);
  EXPECT_EQ(statusOf(answer), framing.status) << answer.substr(0, 300);
  EXPECT_EQ(client.closed(), framing.closed);
  EXPECT_EQ(apiRanking(server->port()).names.size(), framing.stored ? 1U : 0U);
}

// Shared by the framing rows and the Expect test, which looks for the name "Framed" in the
// ranking.
const std::string body = registrationBody(4321, "Framed");

std::string chunked(const std::string& bytes) {
  char size[16];
  // Chunk sizes are hexadecimal: 26 bytes are announced as "1a". `bytes` must not be empty, as a
  // chunk of size 0 ends the body and the closing "0" line would be left over as the start of
  // another request.
  std::snprintf(size, sizeof size, "%zx", bytes.size());
  return std::string(size) + "\r\n" + bytes + "\r\n0\r\n\r\n";
}

std::string formHeader(const std::string& version) {
  // Leaves the header open: the caller adds the framing lines and the blank line. No
  // Content-Length is set here, so a row has just the framing it spells out.
  return "POST " + script + " HTTP/" + version +
         "\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
}

// In "ALengthBesideChunked" the length counts the bare body, not the chunk lines around it, so the
// two headers put the end of the request at different bytes. The body of the gzip row is not
// compressed; the coding's name alone has to bring the 501. The HTTP/1.0 row with a coding asks
// for keep-alive, so its close comes from the error, whereas "Http10NeedsNoHost" closes because
// that version does so by default.
INSTANTIATE_TEST_SUITE_P(
    Requests, FramingTest,
    testing::Values(
        Framing{"ChunkedKeepsTheConnection",
                formHeader("1.1") + "Transfer-Encoding: chunked\r\n\r\n" + chunked(body), 200,
                false, true},
        Framing{"LastCodingNotChunkedBesideALength",
                formHeader("1.1") + "Transfer-Encoding: chunked, identity\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body,
                400, true, false},
        Framing{"ALengthBesideChunked",
                formHeader("1.1") + "Transfer-Encoding: chunked\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + chunked(body),
                400, true, false},
        Framing{"LastCodingNotChunked",
                formHeader("1.1") + "Transfer-Encoding: identity\r\n\r\n" + body, 400, true, false},
        Framing{"ACodingBeforeChunked",
                formHeader("1.1") + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunked(body), 501,
                true, false},
        Framing{"TransferEncodingInHttp10",
                formHeader("1.0") + "Connection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    chunked(body),
                400, true, false},
        Framing{"NoHost", "GET /healthz HTTP/1.1\r\n\r\n", 400, true, false},
        Framing{"TwoHosts", "GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400, true,
                false},
        Framing{"Http10NeedsNoHost", "GET /healthz HTTP/1.0\r\n\r\n", 200, true, false}),
    [](const testing::TestParamInfo<Framing>& info) { return info.param.name; });

TEST_F(ConnectionsFixture, ExpectContinueIsAnsweredBeforeTheBody) {
  auto server = start();
  ConnectionFrom client("127.0.0.1", server->port());
  const std::string headerAndBody = postRequest(body, "Expect: 100-continue\r\n");
  // The body is the tail of the request, so this is where the header and its blank line end.
  const std::size_t bodyStart = headerAndBody.size() - body.size();
  ASSERT_TRUE(client.send(headerAndBody.substr(0, bodyStart)));
  // An interim response has no body and ends at its blank line. Stopping there leaves the final
  // answer for the next receive(). The body is still unsent, so a server that waited for it would
  // send nothing before the time is up.
  const std::string interim = client.receive(5s, "\r\n\r\n");
  EXPECT_TRUE(interim.starts_with("HTTP/1.1 100 Continue\r\n")) << interim;
  ASSERT_TRUE(client.send(body));
  EXPECT_EQ(statusOf(client.receive(5s, "</html>")), 200);
  EXPECT_EQ(apiRanking(server->port()).names, std::vector<std::string>{"Framed"});
  // A body too large gets the final answer at once instead.
  ConnectionFrom large("127.0.0.1", server->port());
  // The declared body is never sent, so the 413 can rest only on the announced length.
  ASSERT_TRUE(large.send("POST " + script +
                         " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                         "1000000\r\n\r\n"));
  EXPECT_EQ(statusOf(large.receive(5s)), 413);
}

// One If-None-Match value and what it should bring. It is built by a function because the tags are
// known only once the server has answered.
struct Revalidation {
  const char* name;
  // The If-None-Match sent, from the tags of the identity and gzip bodies.
  std::function<std::string(const std::string& identity, const std::string& gzip)> ifNoneMatch;
  bool gzip; // whether the request takes gzip
  int status;

  friend void PrintTo(const Revalidation& row, std::ostream* out) { *out << row.name; }
};

class WebGameTagTest : public ConnectionsFixture,
                       public testing::WithParamInterface<Revalidation> {};

TEST_P(WebGameTagTest, MatchesExactlyThePresentEncodingsTag) {
  const Revalidation& revalidation = GetParam();
  std::filesystem::create_directory(scratch.path / "web");
  // The stream is a temporary, so the page is flushed and closed at the end of this statement,
  // before the server starts. The run of spaces gives gzip something to shrink.
  std::ofstream(scratch.path / "web" / "index.html")
      << "<!doctype html><title>RuKaTo</title>" << std::string(2000, ' ') << "<p>play</p>";
  auto server = start({"--web-game", (scratch.path / "web").string()});
  const RankingTests::Reply identity = request(server->port(), "GET", "/play/");
  const RankingTests::Reply gzip =
      request(server->port(), "GET", "/play/", "", {{"Accept-Encoding", "gzip"}});
  // If the page came uncompressed, both replies would be the same encoding and the rows about
  // telling their tags apart would prove nothing.
  ASSERT_EQ(gzip.header("Content-Encoding"), "gzip");
  const std::string identityTag = identity.header("ETag");
  const std::string gzipTag = gzip.header("ETag");
  EXPECT_NE(identityTag, gzipTag);
  RankingTests::Headers headers = {
      {"If-None-Match", revalidation.ifNoneMatch(identityTag, gzipTag)}};
  if (revalidation.gzip) {
    headers.emplace_back("Accept-Encoding", "gzip");
  }
  const RankingTests::Reply again = request(server->port(), "GET", "/play/", "", headers);
  EXPECT_EQ(again.status, revalidation.status) << headers.front().second;
  // Holds for 304 as well as 200: the tag sent back is that of the encoding this request selects,
  // whatever tag it asked about.
  EXPECT_EQ(again.header("ETag"), revalidation.gzip ? gzipTag : identityTag);
}

// If-None-Match compares weakly, so the "W/" form matches. A star is a wildcard only when it
// stands alone and unquoted. For a tag "abcd", quotes included, "APrefixWithAStar" sends "ab*" and
// "AListInsideOneTag" sends "a abcd": each is one ordinary tag that differs from the page's, so
// the full page is due.
INSTANTIATE_TEST_SUITE_P(
    IfNoneMatch, WebGameTagTest,
    testing::Values(
        Revalidation{"IdentityTag", [](auto identity, auto) { return identity; }, false, 304},
        Revalidation{"GzipTag", [](auto, auto gzip) { return gzip; }, true, 304},
        Revalidation{"WeakForm", [](auto identity, auto) { return "W/" + identity; }, false, 304},
        Revalidation{"InAList", [](auto, auto gzip) { return "\"other\", " + gzip; }, true, 304},
        Revalidation{"Star", [](auto, auto) { return std::string("*"); }, false, 304},
        Revalidation{"TheOtherEncodingsTag", [](auto identity, auto) { return identity; }, true,
                     200},
        Revalidation{"APrefixWithAStar",
                     [](auto identity, auto) { return identity.substr(0, 3) + "*\""; }, false, 200},
        Revalidation{"AnotherTagWithAStar", [](auto, auto) { return std::string("\"x*\""); }, false,
                     200},
        Revalidation{"AListInsideOneTag",
                     [](auto identity, auto) { return "\"a " + identity.substr(1); }, false, 200}),
    [](const testing::TestParamInfo<Revalidation>& info) { return info.param.name; });

} // namespace
