// The game's command line, the same on every native backend: --help and
// --version answer and end the program before any window opens, a wrong
// argument ends it with the usage, --scale chooses how large the picture
// is shown and --ranking-address which server H opens the ranking on.
#pragma once

#include <optional>
#include <string>

namespace PlatformCommandLine {

struct CommandLine {
  enum class Request { play, help, version, wrongUsage };
  Request request = Request::play;
  // --scale N: each pixel of the picture shown as N x N; 0 leaves the
  // choice to the backend (the largest that fits the screen).
  int scale = 0;
  // --ranking-address URL: an http(s) address with a host; empty when not
  // given.
  std::string rankingAddress;
  std::string problem; // with wrongUsage: what was wrong
};

// argv[0] is the program; the arguments follow it.
CommandLine parseCommandLine(int argc, const char* const* argv);

// What the program answers to a command line on which it ends at once.
struct CommandLineAnswer {
  int status = 0;     // the exit status: 0, or 2 after a wrong argument
  std::string output; // for the standard output
  std::string errors; // for the standard error
};

// The usage for --help, the version for --version, the problem and the
// usage for a wrong argument; nothing when the game is to start.
std::optional<CommandLineAnswer> answerCommandLine(const CommandLine& commandLine);

// Prints the answer on the standard output and error; returns its status.
int deliver(const CommandLineAnswer& answer);

} // namespace PlatformCommandLine
