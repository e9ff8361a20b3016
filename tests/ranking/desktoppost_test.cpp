// The desktop driver's post (the system's curl) against the real ranking
// server on loopback: a replay gets its token; an empty body, a path of no
// replays, a port nobody listens on, a server that never answers and a
// system without curl give no answer, and the game goes on.
#include "platform/platform.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using RankingTests::RankingServerProcess;

// A socket listening on a loopback port that it never accepts on, or that
// nobody listens on once closed.
struct LoopbackPort {
  int socket = -1;
  unsigned short port = 0;
  explicit LoopbackPort(bool listening) {
    socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (listening) {
      listen(socket, 4);
    } else {
      close(socket);
      socket = -1;
    }
  }
  ~LoopbackPort() {
    if (socket >= 0) {
      close(socket);
    }
  }
  LoopbackPort(const LoopbackPort&) = delete;
  LoopbackPort& operator=(const LoopbackPort&) = delete;
};

std::string base(unsigned short port) {
  return "http://127.0.0.1:" + std::to_string(port);
}

struct PostCase {
  const char* name;
  // The address for the server's port (the server's base to start with).
  std::function<std::string(const std::string& server)> address;
  std::string body;
  bool curlOnPath;
  bool tokenExpected;
  friend void PrintTo(const PostCase& c, std::ostream* out) { *out << c.name; }
};

class DesktopPostTest : public testing::TestWithParam<PostCase> {
protected:
  ScratchDirectory scratch;
};

TEST_P(DesktopPostTest, AnswersTheTokenOfARealReplayPostAndNothingElse) {
  const PostCase& test = GetParam();
  RankingServerProcess server(
      scratch.path / "server.log",
      {"--database", "sqlite:" + (scratch.path / "r.sqlite").string(), "--rate-limit", "0"});
  ASSERT_TRUE(server.started()) << server.log();
  if (!test.curlOnPath) {
    std::filesystem::create_directory(scratch.path / "empty");
    setenv("PATH", (scratch.path / "empty").c_str(), 1);
  }
  const std::string address = test.address(base(server.port()));
  const std::vector<std::uint8_t> body(test.body.begin(), test.body.end());
  const std::optional<std::string> answer = Platform::postBytes(address.c_str(), body, 1500);
  if (test.tokenExpected) {
    ASSERT_TRUE(answer);
    EXPECT_TRUE(std::regex_match(*answer, std::regex("[A-Za-z0-9_-]{22}\n"))) << *answer;
  } else {
    EXPECT_FALSE(answer) << *answer;
  }
}

const std::string replayBytes = "RKRP and the game's inputs";

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopPostTest,
    testing::Values(
        PostCase{"AReplay", [](const std::string& server) { return server + "/api/replays"; },
                 replayBytes, true, true},
        PostCase{"EmptyBody", [](const std::string& server) { return server + "/api/replays"; }, "",
                 true, false},
        PostCase{"UnknownPath", [](const std::string& server) { return server + "/api/nowhere"; },
                 replayBytes, true, false},
        PostCase{"ClosedPort",
                 [](const std::string&) { return base(LoopbackPort(false).port) + "/api/replays"; },
                 replayBytes, true, false},
        PostCase{"NeverAnswers",
                 [](const std::string&) {
                   static const LoopbackPort silent(true);
                   return base(silent.port) + "/api/replays";
                 },
                 replayBytes, true, false},
        PostCase{"NoCurl", [](const std::string& server) { return server + "/api/replays"; },
                 replayBytes, false, false}),
    [](const testing::TestParamInfo<PostCase>& info) { return info.param.name; });

} // namespace
