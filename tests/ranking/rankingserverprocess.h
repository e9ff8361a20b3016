// The real rukato-ranking for the tests: started on a free loopback port
// (it is given port 0 and tells the one it took), its standard error kept in
// a file, and a small HTTP client to talk to it, both through Boost.Beast and
// byte by byte for the requests a well-behaved client would never send.
#pragma once

#include "ranking/http/formdecoding.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace RankingTests {

using namespace std::chrono_literals;

class RankingServerProcess {
public:
  // Starts the server with --listen 127.0.0.1:0 and these arguments (a
  // --listen among them takes its place), and waits until it listens;
  // started() tells whether it did.
  RankingServerProcess(const std::filesystem::path& logFile, std::vector<std::string> arguments);
  RankingServerProcess(const RankingServerProcess&) = delete;
  RankingServerProcess& operator=(const RankingServerProcess&) = delete;
  // Kills (SIGKILL) and reaps it if it still runs.
  ~RankingServerProcess();

  bool started() const { return port_ != 0; }
  unsigned short port() const { return port_; }
  pid_t processId() const { return pid; }
  void signal(int signalNumber) const;
  // The wait status once it ended within the time; empty while it runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string log() const;

private:
  std::filesystem::path logFile;
  pid_t pid = -1;
  unsigned short port_ = 0;
  std::optional<int> status;
};

struct Reply {
  int status = 0; // 0: no answer
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  std::string header(const std::string& name) const;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request on a connection of its own.
Reply request(unsigned short port, const std::string& method, const std::string& target,
              const std::string& body = {}, const Headers& headers = {});
// A POST of the form to the ranking script.
Reply postForm(unsigned short port, const std::vector<Ranking::FormField>& fields,
               const Headers& headers = {});
// A POST of a replay's bytes to /api/replays, as the game sends it.
Reply postReplay(unsigned short port, const std::string& bytes, const Headers& headers = {});
// The token the server answered for the replay posted; empty when refused.
std::string postedReplayToken(unsigned short port, const std::string& bytes);
// The address the game opens for this score, without the base address.
std::string registryTarget(std::uint32_t score);
// The fields of the registration form for this score and name, and the
// token of its replay when given.
std::vector<Ranking::FormField> registrationFields(std::uint32_t score, const std::string& name,
                                                   const std::string& replayToken = {});
// GET /api/ranking?... parsed: the names in order and the total.
struct ApiRanking {
  std::int64_t total = -1;
  std::vector<std::string> names;
  std::vector<std::int64_t> ranks;
  std::vector<bool> verified;
  // The address of each entry's replay, empty for an unverified entry.
  std::vector<std::string> replays;
};
ApiRanking apiRanking(unsigned short port, const std::string& query = {});

// A plain TCP connection for writing requests byte by byte.
class RawConnection {
public:
  explicit RawConnection(unsigned short port);
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection();

  bool connected() const { return socket >= 0; }
  // False when the server has closed the connection.
  bool send(const std::string& bytes);
  // Everything received until the server closes the connection, or until
  // the time is up (timedOut() then tells so).
  std::string readUntilClosed(std::chrono::milliseconds timeout);
  bool timedOut() const { return lastReadTimedOut; }

private:
  int socket = -1;
  bool lastReadTimedOut = false;
};

// The status of the first response in raw bytes; 0 when there is none.
int statusOf(const std::string& raw);

} // namespace RankingTests
