// The game itself (the rukato executable on the SDL backend) on a private X
// server: its window, its picture compared with the headless one, keys
// sent as a user would, the ways it ends with the best score saved, and the
// ranking address handed to the desktop's xdg-open.
#include "gametestsupport.h"
#include "scratchdirectory.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using GameTestSupport::fileBytes;
using GameTestSupport::writeFileBytes;
using XvfbHarness::XvfbServer;

constexpr auto patience = 10s;

// The title screen as the headless backend shows it.
std::vector<std::uint32_t> headlessTitleScreen() {
  Headless::reset();
  GameTestSupport::registerEmbeddedResources();
  GameCore core;
  core.loadGraphics();
  return GameTestSupport::titleScreen(core);
}

class GameOnXvfbTest : public testing::Test {
protected:
  void SetUp() override {
    if (!XvfbServer::installed()) {
      GTEST_SKIP() << "Xvfb is not installed";
    }
    server = std::make_unique<XvfbServer>();
    ASSERT_TRUE(server->running());
  }

  // Starts the game in the scratch directory and waits for its window.
  void startGame(std::vector<std::string> environment = {}) {
    for (const std::string& variable : server->environment()) {
      environment.push_back(variable);
    }
    game = std::make_unique<XvfbHarness::ChildProcess>(std::vector<std::string>{RUKATO_GAME},
                                                       environment);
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
  std::unique_ptr<XvfbServer> server;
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
                                 XvfbHarness::ChildProcess& game) { game.signal(SIGTERM); }}),
    [](const testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST_F(GameOnXvfbTest, RankingKeyHandsTheAddressToXdgOpen) {
  const std::filesystem::path bin = scratch.path / "bin";
  const std::filesystem::path opened = scratch.path / "opened.txt";
  std::filesystem::create_directory(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << opened.string()
                                  << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  writeFileBytes("rukato.dat", {0, 0xE8, 0x03, 0, 0});
  const char* path = std::getenv("PATH");
  startGame({"PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")});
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
  EXPECT_EQ(address, std::string(RUKATO_RANKING_BASE_ADDRESS) +
                         "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&"
                         "cryptscore=8234&checksum=148");
  // Saved before the page was opened.
  EXPECT_EQ(fileBytes("rukato.dat"), (std::vector<std::uint8_t>{0, 0xE8, 0x03, 0, 0}));
  game->signal(SIGTERM);
  EXPECT_TRUE(endsWithZero());
}

} // namespace
