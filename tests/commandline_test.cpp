// The game's command line: what each one asks for, what the program answers
// and with which exit status; and, on the SDL backend, the real program
// answering before it opens anything and leaving the best score alone.
#include "platform/commandline/commandline.h"
#include "platform/commandline/rankingaddress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef RUKATO_GAME
#include "scratchdirectory.h"
#include "testfiles.h"

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#endif

namespace {

using PlatformCommandLine::CommandLine;
using Request = CommandLine::Request;

// Puts a program name in front, because a program's own arguments start at argv[1], and passes a
// count that includes it: {"--scale", "3"} arrives as three entries. Unlike the argv of a real
// main, this vector has no null pointer after its last entry, so the parser has to go by the
// count.
CommandLine parsedAfterTheProgramsName(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv{"rukato"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return PlatformCommandLine::parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// One row of the table. A scale of 0 stands for no scale taken, which is also what the rows of
// wrong usage expect.
struct CommandLineCase {
  const char* name;
  std::vector<const char*> arguments; // after the program's name
  Request request;
  int scale;
  const char* problem; // a part of it, for wrong usage
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
  // instead of the raw bytes of the struct.
  friend void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AsksForWhatItSays) {
  const CommandLine parsed = parsedAfterTheProgramsName(GetParam().arguments);
  EXPECT_EQ(parsed.request, GetParam().request);
  EXPECT_EQ(parsed.scale, GetParam().scale);
  // A search for "" succeeds at position 0, so rows without a problem pass here whatever the
  // message holds; the next line is the one that demands an empty message from them.
  EXPECT_NE(parsed.problem.find(GetParam().problem), std::string::npos) << parsed.problem;
  // Ties message and request together both ways: wrong usage without a message fails, and so does
  // a message beside another request.
  EXPECT_EQ(parsed.problem.empty(), GetParam().request != Request::wrongUsage);
}

// The rows pin both ends of the range, 8 taken against 0 and 9 refused, and the order of judging:
// "--help" before "--bogus" still gives help, but "-x" before "--help" is wrong usage, so the
// argument that comes first decides. A repeated "--scale" replaces the earlier number.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    testing::Values(
        CommandLineCase{"Nothing", {}, Request::play, 0, ""},
        CommandLineCase{"Help", {"--help"}, Request::help, 0, ""},
        CommandLineCase{"ShortHelp", {"-h"}, Request::help, 0, ""},
        CommandLineCase{"Version", {"--version"}, Request::version, 0, ""},
        CommandLineCase{"HelpWinsOverWhatFollows", {"--help", "--bogus"}, Request::help, 0, ""},
        CommandLineCase{"Scale", {"--scale", "3"}, Request::play, 3, ""},
        CommandLineCase{"ScaleWithEquals", {"--scale=2"}, Request::play, 2, ""},
        CommandLineCase{"LargestScale", {"--scale", "8"}, Request::play, 8, ""},
        CommandLineCase{"LastScaleCounts", {"--scale", "2", "--scale", "1"}, Request::play, 1, ""},
        CommandLineCase{
            "UnknownOption", {"--fullscreen"}, Request::wrongUsage, 0, "'--fullscreen'"},
        CommandLineCase{"StrayArgument", {"game.dat"}, Request::wrongUsage, 0, "'game.dat'"},
        CommandLineCase{"OptionAfterAWrongOne", {"-x", "--help"}, Request::wrongUsage, 0, "'-x'"},
        CommandLineCase{"ScaleWithoutNumber", {"--scale"}, Request::wrongUsage, 0, "needs"},
        CommandLineCase{"ScaleZero", {"--scale", "0"}, Request::wrongUsage, 0, "'0'"},
        CommandLineCase{"ScaleTooLarge", {"--scale", "9"}, Request::wrongUsage, 0, "'9'"},
        CommandLineCase{"ScaleNotANumber", {"--scale", "2x"}, Request::wrongUsage, 0, "'2x'"},
        CommandLineCase{"ScaleNegative", {"--scale=-2"}, Request::wrongUsage, 0, "'-2'"},
        CommandLineCase{"ScaleEmpty", {"--scale="}, Request::wrongUsage, 0, "''"}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
      // This becomes the end of the test's name, so the names in the table must differ from each
      // other and hold nothing but letters, digits and underscores.
      return std::string(info.param.name);
    });

struct RankingAddressCase {
  const char* name;
  std::vector<const char*> arguments; // after the program's name
  const char* address;                // taken; empty when refused or not given
  const char* problem;                // a part of it when refused
  friend void PrintTo(const RankingAddressCase& c, std::ostream* out) { *out << c.name; }
};

class RankingAddressOptionTest : public testing::TestWithParam<RankingAddressCase> {};

TEST_P(RankingAddressOptionTest, TakesOnlyAnHttpAddressWithAHost) {
  const CommandLine parsed = parsedAfterTheProgramsName(GetParam().arguments);
  // The problem text doubles as the switch between the two kinds of row: a row for a refused
  // address needs some text here, or it is tested as one to accept.
  const bool refused = *GetParam().problem != '\0';
  // The address is a setting and not a request of its own, so a good one leaves the request at
  // play, while a bad one spoils the whole command line.
  EXPECT_EQ(parsed.request, refused ? Request::wrongUsage : Request::play);
  // The address is kept as typed, with its capitals, port and closing slash; after a refusal it
  // stays empty.
  EXPECT_EQ(parsed.rankingAddress, GetParam().address);
  EXPECT_NE(parsed.problem.find(GetParam().problem), std::string::npos) << parsed.problem;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RankingAddressOptionTest,
    testing::Values(
        RankingAddressCase{"Https",
                           {"--ranking-address", "https://ranking.example.org"},
                           "https://ranking.example.org",
                           ""},
        RankingAddressCase{"HttpWithPortAndEquals",
                           {"--ranking-address=http://127.0.0.1:8080"},
                           "http://127.0.0.1:8080",
                           ""},
        RankingAddressCase{"SchemeInCapitals",
                           {"--ranking-address", "HTTPS://Ranking.Example.Org"},
                           "HTTPS://Ranking.Example.Org",
                           ""},
        RankingAddressCase{"Ipv6WithPath",
                           {"--ranking-address", "http://[::1]:8080/games/"},
                           "http://[::1]:8080/games/",
                           ""},
        RankingAddressCase{"WithScale",
                           {"--scale", "2", "--ranking-address", "https://r.example"},
                           "https://r.example",
                           ""},
        RankingAddressCase{
            "LastCounts",
            {"--ranking-address", "https://a.example", "--ranking-address", "https://b.example"},
            "https://b.example",
            ""},
        RankingAddressCase{"OtherScheme",
                           {"--ranking-address", "ftp://ranking.example.org"},
                           "",
                           "not 'ftp://ranking.example.org'"},
        RankingAddressCase{
            "NoScheme", {"--ranking-address", "ranking.example.org"}, "", "http:// or https://"},
        RankingAddressCase{"NoHost", {"--ranking-address", "https://"}, "", "'https://'"},
        RankingAddressCase{"NoHostBeforePath",
                           {"--ranking-address", "https:///ranking"},
                           "",
                           "'https:///ranking'"},
        RankingAddressCase{"PortNotANumber",
                           {"--ranking-address", "http://a.example:80x"},
                           "",
                           "'http://a.example:80x'"},
        RankingAddressCase{
            "PortTooLarge", {"--ranking-address", "http://a.example:65536"}, "", "65536"},
        RankingAddressCase{"User", {"--ranking-address", "https://me@a.example"}, "", "me@"},
        RankingAddressCase{"Query", {"--ranking-address", "https://a.example/?x=1"}, "", "?x=1"},
        RankingAddressCase{"Space", {"--ranking-address", "https://a.example/a b"}, "", "a b"},
        RankingAddressCase{"OpenBracket", {"--ranking-address", "http://[::1:80"}, "", "[::1"},
        RankingAddressCase{"Missing", {"--ranking-address"}, "", "not ''"}),
    [](const testing::TestParamInfo<RankingAddressCase>& info) {
      return std::string(info.param.name);
    });

// Several slashes at the end go at once, "games//" becoming "games", while the two after "http:"
// stay because they are not at the end.
TEST(RankingAddressTest, EndsWithoutTheSlashesBeforeTheRankingsPath) {
  EXPECT_EQ(PlatformCommandLine::withoutTrailingSlashes("http://[::1]:8080/games//"),
            "http://[::1]:8080/games");
  EXPECT_EQ(PlatformCommandLine::withoutTrailingSlashes("https://a.example"), "https://a.example");
}

// Builds the parsed command line by hand, so that the answer is tested without the parser.
PlatformCommandLine::CommandLineAnswer answerTo(Request request, const char* problem = "") {
  CommandLine commandLine;
  commandLine.request = request;
  commandLine.problem = problem;
  const std::optional<PlatformCommandLine::CommandLineAnswer> answer =
      PlatformCommandLine::answerCommandLine(commandLine);
  // If no answer comes, the status is -1, which matches neither the 0 nor the 2 expected below:
  // the case then fails on its checks instead of reading an empty optional.
  return answer.value_or(PlatformCommandLine::CommandLineAnswer{-1, "", ""});
}

TEST(CommandLineAnswerTest, HelpAndVersionPrintAndSucceedAWrongArgumentFailsWithTheUsage) {
  // A command line left at its defaults gets no answer at all, which the optional keeps apart from
  // an answer with empty texts.
  EXPECT_FALSE(PlatformCommandLine::answerCommandLine(CommandLine{}));

  const PlatformCommandLine::CommandLineAnswer help = answerTo(Request::help);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: rukato")) << help.output;
  // The variable's name is taken from its constant, so renaming it without mentioning the new name
  // in the help fails here.
  for (const char* named :
       {"--scale N", "--ranking-address URL", PlatformCommandLine::rankingAddressVariable, "--help",
        "--version", "F11", "Alt+Enter", "Escape"}) {
    EXPECT_NE(help.output.find(named), std::string::npos) << named;
  }
  EXPECT_EQ(help.errors, "");

  const PlatformCommandLine::CommandLineAnswer version = answerTo(Request::version);
  EXPECT_EQ(version.status, 0);
  // The compiler joins the neighbouring literals into one, which requires RUKATO_VERSION to be a
  // string literal itself.
  EXPECT_EQ(version.output, "rukato " RUKATO_VERSION "\n");
  EXPECT_EQ(version.errors, "");

  const PlatformCommandLine::CommandLineAnswer wrong =
      answerTo(Request::wrongUsage, "unknown '-x'");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.output, "");
  // Wrong usage repeats the whole help text after its message and a blank line, but on the error
  // stream, leaving the standard output empty.
  EXPECT_EQ(wrong.errors, "rukato: unknown '-x'\n\n" + help.output);
}

