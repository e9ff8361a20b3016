// The program's own entry on the headless driver: the static game core is
// installed for the window procedure and runs the title; once the message
// loop has returned the core is destroyed, which saves the best score, and
// the entry returns 0 whatever code ended the loop. Without a window the
// game does not run: the entry says why and fails, and saves nothing.
#include "game/gamecore.h"
#include "game/mainwindow.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

namespace {

using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

TEST(EntryTest, RunsTheStaticCoreAndReturnsZeroWhateverTheQuitCode) {
  ScratchDirectory scratch;
  Headless::reset();
  GameTestSupport::registerEmbeddedResources();
  Headless::setTickLimit(100);
  std::int32_t phase = -1;
  std::vector<std::uint32_t> title;
  Headless::setTickScript([&](long tick) {
    if (tick == 4) {
      const GameCore* core = programCore();
      ASSERT_NE(core, nullptr);
      phase = core->currentPhase;
      title = GameTestSupport::titleScreen(*core);
      Platform::postQuit(7);
    }
  });

  EXPECT_EQ(Platform::applicationMain(nullptr), 0);

  EXPECT_EQ(Headless::tickCount(), 4);
  EXPECT_EQ(Headless::shownFrameCount(), 4u);
  EXPECT_EQ(phase, GameCore::titlePhaseIndex);
  EXPECT_TRUE(Headless::lastShownFrame().pixels == title);
  ASSERT_EQ(Headless::windows().size(), 1u);
  EXPECT_EQ(Headless::windows()[0].title, "window");
  // The core is gone, and saved on its way: before the entry returned.
  EXPECT_EQ(programCore(), nullptr);
  EXPECT_EQ(fileBytes("rukato.dat"), (TestFiles::Bytes{0, 0, 0, 0, 0}));
  EXPECT_TRUE(Headless::windows()[0].timers.empty());
  EXPECT_TRUE(Headless::reportedFailures().empty());
}

TEST(EntryTest, WithoutAWindowSaysWhyFailsAndLeavesTheBestScoreFileAlone) {
  ScratchDirectory scratch;
  const TestFiles::Bytes damaged{1, 2, 3};
  writeFileBytes("rukato.dat", damaged);
  Headless::reset();
  GameTestSupport::registerEmbeddedResources();
  Headless::setTickLimit(100);
  Headless::refuseWindows("no display");

  EXPECT_EQ(Platform::applicationMain(nullptr), Platform::applicationFailed);

  EXPECT_EQ(Headless::reportedFailures(),
            std::vector<std::string>{"rukato: cannot open the game window: no display"});
  EXPECT_EQ(Headless::tickCount(), 0);
  EXPECT_EQ(Headless::shownFrameCount(), 0u);
  EXPECT_EQ(fileBytes("rukato.dat"), damaged);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path), {}), 1);
}

} // namespace
