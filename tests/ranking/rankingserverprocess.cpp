/*
 * Runs the ranking server as a child process and talks to it over loopback. The constructor forks
 * and executes the server, then polls the log until the listening line gives the port; the request
 * functions need that port. request() carries the form, replay and ranking helpers, each call
 * opening its own connection and returning status 0 when the exchange fails. RawConnection
 * bypasses the HTTP library and sends its bytes unchanged. The process status is filled only by
 * wait(), and the destructor and signal() rely on it to leave a reaped process alone.
 */
#include "tests/ranking/rankingserverprocess.h"

#include "ranking/protocol/scorecheck.h"
#include "tests/testfiles.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace RankingTests {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

RankingServerProcess::RankingServerProcess(const std::filesystem::path& logFile,
                                           std::vector<std::string> arguments)
    : logFile(logFile) {
  // Inserted before any pointer is taken, since argv points into these strings and moving them
  // later would leave it dangling.
  arguments.insert(arguments.begin(), {RUKATO_RANKING_SERVER, "--listen", "127.0.0.1:0"});
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // Taken before the fork so the child can notice a parent that died before prctl() took effect;
  // no death signal would come for that one.
  const pid_t parent = getpid();
  pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
      _exit(127);
    }
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(log, 2);
    execv(argv[0], argv.data());
    // Reached only when execv() fails. _exit() skips the exit handlers and buffered output copied
    // from the test process.
    _exit(127);
  }
  const std::string listening = "listening on http://";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // wait(0ms) checks once without blocking, so a server that exits early ends the loop before the
  // 15 seconds, with the port still 0.
  while (pid > 0 && std::chrono::steady_clock::now() < deadline && !wait(0ms)) {
    const std::string text = log();
    const std::size_t at = text.find(listening);
    const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end != std::string::npos) {
      // The port ends the line, after the address (IPv6 in brackets).
      port_ = static_cast<unsigned short>(std::stoi(text.substr(text.rfind(':', end) + 1)));
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
}

RankingServerProcess::~RankingServerProcess() {
  // A set status means the child was already reaped, and its pid may by now belong to another
  // process.
  if (pid > 0 && !status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void RankingServerProcess::signal(int signalNumber) const {
  // The pid test matters too: after a failed fork it is -1, and kill(-1) addresses every process
  // the caller may signal.
  if (pid > 0 && !status) {
    kill(pid, signalNumber);
  }
}

// Checks at least once, even with a zero timeout, and repeats a known status at once. The result
// is the raw waitpid() value: exit code 127 arrives as 32512 on Linux, so read it with WIFEXITED
// and WEXITSTATUS. Noticing the end also clears the port, which turns started() false.
std::optional<int> RankingServerProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status && pid > 0) {
    int waited = 0;
    if (waitpid(pid, &waited, WNOHANG) == pid) {
      status = waited;
      port_ = 0;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  return status;
}

std::string RankingServerProcess::log() const {
  return TestFiles::fileText(logFile);
}

// Header names compare without regard to case and the first match wins. A missing header and an
// empty one both give an empty string.
std::string Reply::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) {
      return value;
    }
  }
  return {};
}

Reply request(unsigned short port, const std::string& method, const std::string& target,
              const std::string& body, const Headers& headers) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), error);
  if (error) {
    return {};
  }
  http::request<http::string_body> outgoing(http::string_to_verb(method), target, 11);
  outgoing.set(http::field::host, "127.0.0.1");
  outgoing.set(http::field::connection, "close");
  // set() replaces, so the caller's headers can override Host and Connection, and a name given
  // twice keeps its last value.
  for (const auto& [name, value] : headers) {
    outgoing.set(name, value);
  }
  outgoing.body() = body;
  // An empty POST still gets "Content-Length: 0", while a GET without a body gets no length.
  if (!body.empty() || method == "POST") {
    outgoing.prepare_payload();
  }
  http::write(socket, outgoing, error);
  if (error) {
    return {};
  }
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  // A HEAD response may announce a length but sends no body; without this the parser would wait
  // for one.
  parser.skip(method == "HEAD");
  http::read(socket, buffer, parser, error);
  if (error) {
    return {};
  }
  Reply reply;
  reply.status = static_cast<int>(parser.get().result_int());
  reply.body = parser.get().body();
  for (const auto& field : parser.get()) {
    reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  return reply;
}

