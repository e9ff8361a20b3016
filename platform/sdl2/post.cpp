// The post of the desktop driver: the curl program of the system, started
// directly (no shell sees the address), the body on its standard input and
// the answer on its standard output, over socket pairs so that a program
// that ends early costs a failed send rather than SIGPIPE. Without curl
// there is no answer, as without a network.
#include "platform/emulated/driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The status curl writes after the answer's body, on a line of its own.
constexpr const char* statusAfterBody = "\n%{http_code}";
constexpr std::string_view createdStatus = "\n201";

struct SocketPair {
  int ours = -1;
  int theirs = -1;
  SocketPair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
      ours = ends[0];
      theirs = ends[1];
    }
  }
  ~SocketPair() {
    closeOurs();
    closeTheirs();
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  void closeOurs() {
    if (ours >= 0) {
      close(ours);
      ours = -1;
    }
  }
  void closeTheirs() {
    if (theirs >= 0) {
      close(theirs);
      theirs = -1;
    }
  }
};

// curl, given the whole time in seconds, its body on standard input and
// its answer with the status after it on standard output; its standard
// error is dropped.
pid_t startCurl(const char* address, unsigned timeoutMilliseconds, SocketPair& input,
                SocketPair& output) {
  const std::string seconds = std::to_string(timeoutMilliseconds / 1000) + "." +
                              std::to_string(1000 + timeoutMilliseconds % 1000).substr(1);
  std::vector<const char*> arguments = {"curl",
                                        "-q",
                                        "--silent",
                                        "--proto",
                                        "=http,https",
                                        "--max-time",
                                        seconds.c_str(),
                                        "--header",
                                        "Content-Type: application/octet-stream",
                                        "--header",
                                        "Expect:",
                                        "--data-binary",
                                        "@-",
                                        "--write-out",
                                        statusAfterBody,
                                        "--url",
                                        address,
                                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.theirs, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.theirs, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int failed = posix_spawnp(&child, "curl", &actions, nullptr,
                                  const_cast<char* const*>(arguments.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? child : -1;
}

// Sends the body and reads the answer until curl closes its output or the
// deadline passes; false at the deadline or when the answer is too long.
bool exchange(int input, int output, std::span<const std::uint8_t> body, Clock::time_point deadline,
              std::string& answer) {
  std::size_t sent = 0;
  bool inputOpen = true;
  if (body.empty()) {
    shutdown(input, SHUT_WR);
    inputOpen = false;
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd watched[2] = {{output, POLLIN, 0}, {input, POLLOUT, 0}};
    if (poll(watched, inputOpen ? 2 : 1, static_cast<int>(left.count())) < 0) {
      continue;
    }
    if (inputOpen && watched[1].revents != 0) {
      const ssize_t count =
          send(input, body.data() + sent, body.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count > 0) {
        sent += static_cast<std::size_t>(count);
      }
      if (count < 0 || sent == body.size()) {
        shutdown(input, SHUT_WR);
        inputOpen = false;
      }
    }
    if (watched[0].revents != 0) {
      char buffer[1024];
      const ssize_t count = read(output, buffer, sizeof buffer);
      if (count <= 0) {
        return true;
      }
      answer.append(buffer, static_cast<std::size_t>(count));
      if (answer.size() > Platform::postAnswerLimit + createdStatus.size()) {
        return false;
      }
    }
  }
}

} // namespace

namespace Driver {

std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  SocketPair input;
  SocketPair output;
  if (input.ours < 0 || output.ours < 0) {
    return std::nullopt;
  }
  const pid_t child = startCurl(address, timeoutMilliseconds, input, output);
  if (child < 0) {
    return std::nullopt;
  }
  input.closeTheirs();
  output.closeTheirs();
  std::string answer;
  const bool answered = exchange(input.ours, output.ours, body, deadline, answer);
  if (!answered) {
    kill(child, SIGKILL);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      !answer.ends_with(createdStatus)) {
    return std::nullopt;
  }
  answer.resize(answer.size() - createdStatus.size());
  return answer;
}

} // namespace Driver
