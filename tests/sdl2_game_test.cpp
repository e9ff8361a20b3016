// The game itself (the rukato executable on the SDL backend) on a private X
// server: its window, its picture compared with the headless one, keys
// sent as a user would, the ways it ends with the best score saved, and the
// ranking address handed to the desktop's xdg-open.
#include "game/screen.h"
#include "gametestsupport.h"
#include "scratchdirectory.h"
#include "testfiles.h"
#include "tests/xvfb.h"
#include "tests/xvfbfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TestFiles::fileBytes;
using TestFiles::writeFileBytes;
using XvfbHarness::XvfbServer;

constexpr auto patience = 10s;
constexpr int clientWidth = Screen::width;
constexpr int clientHeight = Screen::height;

// The title screen as the headless backend shows it.
std::vector<std::uint32_t> headlessTitleScreen() {
  Headless::reset();
  GameTestSupport::registerEmbeddedResources();
  GameCore core;
  core.loadGraphics();
  return GameTestSupport::titleScreen(core);
}

// The picture with each pixel made a square of `scale` x `scale`.
std::vector<std::uint32_t> enlarged(const std::vector<std::uint32_t>& picture, int scale) {
  std::vector<std::uint32_t> large;
  for (int y = 0; y < clientHeight * scale; ++y) {
    for (int x = 0; x < clientWidth * scale; ++x) {
      large.push_back(picture[static_cast<std::size_t>(y / scale) * clientWidth + x / scale]);
    }
  }
  return large;
}

class GameOnXvfbTest : public XvfbHarness::OwnXvfbTest {
protected:
  void SetUp() override { startServer(1280, 1024); }

