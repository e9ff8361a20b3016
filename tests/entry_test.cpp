// The program's own entry on the headless backend: the static game core is
// installed for the window procedure, runs the title, and the entry returns
// 0 whatever code ended the message loop.
#include "game/gamecore.h"
#include "game/mainwindow.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

TEST(EntryTest, RunsTheStaticCoreAndReturnsZeroWhateverTheQuitCode) {
  Headless::reset();
  GameTestSupport::registerEmbeddedResources();
  Headless::setTickLimit(100);
  Headless::setTickScript([](long tick) {
    if (tick == 4) {
      Platform::postQuit(7);
    }
  });

  EXPECT_EQ(Platform::applicationMain(nullptr), 0);

  EXPECT_EQ(Headless::tickCount(), 4);
  EXPECT_EQ(Headless::shownFrameCount(), 4u);
  const GameCore* core = programCore();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->currentPhase, GameCore::titlePhaseIndex);
  EXPECT_TRUE(Headless::lastShownFrame().pixels == GameTestSupport::titleScreen(*core));
  ASSERT_EQ(Headless::windows().size(), 1u);
  EXPECT_EQ(Headless::windows()[0].title, "window");
}

} // namespace
