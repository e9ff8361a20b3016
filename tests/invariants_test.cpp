// The soak's invariant checker against a real game broken on purpose: each
// invariant it watches must be reported once broken, and a sound game, a
// wrapping score among it, must pass.
#include "framework/spritelayer.h"
#include "game/item.h"
#include "playfixture.h"
#include "tools/replay/invariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class InvariantCheckerTest : public PlayFixture {
protected:
  // Uses one checker twice. The first check must report nothing and also gives the checker the
  // scores to compare with, so a fall such as 500 to 300 shows on the second check.
  std::vector<std::string> checkAfter(const std::function<void()>& breakIt) {
    EXPECT_EQ(checker.check(core), std::vector<std::string>{}) << "sound before";
    breakIt();
    return checker.check(core);
  }

  Replay::InvariantChecker checker;
};

TEST_F(InvariantCheckerTest, SoundGameWithAWrappingScorePasses) {
  for (int frame = 0; frame < 50; ++frame) {
    core.frame();
    ASSERT_EQ(checker.check(core), std::vector<std::string>{}) << "frame " << frame;
  }
  // This checker has not seen the loop's scores, so its comparison starts at the values near the
  // top set below.
  Replay::InvariantChecker nearTheTop;
  core.score = 0xFFFFFFF0u;
  core.hiScore = 0xFFFFFFF0u;
  EXPECT_EQ(nearTheTop.check(core), std::vector<std::string>{});
  // In 32 bits 0xFFFFFFF0 + 0x20 comes to 0x10, far below the score at the check before, yet it
  // must not be taken for a fall.
  core.addScore(0x20);
  EXPECT_EQ(nearTheTop.check(core), std::vector<std::string>{}) << "a wrap is no fall";
}

struct BreakCase {
  const char* name;
  std::function<void(InvariantCheckerTest&, GameCore&, GamePhase&)> breakIt;
  friend void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }
};

class BrokenInvariantTest : public InvariantCheckerTest,
                            public testing::WithParamInterface<BreakCase> {
protected:
  // Set before the first check, so falls are measured from 500 and 1000. BestScoreFalls goes to
  // 999, still above the score of 500, so that the fall itself is what has to be noticed.
  void SetUp() override {
    InvariantCheckerTest::SetUp();
    core.score = 500;
    core.hiScore = 1000;
  }
};

TEST_P(BrokenInvariantTest, IsReported) {
  const std::vector<std::string> broken =
      checkAfter([this] { GetParam().breakIt(*this, core, *phase); });
  EXPECT_FALSE(broken.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Invariants, BrokenInvariantTest,
    testing::Values(BreakCase{"RecentCountBesideTheRow",
                              [](InvariantCheckerTest&, GameCore&, GamePhase& phase) {
                                ++phase.recentCount;
                              }},
                    BreakCase{"SpriteTheGameDoesNotOwn",
                              [](InvariantCheckerTest&, GameCore& core, GamePhase&) {
                                // Static because the layer still points at the sprite when the
                                // second check runs, after this lambda has returned.
                                static Morvane::Sprite stranger;
                                stranger.alive = true;
                                core.spriteLayer->addSprite(1, &stranger);
                              }},
                    BreakCase{"ActorMissingFromTheLayer",
                              [](InvariantCheckerTest&, GameCore&, GamePhase& phase) {
                                phase.items->add(new Item(&phase));
                              }},
                    BreakCase{"FinishedActorStillDrawn",
                              [](InvariantCheckerTest&, GameCore&, GamePhase& phase) {
                                // The head entry holds no sprite, so the first cloud is the one
                                // after it. Its entry stays linked while the sprite is marked
                                // dead.
                                phase.clouds->head->next->sprite->alive = false;
                              }},
                    BreakCase{"ScoreFalls", [](InvariantCheckerTest&, GameCore& core,
                                               GamePhase&) { core.score = 300; }},
                    BreakCase{"BestScoreFalls", [](InvariantCheckerTest&, GameCore& core,
                                                   GamePhase&) { core.hiScore = 999; }},
                    BreakCase{"SpritesLeftOnTheTitle",
                              [](InvariantCheckerTest&, GameCore& core, GamePhase&) {
                                // Only the index changes. Without switchPhase the sprites of play
                                // stay in their lists.
                                core.currentPhase = GameCore::titlePhaseIndex;
                              }}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

} // namespace