  // A window manager on the server, for what only one does (the full
  // screen); false when there is none to be had.
  bool startWindowManager() {
    windowManager = std::make_unique<XvfbHarness::ChildProcess>(std::vector<std::string>{"openbox"},
                                                                server->environment());
    if (!windowManager->started()) {
      return false;
    }
    // Ready once it has taken the root window, as the EWMH says.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!server->property(server->rootWindow(), "_NET_SUPPORTING_WM_CHECK").empty()) {
        return true;
      }
      if (windowManager->wait(0ms)) {
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Starts the game in the scratch directory and waits for its window.
  void startGame(std::vector<std::string> environment = {},
                 std::vector<std::string> arguments = {}) {
    for (const std::string& variable : server->environment()) {
      environment.push_back(variable);
    }
    arguments.insert(arguments.begin(), RUKATO_GAME);
    game = std::make_unique<XvfbHarness::ChildProcess>(arguments, environment);
    ASSERT_TRUE(game->started());
    window = server->findWindow("window", patience);
    ASSERT_NE(window, 0u);
  }

  std::vector<std::uint32_t> clientArea() const {
    const std::optional<XvfbHarness::WindowGeometry> where = server->geometry(window);
    if (!where) {
      return {};
    }
    return server->capture(where->x, where->y, where->width, where->height).pixels;
  }

  // Waits until the window shows (or, with `equal` false, no longer shows)
  // this picture.
  bool waitForPicture(const std::vector<std::uint32_t>& picture, bool equal = true) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if ((clientArea() == picture) == equal) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Holds the key for a few frames: the game asks whether a key is down
  // once per frame, so a tap between two frames would go unseen.
  bool pressKey(const std::string& key) const {
    const bool down = server->keyDown(key);
    std::this_thread::sleep_for(150ms);
    return server->keyUp(key) && down;
  }

  // Waits for the game to end; true when it exited normally with 0.
  bool endsWithZero() {
    const std::optional<int> status = game->wait(patience);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

  ScratchDirectory scratch;
  std::unique_ptr<XvfbHarness::ChildProcess> windowManager;
  std::unique_ptr<XvfbHarness::ChildProcess> game;
  XvfbHarness::WindowId window = 0;
};

TEST_F(GameOnXvfbTest, WindowIs480By640TitledWindowAndShowsTheHeadlessPicture) {
  startGame();
  const std::optional<XvfbHarness::WindowGeometry> where = server->geometry(window);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->width, 480);
  EXPECT_EQ(where->height, 640);
  EXPECT_EQ(server->title(window), "window");
  EXPECT_TRUE(waitForPicture(headlessTitleScreen()));
}

TEST_F(GameOnXvfbTest, SpaceStartsAGameAndEscapeEndsTheProgram) {
  startGame();
  const std::vector<std::uint32_t> title = headlessTitleScreen();
  ASSERT_TRUE(waitForPicture(title));
  server->focus(window);
  ASSERT_TRUE(pressKey("space"));
  EXPECT_TRUE(waitForPicture(title, false));
  ASSERT_TRUE(pressKey("Escape"));
  EXPECT_TRUE(endsWithZero());
  EXPECT_EQ(fileBytes("rukato.dat"), (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
}

// Looking away in play holds the game: with the focus on another window the
// picture stays as it was (in play the stars fall in every frame), and
// with the focus back the game goes on.
TEST_F(GameOnXvfbTest, LookingAwayInPlayHoldsThePictureUntilTheFocusIsBack) {
  startGame();
  const std::vector<std::uint32_t> title = headlessTitleScreen();
  ASSERT_TRUE(waitForPicture(title));
  server->focus(window);
  ASSERT_TRUE(pressKey("space"));
  ASSERT_TRUE(waitForPicture(title, false));

  const XvfbHarness::WindowId elsewhere = server->openOtherWindow(0, 0, 64, 64);
  server->focus(elsewhere);
  std::this_thread::sleep_for(200ms);
  const std::vector<std::uint32_t> held = clientArea();
  for (int look = 0; look < 10; ++look) {
    std::this_thread::sleep_for(60ms);
    ASSERT_TRUE(clientArea() == held) << "the picture moved while the focus was away";
  }

  server->focus(window);
  EXPECT_TRUE(waitForPicture(held, false));
  ASSERT_TRUE(pressKey("Escape"));
  EXPECT_TRUE(endsWithZero());
}

struct ScaleCase {
  const char* name;
  int screenWidth;
  int screenHeight;
  std::vector<std::string> arguments;
  int scale;
  friend void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }
};

class ScaledWindowTest : public GameOnXvfbTest, public testing::WithParamInterface<ScaleCase> {
protected:
  void SetUp() override { startServer(GetParam().screenWidth, GetParam().screenHeight); }
};

// The window opens at the largest whole scale that fits the screen, or the
// one asked for, and shows the whole picture, each pixel as a square block.
TEST_P(ScaledWindowTest, ShowsEachPixelAsABlockOfTheScaleThatFits) {
  startGame({}, GetParam().arguments);
  const int scale = GetParam().scale;
  ASSERT_TRUE(server->waitUntilViewable(window, patience));
  const std::optional<XvfbHarness::WindowGeometry> where = server->geometry(window);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->width, clientWidth * scale);
  EXPECT_EQ(where->height, clientHeight * scale);
  EXPECT_TRUE(waitForPicture(enlarged(headlessTitleScreen(), scale)));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledWindowTest,
                         testing::Values(ScaleCase{"Small", 1024, 768, {}, 1},
                                         ScaleCase{"Common", 1920, 1080, {}, 1},
                                         ScaleCase{"TallEnoughForTwice", 1600, 1400, {}, 2},
                                         ScaleCase{"ThriceTall", 2000, 2100, {}, 3},
                                         ScaleCase{"OnceAskedFor", 1600, 1400, {"--scale", "1"}, 1},
                                         ScaleCase{"TwiceAskedFor", 2000, 2100, {"--scale=2"}, 2}),
                         [](const testing::TestParamInfo<ScaleCase>& info) {
                           return std::string(info.param.name);
                         });

// A scale too large for the screen gives way to the largest that fits
// (twice needs 1280 rows and the window's frame), and the program says so
// on its standard error, once.
TEST_F(GameOnXvfbTest, ScaleTooLargeForTheScreenOpensAtTheLargestThatFits) {
  const std::filesystem::path errors = scratch.path / "errors.txt";
  game = std::make_unique<XvfbHarness::ChildProcess>(
      std::vector<std::string>{"sh", "-c", "exec \"$0\" --scale 2 2>\"$1\"", RUKATO_GAME,
                               errors.string()},
      server->environment());
  ASSERT_TRUE(game->started());
  window = server->findWindow("window", patience);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(server->waitUntilViewable(window, patience));
  const std::optional<XvfbHarness::WindowGeometry> where = server->geometry(window);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->width, clientWidth);
  EXPECT_EQ(where->height, clientHeight);
  EXPECT_GE(where->y, 0) << "the window's top stands on the screen";
  EXPECT_TRUE(waitForPicture(headlessTitleScreen()));
  ASSERT_TRUE(pressKey("Escape"));
  EXPECT_TRUE(endsWithZero());
  const TestFiles::Bytes bytes = fileBytes(errors);
  const std::string said(bytes.begin(), bytes.end());
  // The game's own lines (a sanitizer build adds its report at the exit).
  std::vector<std::string> gameLines;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("rukato: ")) {
      gameLines.push_back(line);
    }
  }
  ASSERT_EQ(gameLines.size(), 1u) << said;
  EXPECT_NE(gameLines[0].find("--scale 2 does not fit this screen"), std::string::npos) << said;
  EXPECT_NE(gameLines[0].find("opens at scale 1"), std::string::npos) << said;
}

