// A game in play holds while the player looks away: with the focus gone no
// frame step runs and the picture stays, and when the focus comes back the
// game goes on exactly where it stopped, as if the time away had not been.
// The title and "Game Over" run on without the focus.
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"
#include "tools/replay/framesummary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace VirtualKey = Morvane::VirtualKey;
constexpr unsigned joystickButton1 = 1;
constexpr std::uint32_t seed = 1234;

// Everything a frame shows of the game, the picture's checksum among it,
// without the frame's number.
std::string stateOf(const GameCore& core, const Headless::Frame& frame) {
  const std::string line = Replay::summaryLine(frame.tick, core, frame.pixels);
  return line.substr(line.find(' ') + 1);
}

class PlayHoldTest : public testing::Test {
protected:
  void TearDown() override { installProgramCore(nullptr); }

  // A fresh program from the same seed for `frames` frames; `beforeFrame`
  // sets the keys and the focus. Returns the state shown in every frame.
  std::vector<std::string> play(long frames, const std::function<void(long)>& beforeFrame) {
    // Each run starts from no best score: the one before saved its own.
    core.reset();
    std::filesystem::remove("rukato.dat");
    Headless::reset();
    GameTestSupport::registerEmbeddedResources();
    Headless::setClockSeconds(seed);
    Headless::attachJoystick({0, 65535, 0, 65535});
    core = std::make_unique<GameCore>();
    installProgramCore(core.get());
    std::vector<std::string> states;
    Headless::setTickLimit(frames);
    Headless::setTickScript(beforeFrame);
    Headless::setFrameObserver(
        [&](const Headless::Frame& frame) { states.push_back(stateOf(*core, frame)); });
    core->run(nullptr);
    return states;
  }

  GamePhase& gamePhase() const {
    return static_cast<GamePhase&>(*core->phases[GameCore::gamePhaseIndex]);
  }

  ScratchDirectory scratch;
  std::unique_ptr<GameCore> core;
};

// Space starts a game at frame 5; the mouse steers right for a while.
void startAndSteer(long gameFrame) {
  Headless::setKeyDown(VirtualKey::space, gameFrame == 5);
  Headless::setKeyDown(VirtualKey::right, gameFrame >= 20 && gameFrame < 35);
}

TEST_F(PlayHoldTest, HeldFramesRepeatThePictureAndTheGameResumesWhereItStopped) {
  constexpr long holdFrom = 30;
  constexpr long holdFrames = 25;
  constexpr long frames = 80;
  const std::vector<std::string> unheld = play(frames, startAndSteer);
  ASSERT_EQ(unheld.size(), static_cast<std::size_t>(frames));
  ASSERT_EQ(core->currentPhase, GameCore::gamePhaseIndex);
  ASSERT_FALSE(gamePhase().gameOver);

  // The same input in game time, with the focus away in between: the keys
  // held then (the arrow among them) reach nothing.
  const std::vector<std::string> held = play(frames + holdFrames, [](long tick) {
    const bool away = tick >= holdFrom && tick < holdFrom + holdFrames;
    Headless::setFocus(!away);
    startAndSteer(tick < holdFrom ? tick : away ? holdFrom - 1 : tick - holdFrames);
  });
  ASSERT_EQ(held.size(), static_cast<std::size_t>(frames + holdFrames));

  for (long tick = 0; tick < frames + holdFrames; ++tick) {
    const long gameFrame = tick < holdFrom                ? tick
                           : tick < holdFrom + holdFrames ? holdFrom - 1
                                                          : tick - holdFrames;
    if (held[tick] != unheld[gameFrame]) {
      ADD_FAILURE() << "frame " << tick << " shows " << held[tick] << " instead of "
                    << unheld[gameFrame] << " (frame " << gameFrame << " unheld)";
      break;
    }
  }
  // The stretch compared is one of play with things moving.
  EXPECT_NE(unheld[holdFrom - 1], unheld[holdFrom]);
  EXPECT_EQ(unheld[holdFrom - 1].substr(0, 2), "1 ");
}

// Without the focus the keys are not read, but the stick is: on the title
// its button starts a game, and after "Game Over" it leads back to the
// title, while in play nothing moves, whatever the stick does.
TEST_F(PlayHoldTest, TitleAndGameOverRunWithoutTheFocusWhilePlayHolds) {
  long gameOverAt = -1;
  play(60, [this, &gameOverAt](long tick) {
    Headless::setFocus(false);
    const bool button = tick == 3 || tick == 40;
    Headless::setJoystickPosition({65535, 32767, button ? joystickButton1 : 0u});
    if (tick == 30) {
      gamePhase().gameOver = true;
      gameOverAt = tick;
    }
    if (tick == 10 || tick == 29) {
      EXPECT_EQ(core->currentPhase, GameCore::gamePhaseIndex) << tick;
      EXPECT_TRUE(core->playHeld()) << tick;
    }
    if (tick == 35) {
      EXPECT_FALSE(core->playHeld());
    }
  });
  EXPECT_EQ(gameOverAt, 30);
  EXPECT_EQ(core->currentPhase, GameCore::titlePhaseIndex);
}

} // namespace