Reply postForm(unsigned short port, const std::vector<Ranking::FormField>& fields,
               const Headers& headers) {
  Headers all = headers;
  // Added last, so it wins over a Content-Type among the caller's headers.
  all.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return request(port, "POST", "/cgi-bin/ranking/ranking.cgi", Ranking::encodeForm(fields), all);
}

Reply postReplay(unsigned short port, const std::string& bytes, const Headers& headers) {
  Headers all = headers;
  all.emplace_back("Content-Type", "application/octet-stream");
  return request(port, "POST", "/api/replays", bytes, all);
}

std::string postedReplayToken(unsigned short port, const std::string& bytes) {
  const Reply reply = postReplay(port, bytes);
  if (reply.status != 201 || !reply.body.ends_with('\n')) {
    return {};
  }
  return reply.body.substr(0, reply.body.size() - 1);
}

std::string registryTarget(std::uint32_t score) {
  // Both values are written as signed 32-bit numbers: 4294967295 would appear as -1.
  return "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&cryptscore=" +
         std::to_string(static_cast<std::int32_t>(ScoreCheck::cryptScore(score))) +
         "&checksum=" + std::to_string(static_cast<std::int32_t>(ScoreCheck::checksum(score)));
}

std::vector<Ranking::FormField> registrationFields(std::uint32_t score, const std::string& name,
                                                   const std::string& replayToken) {
  std::vector<Ranking::FormField> fields{
      {"title", "rukato"},
      {"command", "register"},
      {"cryptscore", std::to_string(static_cast<std::int32_t>(ScoreCheck::cryptScore(score)))},
      {"checksum", std::to_string(static_cast<std::int32_t>(ScoreCheck::checksum(score)))},
      {"name", name}};
  if (!replayToken.empty()) {
    fields.push_back({"replay", replayToken});
  }
  return fields;
}

ApiRanking apiRanking(unsigned short port, const std::string& query) {
  const Reply reply = request(port, "GET", "/api/ranking" + (query.empty() ? "" : "?" + query));
  ApiRanking ranking;
  if (reply.status != 200) {
    // The total stays -1 here, which sets a failed request apart from an empty ranking with total
    // 0.
    return ranking;
  }
  const nlohmann::json document = nlohmann::json::parse(reply.body);
  ranking.total = document.at("total").get<std::int64_t>();
  for (const nlohmann::json& entry : document.at("entries")) {
    ranking.names.push_back(entry.at("name").get<std::string>());
    ranking.ranks.push_back(entry.at("rank").get<std::int64_t>());
    ranking.verified.push_back(entry.at("verified").get<bool>());
    ranking.replays.push_back(entry.value("replay", ""));
  }
  return ranking;
}

RawConnection::RawConnection(unsigned short port) {
  // SOCK_CLOEXEC keeps a server started later from inheriting this socket and holding the
  // connection open.
  socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket >= 0 && connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(socket);
    socket = -1;
  }
}

RawConnection::~RawConnection() {
  if (socket >= 0) {
    close(socket);
  }
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error instead of a SIGPIPE that would end the tests.
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string RawConnection::readUntilClosed(std::chrono::milliseconds timeout) {
  std::string received;
  lastReadTimedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      lastReadTimedOut = true;
      return received;
    }
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      // A timeout or an interrupted poll goes back to the deadline check, which decides whether to
      // stop.
      continue;
    }
    char chunk[4096];
    const ssize_t n = recv(socket, chunk, sizeof chunk, 0);
    // Zero is an orderly close and a negative value an error such as a reset; both return what
    // came so far without marking a timeout.
    if (n <= 0) {
      return received;
    }
    received.append(chunk, static_cast<std::size_t>(n));
  }
}

int statusOf(const std::string& raw) {
  // "HTTP/1.1 200" is 12 characters, the code at 9 to 11. Another version gives 0, and a code that
  // does not start with a number makes stoi() throw.
  if (raw.size() < 12 || raw.compare(0, 9, "HTTP/1.1 ") != 0) {
    return 0;
  }
  return std::stoi(raw.substr(9, 3));
}

} // namespace RankingTests