class FullScreenOnXvfbTest : public GameOnXvfbTest,
                             public testing::WithParamInterface<const char*> {
protected:
  void SetUp() override { startServer(1600, 1400); }
};

// F11 or Alt+Enter: the picture fills as much of the screen as a whole scale
// allows, centred on black; the same again brings the window back.
TEST_P(FullScreenOnXvfbTest, FillsTheScreenWithThePictureWholeAndCentredAndBack) {
  if (!startWindowManager()) {
    GTEST_SKIP() << "no window manager (openbox) to run";
  }
  startGame();
  ASSERT_TRUE(server->waitUntilViewable(window, patience));
  const std::vector<std::uint32_t> twice = enlarged(headlessTitleScreen(), 2);
  ASSERT_TRUE(waitForPicture(twice));
  const std::optional<XvfbHarness::WindowGeometry> windowed = server->geometry(window);
  ASSERT_TRUE(windowed);

  // On 1600 x 1400 the largest whole scale is 2: 960 x 1280 at (320, 60).
  XvfbHarness::Image fullScreen{1600, 1400, std::vector<std::uint32_t>(1600 * 1400, 0)};
  for (int y = 0; y < 1280; ++y) {
    std::copy_n(twice.begin() + static_cast<std::ptrdiff_t>(y) * 960, 960,
                fullScreen.pixels.begin() + static_cast<std::ptrdiff_t>(y + 60) * 1600 + 320);
  }
  server->focus(window);
  ASSERT_TRUE(pressKey(GetParam()));
  bool filled = false;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!filled && std::chrono::steady_clock::now() < deadline) {
    filled = server->screenshot().pixels == fullScreen.pixels;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(filled) << "the screen never showed the picture twice its size, centred";

  ASSERT_TRUE(pressKey(GetParam()));
  bool back = false;
  const auto backDeadline = std::chrono::steady_clock::now() + patience;
  while (!back && std::chrono::steady_clock::now() < backDeadline) {
    const std::optional<XvfbHarness::WindowGeometry> where = server->geometry(window);
    back = where && where->x == windowed->x && where->y == windowed->y &&
           where->width == windowed->width && where->height == windowed->height;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(back) << "the window did not come back where it was";
  EXPECT_TRUE(waitForPicture(twice));
  ASSERT_TRUE(pressKey("Escape"));
  EXPECT_TRUE(endsWithZero());
}

INSTANTIATE_TEST_SUITE_P(Keys, FullScreenOnXvfbTest, testing::Values("F11", "alt+Return"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'F' ? "F11" : "AltEnter");
                         });

struct EndingCase {
  const char* name;
  void (*end)(const XvfbServer& server, XvfbHarness::WindowId window,
              XvfbHarness::ChildProcess& game);
  friend void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }
};

class GameEndingTest : public GameOnXvfbTest, public testing::WithParamInterface<EndingCase> {};

