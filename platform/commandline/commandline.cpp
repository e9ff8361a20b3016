/*
 * Turns the program's arguments into a CommandLine and, when the program is to end at once, into
 * text and an exit status. parseCommandLine walks argv once, from left to right, and stops at the
 * first request for help or the version or at the first mistake. answerCommandLine maps that
 * request to output, errors and a status, and deliver prints them. The functions keep no state
 * between calls: each works from the result of the one before it.
 */
#include "platform/commandline/commandline.h"

#include "platform/commandline/rankingaddress.h"
#include "platform/frames/framescale.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace PlatformCommandLine {

namespace {

constexpr int wrongUsageStatus = 2;

constexpr const char* usage = R"(Usage: rukato [--scale N] [--ranking-address URL]
       rukato --help | --version

RuKaTo: a mouse falls from the sky onto drifting clouds. Catch the food,
dodge the trap, the rock and the icicles.

Options:
  --scale N   show each pixel of the picture as N x N (N from 1 to 8);
              without it the window opens at the largest size that fits
              the screen
  --ranking-address URL
              open the net ranking on this server (http:// or https://
              and its host) instead of the one the game was built with;
              the environment variable RUKATO_RANKING_ADDRESS does the
              same when this option is not given
  --help      print this text and exit
  --version   print the version and exit

Keys: Space, Z or joystick button 1 start a game; the arrows or the stick
steer; H opens the net ranking; F11 or Alt+Enter toggle the full screen;
Escape quits.
)";

// The whole text must be the number: from_chars stops at the first character it can't use, so "3x"
// leaves end short of the text's end and is refused, as are "+3", " 3" and an empty text. "0" is
// refused by the range, although 0 is what scale holds when the option is not given.
bool parseScale(std::string_view text, int& scale) {
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), scale);
  return failure == std::errc() && end == text.data() + text.size() && scale >= 1 &&
         scale <= PlatformFrames::largestScale;
}

// The value of an option given as `--name VALUE` or `--name=VALUE`, at
// argv[i] (moved on past the value); nothing when argv[i] is not that
// option, and an empty value when it lacks one.
std::optional<std::string_view> optionValue(std::string_view name, int argc,
                                            const char* const* argv, int& i) {
  const std::string_view argument = argv[i];
  if (argument == name) {
    // Moving i here makes the caller's loop skip the value: with "--scale" at 1 and "3" at 2, i
    // becomes 2 and the loop goes on at 3. The next argument is taken whatever it is, so "--scale
    // --help" reads "--help" as the scale and ends in wrongUsage.
    return i + 1 < argc ? std::string_view(argv[++i]) : std::string_view();
  }
  // The '=' must follow the name directly, so "--scaled" is not taken for "--scale".
  if (argument.starts_with(name) && argument.substr(name.size()).starts_with('=')) {
    return argument.substr(name.size() + 1);
  }
  return std::nullopt;
}

// Starts from a fresh CommandLine, so a scale or an address read before the mistake is dropped.
CommandLine wrongUsage(std::string problem) {
  CommandLine commandLine;
  commandLine.request = CommandLine::Request::wrongUsage;
  commandLine.problem = std::move(problem);
  return commandLine;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine commandLine;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      commandLine.request = CommandLine::Request::help;
      return commandLine;
    }
    if (argument == "--version") {
      commandLine.request = CommandLine::Request::version;
      return commandLine;
    }
    if (const std::optional<std::string_view> address =
            optionValue("--ranking-address", argc, argv, i)) {
      if (!isRankingAddress(*address)) {
        return wrongUsage("--ranking-address takes an http:// or https:// address with a host, "
                          "not '" +
                          std::string(*address) + "'");
      }
      commandLine.rankingAddress = *address;
      continue;
    }
    const std::optional<std::string_view> value = optionValue("--scale", argc, argv, i);
    if (!value) {
      return wrongUsage("unknown argument '" + std::string(argument) + "'");
    }
    // The argument was read before optionValue moved i, so it still names the option. "--scale="
    // does not match here; parseScale refuses its empty value below.
    if (value->empty() && argument == "--scale") {
      return wrongUsage("--scale needs a number");
    }
    if (!parseScale(*value, commandLine.scale)) {
      return wrongUsage("--scale takes a whole number from 1 to " +
                        std::to_string(PlatformFrames::largestScale) + ", not '" +
                        std::string(*value) + "'");
    }
  }
  return commandLine;
}

std::optional<CommandLineAnswer> answerCommandLine(const CommandLine& commandLine) {
  switch (commandLine.request) {
  case CommandLine::Request::play:
    break;
  case CommandLine::Request::help:
    return CommandLineAnswer{0, usage, ""};
  case CommandLine::Request::version:
    // RUKATO_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    return CommandLineAnswer{0, "rukato " RUKATO_VERSION "\n", ""};
  case CommandLine::Request::wrongUsage:
    return CommandLineAnswer{wrongUsageStatus, "",
                             "rukato: " + commandLine.problem + "\n\n" + usage};
  }
  return std::nullopt;
}

int deliver(const CommandLineAnswer& answer) {
  std::fputs(answer.output.c_str(), stdout);
  std::fputs(answer.errors.c_str(), stderr);
  // Flushed here, so that the text is handed over before the caller acts on the status.
  std::fflush(stdout);
  std::fflush(stderr);
  return answer.status;
}

} // namespace PlatformCommandLine