#ifdef RUKATO_GAME

using TestFiles::fileText;

// One run of the real program. The shell splits the arguments at their spaces, so "--scale 0"
// reaches the program as two.
struct ProgramCase {
  const char* name;
  const char* arguments;
  int status;
  const char* output; // the beginning of the standard output
  const char* errors; // the beginning of the standard error
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class ProgramCommandLineTest : public testing::TestWithParam<ProgramCase> {};

// With no display at all: a program that tried to open its window would
// find none and never end, and `timeout` would fail the case.
TEST_P(ProgramCommandLineTest, AnswersWithoutOpeningAnythingAndKeepsTheBestScore) {
  ScratchDirectory scratch;
  // The explicit length is needed because the text starts with a zero byte; without it the string
  // would be empty. The bytes are a check byte of 0 and then 1000 with its low byte first: 0xE8 +
  // 3 * 256 = 232 + 768.
  const std::string bestScore("\0\xE8\x03\0\0", 5);
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // program starts.
  std::ofstream("rukato.dat", std::ios::binary) << bestScore;
  // The quotes keep a program path with spaces in one piece; the arguments stay outside them so
  // that the shell can split them.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 '") +
                              RUKATO_GAME + "' " + GetParam().arguments + " >out.txt 2>errors.txt";
  const int status = std::system(command.c_str());
  // std::system gives a wait status and not an exit code, so WEXITSTATUS below has a meaning only
  // after this check. A run stopped by timeout exits with 124, which no row expects.
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  EXPECT_TRUE(fileText("out.txt").starts_with(GetParam().output)) << fileText("out.txt");
  EXPECT_TRUE(fileText("errors.txt").starts_with(GetParam().errors)) << fileText("errors.txt");
  // Each text starts with "", so the checks above cannot tell that a stream stayed silent;
  // comparing emptiness does that for both streams.
  EXPECT_EQ(fileText("out.txt").empty(), std::string(GetParam().output).empty());
  EXPECT_EQ(fileText("errors.txt").empty(), std::string(GetParam().errors).empty());
  EXPECT_EQ(fileText("rukato.dat"), bestScore);
}

// Successful answers go to the standard output with status 0, and wrong usage to the standard
// error with status 2.
INSTANTIATE_TEST_SUITE_P(
    Program, ProgramCommandLineTest,
    testing::Values(ProgramCase{"Help", "--help", 0, "Usage: rukato", ""},
                    ProgramCase{"Version", "--version", 0, "rukato " RUKATO_VERSION "\n", ""},
                    ProgramCase{"Unknown", "--bogus", 2, "", "rukato: unknown argument '--bogus'"},
                    ProgramCase{"BadScale", "--scale 0", 2, "", "rukato: --scale takes"},
                    ProgramCase{"BadRankingAddress", "--ranking-address ftp://ranking.example.org",
                                2, "", "rukato: --ranking-address takes an http:// or https://"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

#endif

} // namespace