// A rejected file is replaced at exit: proof that the exit wrote it.
TEST_P(GameEndingTest, LeavesTheBestScoreWritten) {
  writeFileBytes("rukato.dat", {1, 0xE8, 0x03, 0, 0});
  startGame();
  ASSERT_TRUE(waitForPicture(headlessTitleScreen()));
  GetParam().end(*server, window, *game);
  EXPECT_TRUE(endsWithZero());
  EXPECT_EQ(fileBytes("rukato.dat"), (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, GameEndingTest,
    testing::Values(
        EndingCase{"CloseRequest", [](const XvfbServer& server, XvfbHarness::WindowId window,
                                      XvfbHarness::ChildProcess&) { server.requestClose(window); }},
        EndingCase{"Sigterm", [](const XvfbServer&, XvfbHarness::WindowId,
                                 XvfbHarness::ChildProcess& game) { game.signal(SIGTERM); }},
        EndingCase{"Sigquit", [](const XvfbServer&, XvfbHarness::WindowId,
                                 XvfbHarness::ChildProcess& game) { game.signal(SIGQUIT); }},
        // The second one comes before the game has even seen the first.
        EndingCase{"TwoSigtermsAMillisecondApart",
                   [](const XvfbServer&, XvfbHarness::WindowId, XvfbHarness::ChildProcess& game) {
                     game.signal(SIGTERM);
                     std::this_thread::sleep_for(1ms);
                     game.signal(SIGTERM);
                   }},
        // Another game holds the lock of rukato.dat: the save at exit waits
        // for it, and every quit signal comes during that wait.
        EndingCase{"EveryQuitSignalDuringTheSave",
                   [](const XvfbServer&, XvfbHarness::WindowId, XvfbHarness::ChildProcess& game) {
                     const int lock = ::open(".rukato.dat.lock", O_RDONLY | O_CREAT, 0644);
                     ASSERT_EQ(::flock(lock, LOCK_EX), 0);
                     game.signal(SIGTERM);
                     // Long enough for the game to end its loop and begin to wait.
                     std::this_thread::sleep_for(300ms);
                     for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
                       game.signal(signalNumber);
                     }
                     std::this_thread::sleep_for(100ms);
                     EXPECT_FALSE(game.wait(0ms)) << "still saving";
                     ::close(lock);
                   }}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// Docks tie a window to its menu entry by the window's class: the game's
// window has the class of the desktop entry it installs, the entry's id and
// its StartupWMClass.
TEST_F(GameOnXvfbTest, WindowClassIsTheInstalledDesktopEntrysOwn) {
  const std::filesystem::path prefix = scratch.path / "prefix";
  ASSERT_EQ(XvfbHarness::runProgram(
                {RUKATO_CMAKE, "--install", RUKATO_BINARY_DIR, "--prefix", prefix.string()}),
            0);
  std::vector<std::filesystem::path> entries;
  for (const auto& file : std::filesystem::directory_iterator(prefix / "share/applications")) {
    entries.push_back(file.path());
  }
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries[0].extension(), ".desktop");
  const std::string entryId = entries[0].stem().string();
  std::ifstream entry(entries[0]);
  std::string line;
  std::vector<std::string> startupClasses;
  while (std::getline(entry, line)) {
    if (line.starts_with("StartupWMClass=")) {
      startupClasses.push_back(line.substr(std::string("StartupWMClass=").size()));
    }
  }
  EXPECT_EQ(startupClasses, std::vector<std::string>{entryId});

  startGame();
  const std::pair<std::string, std::string> windowClass = server->windowClass(window);
  EXPECT_EQ(windowClass.second, entryId);
  EXPECT_EQ(windowClass.first, entryId);
  ASSERT_TRUE(pressKey("Escape"));
  EXPECT_TRUE(endsWithZero());
}

// Games left alone end when the mouse falls or is hit; Space at a Game Over
// starts the next, whose points add to the score, until a Game Over sets a
// best score and its replay is saved beside rukato.dat: of glibc's
// generator, proving the best score the exit saved.
TEST_F(GameOnXvfbTest, AGameOverThatSetsTheBestScoreSavesItsReplay) {
  startGame();
  ASSERT_TRUE(waitForPicture(headlessTitleScreen()));
  server->focus(window);
  const auto deadline = std::chrono::steady_clock::now() + 6 * patience;
  while (!std::filesystem::exists("rukato.replay") && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(pressKey("space"));
    std::this_thread::sleep_for(500ms);
  }
  ASSERT_TRUE(std::filesystem::exists("rukato.replay"));
  ASSERT_TRUE(pressKey("Escape"));
  EXPECT_TRUE(endsWithZero());

  const std::vector<std::uint8_t> replay = fileBytes("rukato.replay");
  ASSERT_GT(replay.size(), 24u);
  EXPECT_EQ(replay[5], 0) << "glibc's generator";
  const std::vector<std::uint8_t> best = fileBytes("rukato.dat");
  ASSERT_EQ(best.size(), 5u);
  const unsigned score =
      best[1] | best[2] << 8 | best[3] << 16 | static_cast<unsigned>(best[4]) << 24;
  FILE* verdict = popen((std::string("'") + RUKATO_VERIFY_TOOL + "' < rukato.replay").c_str(), "r");
  ASSERT_NE(verdict, nullptr);
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, verdict) != nullptr;
  EXPECT_EQ(pclose(verdict), 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(line), "score " + std::to_string(score) + "\n");
}

// Where H opens the ranking: under the --ranking-address given, else under
// RUKATO_RANKING_ADDRESS, else under the address the game was built with.
struct RankingServerCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::string server; // the address the ranking's path follows
  friend void PrintTo(const RankingServerCase& c, std::ostream* out) { *out << c.name; }
};

