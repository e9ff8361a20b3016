// What the SDL backend shows, frame for frame, is the whole frame: the
// backend converts only what changed since the frame before straight into
// its window surface, and after every frame of the title, of a game in
// play, of a burst of particles, of the switches between them and of a
// window unmapped and mapped again (which loses its picture on an X server
// without a window manager) the window on a private X server holds exactly
// the back buffer converted whole, as the headless backend converts it for
// its frames.
#include "framework/dibitmap.h"
#include "framework/smashlayer.h"
#include "game/enemy.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "game/player.h"
#include "platform/emulated/moduleinstance.h"
#include "platform/frames/canvas.h"
#include "scratchdirectory.h"
#include "tests/xvfb.h"
#include "tests/xvfbfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using XvfbHarness::XvfbServer;

constexpr unsigned watchdogSeconds = 120;
constexpr int width = MainWindow::clientWidth;
constexpr int height = MainWindow::clientHeight;

// A game core that acts at given frames, and after each frame compares the
// window on the screen with its back buffer converted whole.
class ComparingCore : public GameCore {
public:
  ComparingCore(XvfbServer& server, std::map<long, std::function<void(ComparingCore&)>> actions,
                long frameCount)
      : server(server), actions(std::move(actions)), frameCount(frameCount) {}

  void frame() override {
    if (const auto action = actions.find(frames); action != actions.end()) {
      action->second(*this);
    }
    if (GamePhase* game = play()) {
      // Kept on the screen with all its lives, so that the game goes on.
      game->player->y = 100;
      game->player->vy = 0;
      game->player->lives = 5;
    }
    GameCore::frame();
    compare();
    if (++frames == frameCount) {
      Platform::postQuit(0);
    }
  }

  GamePhase* play() const {
    return currentPhase == gamePhaseIndex ? static_cast<GamePhase*>(phases[gamePhaseIndex].get())
                                          : nullptr;
  }

  // As a window manager minimises and restores a window.
  void setMapped(bool mapped) {
    const std::vector<std::string> command = {"xdotool", mapped ? "windowmap" : "windowunmap",
                                              "--sync", std::to_string(window())};
    EXPECT_EQ(XvfbHarness::runProgram(command, server.environment()), 0);
    if (mapped) {
      EXPECT_TRUE(server.waitUntilViewable(window()));
      // The exposure is handled after this frame, and repaints it.
      exposurePending = true;
    }
  }

  long frames = 0;
  long compared = 0;
  std::vector<std::string> differences;

private:
  XvfbHarness::WindowId window() {
    if (xWindow == 0) {
      xWindow = server.findWindow("window");
    }
    return xWindow;
  }

  void compare() {
    const std::optional<XvfbHarness::WindowGeometry> shape = server.geometry(window());
    if (!shape || !shape->viewable || exposurePending) {
      exposurePending = false;
      return;
    }
    PlatformFrames::Canvas whole(width, height);
    PlatformFrames::stretchDibits(whole, 0, 0, width, height, 0, 0, width, height,
                                  backBuffer->pixels, backBuffer->info, Platform::colorsFromTable,
                                  Platform::ropSourceCopy);
    const XvfbHarness::Image shot = server.capture(shape->x, shape->y, width, height);
    ++compared;
    int wrong = 0;
    for (std::size_t i = 0; i < whole.pixels.size() && i < shot.pixels.size(); ++i) {
      wrong += (shot.pixels[i] & 0x00FFFFFF) != whole.pixels[i] ? 1 : 0;
    }
    if (wrong > 0 || shot.pixels.size() != whole.pixels.size()) {
      differences.push_back("frame " + std::to_string(frames) + ": " + std::to_string(wrong) +
                            " pixels differ");
    }
  }

  XvfbServer& server;
  std::map<long, std::function<void(ComparingCore&)>> actions;
  long frameCount;
  XvfbHarness::WindowId xWindow = 0;
  bool exposurePending = false;
};

// Enemies as large as the mouse burst into pieces, as one that hits it does.
void burst(ComparingCore& core) {
  GamePhase& game = *core.play();
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<Enemy> enemy;
    do {
      enemy = std::make_unique<Enemy>(&game);
    } while (enemy->width != game.player->width);
    enemy->x = 60 + 150 * i;
    enemy->y = 300 + 40 * i;
    core.smashLayer->smash(enemy.get(), 3, 3);
  }
}

class SdlShownFrames : public XvfbHarness::SharedXvfbTest {
protected:
  SdlShownFrames() : SharedXvfbTest(watchdogSeconds) {}
};

TEST_F(SdlShownFrames, EveryFrameOnTheScreenIsTheWholeFrameConverted) {
  ScratchDirectory scratch;

  constexpr long frameCount = 125;
  const auto switchPhase = [](ComparingCore& core) { core.switchPhase(); };
  ComparingCore core(*server,
                     {{20, switchPhase}, // a game starts
                      {50, burst},
                      {51, burst},
                      {80, switchPhase}, // back to the title, which does not change
                      {95, [](ComparingCore& game) { game.setMapped(false); }},
                      {100, [](ComparingCore& game) { game.setMapped(true); }},
                      {110, switchPhase}},
                     frameCount);
  installProgramCore(&core);
  core.run(Emulated::moduleInstance());
  installProgramCore(nullptr);

  EXPECT_EQ(core.frames, frameCount);
  EXPECT_GE(core.compared, frameCount - 10) << "the window was not on the screen for most frames";
  EXPECT_TRUE(core.differences.empty())
      << core.differences.front() << " (and " << core.differences.size() - 1 << " frames more)";
}

} // namespace
