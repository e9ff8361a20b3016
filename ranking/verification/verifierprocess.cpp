#include "ranking/verification/verifierprocess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Ranking {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t maximumOutputBytes = 256;
constexpr std::size_t maximumErrorBytes = 1024;
// The verifier reads its replay and writes a line; a few more descriptors
// for what its C library opens.
constexpr rlim_t openFiles = 16;

[[noreturn]] void fail(const std::string& doing) {
  throw std::runtime_error(doing + ": " + std::strerror(errno));
}

// A descriptor closed when it goes.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return descriptor; }
  void reset() {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    descriptor = -1;
  }

private:
  int descriptor = -1;
};

// The scratch folder of one run, removed with what the verifier left there.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "rukato-verify-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      fail("making the verifier's scratch folder");
    }
    path = pattern;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

void limit(int resource, rlim_t value) {
  const rlimit bounds{value, value};
  setrlimit(resource, &bounds);
}

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void becomeVerifier(const VerifierLimits& limits, const char* program,
                                 const char* scratch, int input, int output, int error) {
  setpgid(0, 0);
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(error, STDERR_FILENO) < 0 || close_range(3, ~0U, 0) != 0 || chdir(scratch) != 0) {
    _exit(127);
  }
  // The soft limit sends SIGXCPU; the hard one, a second later, SIGKILL for
  // a program that ignores it.
  const auto seconds = static_cast<rlim_t>(limits.processorTime.count());
  const rlimit processor{seconds, seconds + 1};
  setrlimit(RLIMIT_CPU, &processor);
  if (limits.memoryBytes != 0) {
    limit(RLIMIT_AS, limits.memoryBytes);
  }
  limit(RLIMIT_FSIZE, 0);
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_NOFILE, openFiles);
  char* const arguments[] = {const_cast<char*>(program), nullptr};
  char* const environment[] = {nullptr};
  execve(program, arguments, environment);
  _exit(127);
}

// Appends what the descriptor has now, to MAXIMUM bytes (the rest is read
// and dropped); false at its end.
bool readSome(int descriptor, std::string& into, std::size_t maximum) {
  std::array<char, 4096> buffer{};
  const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
  if (got < 0) {
    return errno == EINTR || errno == EAGAIN;
  }
  if (got == 0) {
    return false;
  }
  const std::size_t room = maximum - std::min(maximum, into.size());
  into.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
  return true;
}

// The first line, without control characters, shortened for a page.
std::string firstLine(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  std::string line;
  for (const char c : text.substr(0, 200)) {
    line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return line;
}

std::optional<std::uint32_t> scoreLine(std::string_view output) {
  constexpr std::string_view prefix = "score ";
  if (!output.starts_with(prefix) || !output.ends_with('\n')) {
    return std::nullopt;
  }
  const std::string_view number = output.substr(prefix.size(), output.size() - prefix.size() - 1);
  std::uint32_t score = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), score);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
    return std::nullopt;
  }
  return score;
}

VerifierVerdict verdictOf(int status, bool pastDeadline, const std::string& output,
                          const std::string& error, const VerifierLimits& limits) {
  VerifierVerdict verdict;
  if (pastDeadline) {
    verdict.refusal = "Replaying the game took longer than " +
                      std::to_string(limits.deadline.count() / 1000) + " seconds.";
  } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    verdict.refusal = "Replaying the game took more than " +
                      std::to_string(limits.processorTime.count()) + " seconds of processor time.";
  } else if (WIFSIGNALED(status)) {
    verdict.refusal =
        "The verifier stopped on this replay (signal " + std::to_string(WTERMSIG(status)) + ").";
  } else if (WEXITSTATUS(status) == 0 && scoreLine(output)) {
    verdict.score = scoreLine(output);
  } else if (WEXITSTATUS(status) == 1 && !firstLine(error).empty()) {
    verdict.refusal = "The replay is not valid: " + firstLine(error);
  } else {
    verdict.refusal = "The verifier failed on this replay (exit status " +
                      std::to_string(WEXITSTATUS(status)) + ").";
  }
  return verdict;
}

} // namespace