class RankingKeyTest : public GameOnXvfbTest,
                       public testing::WithParamInterface<RankingServerCase> {};

TEST_P(RankingKeyTest, HandsTheAddressToXdgOpen) {
  const std::filesystem::path bin = scratch.path / "bin";
  const std::filesystem::path opened = scratch.path / "opened.txt";
  std::filesystem::create_directory(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened.string()
                                  << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  writeFileBytes("rukato.dat", {0, 0xE8, 0x03, 0, 0});
  const char* path = std::getenv("PATH");
  std::vector<std::string> environment = GetParam().environment;
  environment.push_back("PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  startGame(environment, GetParam().arguments);
  ASSERT_TRUE(waitForPicture(headlessTitleScreen()));
  std::filesystem::remove("rukato.dat");

  server->focus(window);
  ASSERT_TRUE(pressKey("h"));
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (fileBytes(opened).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  std::ifstream log(opened);
  std::string address;
  std::getline(log, address);
  EXPECT_EQ(address, GetParam().server +
                         "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&"
                         "cryptscore=8234&checksum=148");
  // Saved before the page was opened.
  EXPECT_EQ(fileBytes("rukato.dat"), (std::vector<std::uint8_t>{0, 0xE8, 0x03, 0, 0}));
  game->signal(SIGTERM);
  EXPECT_TRUE(endsWithZero());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RankingKeyTest,
    testing::Values(RankingServerCase{"Built", {}, {}, RUKATO_RANKING_BASE_ADDRESS},
                    RankingServerCase{"Variable",
                                      {},
                                      {"RUKATO_RANKING_ADDRESS=http://variable.example:8080/"},
                                      "http://variable.example:8080"},
                    RankingServerCase{"Option",
                                      {"--ranking-address", "https://option.example"},
                                      {},
                                      "https://option.example"},
                    RankingServerCase{"OptionOverVariable",
                                      {"--ranking-address=https://option.example/ranking/"},
                                      {"RUKATO_RANKING_ADDRESS=http://variable.example"},
                                      "https://option.example/ranking"},
                    RankingServerCase{"RefusedVariableLeavesTheBuilt",
                                      {},
                                      {"RUKATO_RANKING_ADDRESS=file:///etc/passwd"},
                                      RUKATO_RANKING_BASE_ADDRESS}),
    [](const testing::TestParamInfo<RankingServerCase>& info) {
      return std::string(info.param.name);
    });

} // namespace
