// The game (the rukato executable on the SDL driver) when its display is
// missing or dies: without one it says why in one line and fails at once,
// writing nothing; with the X server killed under it, on the title or in
// play, it saves the best score and ends within a second, every time.
#include "gametestsupport.h"
#include "scratchdirectory.h"
#include "testfiles.h"
#include "tests/xvfb.h"
#include "tests/xvfbfixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TestFiles::fileBytes;
using TestFiles::fileLines;
using TestFiles::writeFileBytes;

constexpr auto patience = 10s;
constexpr const char* failurePrefix = "rukato: cannot open the game window: ";
// A rejected best-score file: the exit's save replaces it with this run's 0.
const std::vector<std::uint8_t> rejectedFile{1, 0xE8, 0x03, 0, 0};
const std::vector<std::uint8_t> savedZero{0, 0, 0, 0, 0};

struct NoDisplayCase {
  const char* name;
  std::vector<std::string> environment; // NAME=value, set for the game
  std::vector<std::string> unset;       // removed from its environment
  friend void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }
};

class NoDisplayTest : public testing::TestWithParam<NoDisplayCase> {
protected:
  ScratchDirectory scratch;
};

TEST_P(NoDisplayTest, SaysWhyInOneLineFailsAtOnceAndWritesNothing) {
  writeFileBytes("rukato.dat", rejectedFile);
  std::vector<std::string> command{"env"};
  for (const std::string& name : GetParam().unset) {
    command.insert(command.end(), {"-u", name});
  }
  command.insert(command.end(), {"sh", "-c", "exec \"$0\" 2>errors.txt", RUKATO_GAME});
  std::vector<std::string> environment = GetParam().environment;
  environment.push_back("XDG_RUNTIME_DIR=" + scratch.path.string());
  XvfbHarness::ChildProcess game(command, environment);
  ASSERT_TRUE(game.started());

  const std::optional<int> status = game.wait(patience);
  ASSERT_TRUE(status) << "still running";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_NE(WEXITSTATUS(*status), 0);
  std::vector<std::string> ours;
  for (const std::string& line : fileLines("errors.txt")) {
    if (line.starts_with("rukato:")) {
      ours.push_back(line);
    }
  }
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_TRUE(ours[0].starts_with(failurePrefix)) << ours[0];
  EXPECT_GT(ours[0].size(), std::string(failurePrefix).size()) << "no reason given";
  EXPECT_EQ(fileBytes("rukato.dat"), rejectedFile);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 2)
      << "the score file and errors.txt, nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    testing::Values(
        NoDisplayCase{"NoDisplay", {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
        NoDisplayCase{"GarbageDisplay",
                      {"DISPLAY=no-such-host.invalid:93.7", "SDL_VIDEODRIVER=x11"},
                      {"WAYLAND_DISPLAY"}},
        NoDisplayCase{"WaylandWithoutAServer",
                      {"SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=no-such-wayland-server"},
                      {"DISPLAY"}}),
    [](const testing::TestParamInfo<NoDisplayCase>& info) { return std::string(info.param.name); });

// The X server killed at one of several moments after the game came up,
// on the title or a moment into a game: the moments differ from case to
// case, so that the kill meets the game in its wait, in its drawing and in
// between.
struct ServerDeathCase {
  bool inPlay;
  int delayMilliseconds;
};

class ServerDeathTest : public XvfbHarness::OwnXvfbTest,
                        public testing::WithParamInterface<ServerDeathCase> {
protected:
  void SetUp() override { startServer(); }

  ScratchDirectory scratch;
};

TEST_P(ServerDeathTest, SavesTheBestScoreAndEndsWithinASecond) {
  writeFileBytes("rukato.dat", rejectedFile);
  XvfbHarness::ChildProcess game({RUKATO_GAME}, server->environment());
  ASSERT_TRUE(game.started());
  const XvfbHarness::WindowId window = server->findWindow("window", patience);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(server->waitUntilViewable(window));
  if (GetParam().inPlay) {
    server->focus(window);
    ASSERT_TRUE(server->keyDown("space"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(server->keyUp("space"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().delayMilliseconds));

  server->crash();
  const std::optional<int> status = game.wait(1s);
  ASSERT_TRUE(status) << "still running a second after the server died";
  ASSERT_TRUE(WIFEXITED(*status)) << "killed by a signal";
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_EQ(fileBytes("rukato.dat"), savedZero);
}

std::vector<ServerDeathCase> serverDeathCases() {
  std::vector<ServerDeathCase> cases;
  for (const bool inPlay : {false, true}) {
    for (const int delay : {0, 7, 16, 31, 45, 62, 83, 120}) {
      cases.push_back({inPlay, delay});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, ServerDeathTest, testing::ValuesIn(serverDeathCases()),
                         [](const testing::TestParamInfo<ServerDeathCase>& info) {
                           return std::string(info.param.inPlay ? "InPlay" : "OnTheTitle") +
                                  "After" + std::to_string(info.param.delayMilliseconds) + "ms";
                         });

} // namespace