VerifierVerdict runVerifier(const VerifierLimits& limits, const std::string& replay,
                            const std::atomic<bool>* stopping) {
  const ScratchFolder scratch(limits.scratchParent);
  const std::string program = limits.program.string();
  const std::string scratchPath = scratch.path.string();
  // A socket for the replay, whose writes can say MSG_NOSIGNAL, and pipes
  // for the answers; all close on exec but the child's copies set by dup2.
  int inputPair[2];
  int outputPipe[2];
  int errorPipe[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0) {
    fail("making the verifier's input");
  }
  Descriptor input(inputPair[0]);
  Descriptor childInput(inputPair[1]);
  if (pipe2(outputPipe, O_CLOEXEC) != 0) {
    fail("making the verifier's output");
  }
  Descriptor output(outputPipe[0]);
  Descriptor childOutput(outputPipe[1]);
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    fail("making the verifier's error output");
  }
  Descriptor error(errorPipe[0]);
  Descriptor childError(errorPipe[1]);
  // The verifier's input is shut from its side; its end of the socket
  // passes into the child and no further.
  shutdown(childInput.get(), SHUT_WR);

  const Clock::time_point deadline = Clock::now() + limits.deadline;
  const pid_t child = fork();
  if (child < 0) {
    fail("starting the verifier");
  }
  if (child == 0) {
    becomeVerifier(limits, program.c_str(), scratchPath.c_str(), childInput.get(),
                   childOutput.get(), childError.get());
  }
  // Set from here too, so that a kill at the deadline finds the group even
  // before the child has run.
  setpgid(child, child);
  childInput.reset();
  childOutput.reset();
  childError.reset();
  for (const int descriptor : {input.get(), output.get(), error.get()}) {
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  }

  std::string answer;
  std::string reason;
  std::size_t written = 0;
  bool outputOpen = true;
  bool errorOpen = true;
  bool pastDeadline = false;
  bool interrupted = false;
  int status = 0;
  bool ended = false;
  if (replay.empty()) {
    input.reset();
  }
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      pastDeadline = true;
      break;
    }
    if (stopping != nullptr && stopping->load()) {
      interrupted = true;
      break;
    }
    std::vector<pollfd> watched;
    if (input.get() >= 0) {
      watched.push_back({input.get(), POLLOUT, 0});
    }
    if (outputOpen) {
      watched.push_back({output.get(), POLLIN, 0});
    }
    if (errorOpen) {
      watched.push_back({error.get(), POLLIN, 0});
    }
    if (watched.empty()) {
      // Both answers closed: it is ending, or holds on without them.
      const pid_t reaped = waitpid(child, &status, WNOHANG);
      if (reaped == child) {
        ended = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      continue;
    }
    const int waitMilliseconds = static_cast<int>(std::min<long long>(left.count(), 1000));
    if (poll(watched.data(), watched.size(), waitMilliseconds) < 0 && errno != EINTR) {
      fail("waiting for the verifier");
    }
    for (const pollfd& watch : watched) {
      if (watch.revents == 0) {
        continue;
      }
      if (watch.fd == input.get()) {
        const ssize_t sent = send(input.get(), replay.data() + written, replay.size() - written,
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
          written += static_cast<std::size_t>(sent);
        }
        // All of it sent, or the verifier stopped reading: its input ends.
        if (written == replay.size() || (sent < 0 && errno != EAGAIN && errno != EINTR)) {
          input.reset();
        }
      } else if (watch.fd == output.get()) {
        outputOpen = readSome(output.get(), answer, maximumOutputBytes);
      } else {
        errorOpen = readSome(error.get(), reason, maximumErrorBytes);
      }
    }
  }
  if (!ended) {
    kill(-child, SIGKILL);
    waitpid(child, &status, 0);
  } else {
    // What the verifier left running in its group goes with it.
    kill(-child, SIGKILL);
  }
  if (interrupted) {
    VerifierVerdict verdict;
    verdict.interrupted = true;
    return verdict;
  }
  return verdictOf(status, pastDeadline, answer, reason, limits);
}

} // namespace Ranking
