// Enemies, clouds and stars, one at a time against a player the test places.
#include "game/cloud.h"
#include "game/enemy.h"
#include "game/star.h"

#include "playfixture.h"

#include <set>
#include <vector>

namespace {

// Clears the clouds once the base fixture is set up, so that a test meets only the clouds it makes
// itself.
class ActorsTest : public PlayFixture {
protected:
  void SetUp() override {
    PlayFixture::SetUp();
    clearClouds();
  }
};

class FallingEnemyTest : public ActorsTest, public testing::WithParamInterface<int> {};

TEST_P(FallingEnemyTest, FallsFasterAndFasterUpToTenPerFrame) {
  putPlayerAway();
  auto enemy = actorOfKind<Enemy>(GetParam());
  EXPECT_EQ(enemy->y, 0);
  std::vector<int> heights;
  for (int update = 0; update < 13; ++update) {
    enemy->update();
    heights.push_back(enemy->y);
  }
  // Each update adds counter to y and then raises counter, up to 10. The steps are 0, 1, 2 ... 10,
  // 10, 10: the first eleven add up to 55, and two more tens give 75.
  EXPECT_EQ(heights, (std::vector<int>{0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 65, 75}));
  EXPECT_EQ(enemy->counter, 10);

  // From 75 in steps of 10 the enemy reaches 635, still on the screen, and then 645, the first
  // height past 640, where it ends.
  while (enemy->y <= 640) {
    EXPECT_TRUE(enemy->alive);
    enemy->update();
  }
  EXPECT_EQ(enemy->y, 645);
  EXPECT_FALSE(enemy->alive);
}

INSTANTIATE_TEST_SUITE_P(MousetrapAndRock, FallingEnemyTest,
                         testing::Values(Enemy::mousetrap, Enemy::rock));

class SweepingEnemyTest : public ActorsTest, public testing::WithParamInterface<int> {};

TEST_P(SweepingEnemyTest, SweepsTheTopEdgeWithAPeriodOf96) {
  putPlayerAway();
  auto enemy = actorOfKind<Enemy>(GetParam());
  EXPECT_EQ(enemy->width, 16);
  // xs[0] is the place before the first update and xs[n] the place after n updates, so the list
  // ends with 193 entries.
  std::vector<int> xs{enemy->x};
  for (int update = 0; update < 2 * 96; ++update) {
    enemy->update();
    xs.push_back(enemy->x);
    ASSERT_EQ(enemy->y, 0);
  }
  EXPECT_EQ(xs[1], 15);
  EXPECT_EQ(xs[2], 20);
  EXPECT_EQ(xs[91], 465);
  // Updates 1 to 91 go from 15 to 465 in steps of 5. Then comes a short run, 10, 15, 20, 25,
  // before update 96 gives 10 and update 97 starts the cycle again at 15.
  EXPECT_EQ((std::vector<int>(xs.begin() + 92, xs.begin() + 98)),
            (std::vector<int>{10, 15, 20, 25, 10, 15}));
  // xs[0] is left out, because the starting place need not belong to the cycle.
  for (int update = 1; update <= 96; ++update) {
    EXPECT_EQ(xs[update + 96], xs[update]) << "update " << update;
  }
  EXPECT_FALSE(enemy->diving);
}

INSTANTIATE_TEST_SUITE_P(Icicles, SweepingEnemyTest,
                         testing::Values(Enemy::paleIcicle, Enemy::violetIcicle));

struct LineUpCase {
  int playerX;
  bool dives;
};

class LineUpTest : public ActorsTest, public testing::WithParamInterface<LineUpCase> {};

// The spans are compared before the enemy takes its sweeping step: from 205 it would reach 221 and
// touch a player at 217 too. The dive starts in the same update, hence y = 5. At y = 400 the
// player is too far down to be hit.
TEST_P(LineUpTest, DivesOnceItsSpanTouchesThePlayersSpan) {
  auto enemy = actorOfKind<Enemy>(Enemy::paleIcicle);
  enemy->x = 200; // spans 200 to 216
  player->x = GetParam().playerX;
  player->y = 400;
  enemy->update();
  EXPECT_EQ(enemy->diving, GetParam().dives);
  EXPECT_EQ(enemy->y, GetParam().dives ? 5 : 0);
  EXPECT_TRUE(enemy->alive);
}

// The enemy is 16 wide and the player 32, and edges that just meet count as touching: 168 + 32 =
// 200 dives, while 167 + 32 = 199 does not.
INSTANTIATE_TEST_SUITE_P(Columns, LineUpTest,
                         testing::Values(LineUpCase{216, true},   // touches the right edge
                                         LineUpCase{217, false},  // one column apart
                                         LineUpCase{168, true},   // player's right edge at 200
                                         LineUpCase{167, false},  //
                                         LineUpCase{204, true})); // right under it

TEST_F(ActorsTest, DivingNeverStopsOnceStarted) {
  auto enemy = actorOfKind<Enemy>(Enemy::violetIcicle);
  enemy->x = 200;
  player->x = 200;
  player->y = 2000;
  enemy->update();
  ASSERT_TRUE(enemy->diving);
  // The spans no longer meet, so only the diving flag keeps the enemy going down: 5 from the first
  // update and 10 * 5 from the loop make 55.
  player->x = 2000;
  for (int update = 0; update < 10; ++update) {
    enemy->update();
  }
  EXPECT_TRUE(enemy->diving);
  EXPECT_EQ(enemy->y, 55);
}

struct DriftCase {
  int playerX;
  int expectedX; // from 100
};

class DriftTest : public ActorsTest, public testing::WithParamInterface<DriftCase> {};

// Each update moves x by a hundredth of the distance to the player and drops the fraction of the
// new x. A player one pixel to the left gives 99.99, so 99, a whole pixel of drift; to the right
// it takes 100 pixels to gain one.
TEST_P(DriftTest, DriftIsLopsidedByTruncation) {
  auto enemy = actorOfKind<Enemy>(Enemy::paleIcicle);
  enemy->x = 100;
  enemy->diving = true;
  player->x = GetParam().playerX;
  player->y = 2000;
  enemy->update();
  EXPECT_EQ(enemy->x, GetParam().expectedX);
  EXPECT_EQ(enemy->y, 5);
}

INSTANTIATE_TEST_SUITE_P(Distances, DriftTest,
                         testing::Values(DriftCase{50, 99},   // 99.5
                                         DriftCase{99, 99},   // 99.99
                                         DriftCase{150, 100}, // 100.5
                                         DriftCase{199, 100}, // 100.99
                                         DriftCase{200, 101}, // 100 pixels away
                                         DriftCase{400, 103}, // 300 pixels away
                                         DriftCase{100, 100}));

// 640 is the last height at which the enemy lives; the next step, to 645, ends it.
TEST_F(ActorsTest, DivingEnemyEndsBelowTheScreen) {
  auto enemy = actorOfKind<Enemy>(Enemy::paleIcicle);
  enemy->diving = true;
  enemy->y = 635;
  putPlayerAway();
  enemy->update();
  EXPECT_EQ(enemy->y, 640);
  EXPECT_TRUE(enemy->alive);
  enemy->update();
  EXPECT_FALSE(enemy->alive);
}

struct CollisionCase {
  int kind;
  int pieces; // of 3 x 3
};

class EnemyCollisionTest : public ActorsTest, public testing::WithParamInterface<CollisionCase> {};

// The player starts with 5 lives. An icicle set in the player's column starts its dive and hits
// within this one update.
TEST_P(EnemyCollisionTest, TouchingThePlayerBurstsTheEnemyAndHurtsThePlayer) {
  auto enemy = actorOfKind<Enemy>(GetParam().kind);
  player->x = enemy->x;
  player->y = 20;
  enemy->update();
  EXPECT_FALSE(enemy->alive);
  EXPECT_EQ(player->lives, 4);
  EXPECT_EQ(player->hurtTime, 30);
  EXPECT_EQ(particleCount(), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EnemyCollisionTest,
                         testing::Values(CollisionCase{Enemy::mousetrap, 100},
                                         CollisionCase{Enemy::paleIcicle, 50},
                                         CollisionCase{Enemy::violetIcicle, 50},
                                         CollisionCase{Enemy::rock, 100}));

// With hurtTime still running no life is lost, but the hit sets hurtTime back to 30, so the time
// without harm starts over.
TEST_F(ActorsTest, EnemyTouchingAnInvulnerablePlayerStillBursts) {
  player->hurtTime = 12;
  auto enemy = actorOfKind<Enemy>(Enemy::rock);
  player->x = enemy->x + 31; // overlapping by one column
  player->y = 0;
  enemy->update();
  EXPECT_FALSE(enemy->alive);
  EXPECT_EQ(player->lives, 5);
  EXPECT_EQ(player->hurtTime, 30);
  EXPECT_EQ(particleCount(), 100);
}

TEST_F(ActorsTest, EnemyNotTouchingThePlayerLeavesItAlone) {
  auto enemy = actorOfKind<Enemy>(Enemy::mousetrap);
  // The enemy is 32 wide, so 33 leaves one free column between the two.
  player->x = enemy->x + 33;
  player->y = 0;
  enemy->update();
  EXPECT_TRUE(enemy->alive);
  EXPECT_EQ(player->lives, 5);
  EXPECT_EQ(particleCount(), 0);
}

TEST_F(ActorsTest, PlacedCloudsStartAtASideAndMoveTwoToFourPixels) {
  putPlayerAway();
  std::set<int> fromRight;
  std::set<int> fromLeft;
  // The speeds vary from cloud to cloud; 200 clouds make it very unlikely that one of the three is
  // missing on either side, which the exact sets below depend on.
  for (int cloud = 0; cloud < 200; ++cloud) {
    Cloud placed(phase);
    placed.place();
    ASSERT_TRUE(placed.x == 480 || placed.x == -64) << placed.x;
    ASSERT_GE(placed.y, 300);
    ASSERT_LT(placed.y, 672);
    // Taken before update, which moves the cloud away from its starting place.
    const bool right = placed.x == 480;
    placed.update();
    (right ? fromRight : fromLeft).insert(placed.x);
    EXPECT_EQ(placed.vy, 0.0);
  }
  // 480 less 4, 3 or 2, and below -64 plus 2, 3 or 4: clouds from either side move inwards.
  EXPECT_EQ(fromRight, (std::set<int>{476, 477, 478}));
  EXPECT_EQ(fromLeft, (std::set<int>{-62, -61, -60}));
}

TEST_F(ActorsTest, TouchedCloudBouncesThePlayerScoresTenAndGoes) {
  core.score = 40;
  Cloud cloud(phase);
  cloud.place();
  cloud.x = 200;
  cloud.vx = 2.0;
  player->x = 240;
  // The player's lower edge just meets the cloud's top edge, which is enough for a touch.
  player->y = cloud.y - 32; // standing on its top edge
  player->vy = 9.0;
  cloud.update();
  EXPECT_FALSE(cloud.alive);
  EXPECT_EQ(core.score, 50u);
  EXPECT_EQ(player->vy, -15.0);
}

struct CloudEdgeCase {
  int x;
  double vx;
  bool stays;
};

class CloudEdgeTest : public ActorsTest, public testing::WithParamInterface<CloudEdgeCase> {};

TEST_P(CloudEdgeTest, CloudEndsOnceWhollyPastASide) {
  putPlayerAway();
  Cloud cloud(phase);
  cloud.place();
  cloud.x = GetParam().x;
  cloud.vx = GetParam().vx;
  cloud.update();
  EXPECT_EQ(cloud.alive, GetParam().stays);
}

// The edges named here are those after the move. The last two cases are the places where place()
// puts a cloud; it must survive its first step from there.
INSTANTIATE_TEST_SUITE_P(Sides, CloudEdgeTest,
                         testing::Values(CloudEdgeCase{-62, -2.0, true},  // right edge at 0
                                         CloudEdgeCase{-63, -2.0, false}, // right edge at -1
                                         CloudEdgeCase{478, 2.0, true},   // at 480
                                         CloudEdgeCase{479, 2.0, false},  // at 481
                                         CloudEdgeCase{-64, 2.0, true},
                                         CloudEdgeCase{480, -2.0, true}));

TEST_F(ActorsTest, TwoCloudsTouchedInOneFrameEachBounceAndScore) {
  core.score = 0;
  player->x = 200;
  player->y = 400;
  for (int x : {180, 220}) {
    // Made with new because the list and the sprite layer keep the pointer beyond this loop.
    auto* cloud = new Cloud(phase);
    cloud->place();
    cloud->x = x;
    cloud->y = 420;
    cloud->vx = 0.0;
    phase->clouds->add(cloud);
    core.spriteLayer->addSprite(1, cloud);
  }
  phase->updateClouds();
  EXPECT_EQ(core.score, 20u);
  // Each bounce sets the speed instead of adding to it, so two leave -15, not -30, while the score
  // grows by 10 for each cloud.
  EXPECT_EQ(player->vy, -15.0);
  // What may be left is a cloud the pass has just made at a side.
  Morvane::forEachEntry(*phase->clouds, [](Morvane::SpriteListEntry& entry) {
    EXPECT_TRUE(entry.sprite->x == 480 || entry.sprite->x == -64) << entry.sprite->x;
  });
}

TEST_F(ActorsTest, StarsFallAtFourSpeedsWithTheirOwnPicture) {
  std::set<std::vector<int>> seen;
  for (int made = 0; made < 100; ++made) {
    Star star(phase);
    ASSERT_EQ(star.frames.size(), 1u);
    ASSERT_GE(star.x, -16);
    ASSERT_LT(star.x, 480);
    star.update();
    seen.insert({star.frames[0].x, star.frames[0].y, star.y});
  }
  // Comparing whole triples ties each picture to one speed: a picture seen with a second speed
  // would add a fifth entry, and a kind that never came up would leave fewer than four.
  EXPECT_EQ(seen,
            (std::set<std::vector<int>>{{480, 0, 1}, {480, 16, 2}, {496, 0, 3}, {496, 16, 4}}));
}

TEST_F(ActorsTest, StarsNeverTouchThePlayerOrTheScore) {
  core.score = 7;
  Star star(phase);
  // The player is put in the star's way, so that a touch would show in the values below.
  player->x = star.x;
  player->y = 0;
  player->vy = 3.0;
  star.update();
  EXPECT_TRUE(star.alive);
  EXPECT_EQ(core.score, 7u);
  EXPECT_EQ(player->lives, 5);
  EXPECT_EQ(player->vy, 3.0);
  EXPECT_EQ(player->hurtTime, 0);
}

TEST_F(ActorsTest, StarEndsBelowTheScreen) {
  Star star(phase);
  star.vy = 4.0;
  // 637 + 4 = 641, just past 640.
  star.y = 637;
  star.update();
  EXPECT_EQ(star.y, 641);
  EXPECT_FALSE(star.alive);
}

} // namespace
