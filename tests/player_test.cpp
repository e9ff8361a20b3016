// The mouse: its fall, its push and speed limit, wrapping at the sides,
// flight, hits and blinking, its pictures and the end of the game.
#include "game/player.h"

#include "framework/virtualkey.h"
#include "playfixture.h"

#include <vector>

namespace {

namespace VirtualKey = Morvane::VirtualKey;

// The clouds go only after PlayFixture::SetUp has run, because that call sets the phase pointer
// clearClouds works through.
class PlayerTest : public PlayFixture {
protected:
  void SetUp() override {
    PlayFixture::SetUp();
    clearClouds();
  }
};

TEST_F(PlayerTest, NewPlayerStandsInTheMiddleAndStartsToFall) {
  EXPECT_EQ(player->x, 224);
  EXPECT_EQ(player->y, 160);
  EXPECT_EQ(player->currentFrame, 0);
  EXPECT_EQ(player->lives, 5);
  EXPECT_EQ(player->jumpPower, -15);
  EXPECT_EQ(player->vx, 0.0);
  EXPECT_EQ(player->vy, 0.0);

  player->update();
  EXPECT_DOUBLE_EQ(player->vy, 0.7);
  EXPECT_EQ(player->y, 160);
  // The speed becomes 0.7 * 0.96 + 0.7 = 1.372. The position keeps whole pixels only: the first
  // frame cut 160.7 back to 160, so this one gives 161.372, kept as 161. Had the fraction been
  // carried over, y would be 162.
  player->update();
  EXPECT_DOUBLE_EQ(player->vy, 1.372);
  EXPECT_EQ(player->y, 161);
  EXPECT_EQ(player->x, 224);
}

TEST_F(PlayerTest, RightPushGrowsUntilTheLimitCutsItBackAfterEachMove) {
  Headless::setKeyDown(VirtualKey::right, true);
  player->update();
  EXPECT_DOUBLE_EQ(player->vx, 1.0);
  player->update();
  EXPECT_DOUBLE_EQ(player->vx, 1.96);

  // Each push makes the speed v into 0.96 * v + 1, which passes 10 at the 13th push, so these
  // updates are enough to meet the limit. The limit sets exactly 10, hence the exact comparison
  // below.
  for (int frame = 0; frame < 30; ++frame) {
    player->update();
  }
  EXPECT_EQ(player->vx, 10.0);
  // The move uses 10 * 0.96 + 1 before the limit applies.
  player->x = 100;
  player->update();
  EXPECT_EQ(player->x, 110);
  EXPECT_EQ(player->vx, 10.0);
  player->x = 100;
  // A speed that drag brings to 10, so the move is 10 + 1 = 11 and x goes from 100 to 111. With
  // the limit applied before the move x would be 110, which the step above, 110.6 cut to 110,
  // cannot tell apart.
  player->vx = 10.0 + 0.4 / 0.96;
  player->update();
  EXPECT_EQ(player->x, 111);
}

struct WrapCase {
  int startX;
  int key;
  int expectedX;
};

class PlayerWrapTest : public PlayerTest, public testing::WithParamInterface<WrapCase> {};

TEST_P(PlayerWrapTest, LeavesThroughOneSideAndComesBackAtTheOther) {
  const WrapCase& wrap = GetParam();
  player->x = wrap.startX;
  Headless::setKeyDown(wrap.key, true);
  player->update();
  EXPECT_EQ(player->x, wrap.expectedX);
}

// From rest one push moves exactly 1 pixel. The mouse is 32 wide: -32 becomes -33, wholly off the
// left side, and x turns to 448, its right edge at 480. On the other side 480 becomes 481 and
// turns to 0, while 479 reaches 480 and stays.
INSTANTIATE_TEST_SUITE_P(
    Sides, PlayerWrapTest,
    testing::Values(WrapCase{-32, VirtualKey::left, 448}, // right edge at -1
                    WrapCase{-31, VirtualKey::left, -32}, // right edge at 0 stays
                    WrapCase{480, VirtualKey::right, 0}, WrapCase{479, VirtualKey::right, 480}));

TEST_F(PlayerTest, HitCostsALifeAndBlinksEveryThirdFrame) {
  player->hit();
  EXPECT_EQ(player->lives, 4);
  EXPECT_EQ(player->hurtTime, 30);

  std::vector<int> hiddenAt;
  // The fall gathers speed all the while, so y is put back before each update and only the
  // blinking changes. 30 updates use up the spell; the other five show that hurtTime stays at 0
  // and the mouse stays visible.
  for (int frame = 0; frame < 35; ++frame) {
    player->y = 160;
    player->update();
    if (!player->visible) {
      hiddenAt.push_back(player->hurtTime);
    }
  }
  // The counter is read after its countdown, and the mouse is hidden when it leaves 2 on division
  // by 3: 29 is the first such value, 2 the last.
  EXPECT_EQ(hiddenAt, (std::vector<int>{29, 26, 23, 20, 17, 14, 11, 8, 5, 2}));
  EXPECT_EQ(player->hurtTime, 0);
  EXPECT_TRUE(player->visible);
}

TEST_F(PlayerTest, HitWhileInvulnerableCostsNothingButRestartsTheSpell) {
  player->hit();
  for (int frame = 0; frame < 10; ++frame) {
    player->update();
  }
  EXPECT_EQ(player->hurtTime, 20);
  // With 20 frames of the spell left, this hit sets the counter back to 30 but takes no life, so
  // repeated hits stretch the spell.
  player->hit();
  EXPECT_EQ(player->lives, 4);
  EXPECT_EQ(player->hurtTime, 30);
  EXPECT_TRUE(player->alive);
}

TEST_F(PlayerTest, LastLifeBurstsTheMouseIntoSixtyFourPieces) {
  player->lives = 1;
  EXPECT_EQ(particleCount(), 0);
  // The hit itself ends the game and makes the pieces; no update is needed in between.
  player->hit();
  EXPECT_EQ(player->lives, 0);
  EXPECT_FALSE(player->alive);
  EXPECT_TRUE(phase->gameOver);
  EXPECT_EQ(particleCount(), 64); // 32 x 32 in pieces of 4 x 4
}

TEST_F(PlayerTest, FallingBelowTheScreenEndsTheGameWithLivesLeft) {
  player->y = 640;
  player->vy = 0.0;
  player->update(); // 0.7 moves nothing: still on the edge
  EXPECT_FALSE(phase->gameOver);
  // Now 1.372 takes y to 641. The game ends only past 640, and this way out leaves lives, alive
  // and visible as they were and makes no pieces, unlike the last hit.
  player->update();
  EXPECT_EQ(player->y, 641);
  EXPECT_TRUE(phase->gameOver);
  EXPECT_TRUE(player->alive);
  EXPECT_TRUE(player->visible);
  EXPECT_EQ(player->lives, 5);
  EXPECT_EQ(particleCount(), 0);
}

TEST_F(PlayerTest, BounceTakesTheJumpPowerAndMovesFromTheNextFrame) {
  player->vy = 8.0;
  // The jump power replaces the falling speed and is not added to it: 8 becomes -15, not -7. It is
  // read at each bounce, so a change counts from the next one.
  player->bounce();
  EXPECT_EQ(player->vy, -15.0);
  player->jumpPower = -25;
  player->bounce();
  EXPECT_EQ(player->vy, -25.0);
  player->jumpPower = -15;
  player->bounce();
  player->update();
  EXPECT_DOUBLE_EQ(player->vy, -13.7);
  EXPECT_EQ(player->y, 146); // 160 - 13.7, truncated toward zero
}

TEST_F(PlayerTest, WingsLetTheMouseHoverAndSteerUpAndDown) {
  player->wingTime = 300;
  player->vy = 5.0;
  player->update();
  EXPECT_EQ(player->wingTime, 299);
  EXPECT_DOUBLE_EQ(player->vy, 4.8); // drag only, no gravity

  player->vy = 0.0;
  Headless::setKeyDown(VirtualKey::up, true);
  // The up key pushes by 1 a frame, as the arrows do sideways: 0 * 0.96 - 1.
  player->update();
  EXPECT_DOUBLE_EQ(player->vy, -1.0);

  Headless::setKeyDown(VirtualKey::up, false);
  player->vy = 0.0;
  player->wingTime = 0;
  player->update();
  EXPECT_DOUBLE_EQ(player->vy, 0.7);
  Headless::setKeyDown(VirtualKey::up, true);
  player->update();
  EXPECT_DOUBLE_EQ(player->vy, 1.372); // up does nothing without wings
}

TEST_F(PlayerTest, FlightEndsWhenTheWingTimeRunsOut) {
  player->wingTime = 2;
  player->update();
  EXPECT_EQ(player->wingTime, 1);
  EXPECT_EQ(player->currentFrame, 4);
  // The time reaches 0 within this update, and the picture drops from 4 to 0 without waiting for
  // the next one.
  player->update();
  EXPECT_EQ(player->wingTime, 0);
  EXPECT_EQ(player->currentFrame, 0); // plain picture in that same frame
  // The counter must not go below 0. Drag alone keeps a speed of 0 at 0, so a positive vy shows
  // that gravity is back.
  player->update();
  EXPECT_EQ(player->wingTime, 0);
  EXPECT_GT(player->vy, 0.0);
}

struct PictureCase {
  const char* name;
  int wingTime;
  int startFrame;
  bool left;
  bool right;
  std::vector<int> frames; // after each of the following updates
};

// GoogleTest finds this by the argument's type, so it stays in the namespace of PictureCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const PictureCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class PlayerPictureTest : public PlayerTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(PlayerPictureTest, ShowsThePictureOfItsDirectionAndWings) {
  const PictureCase& picture = GetParam();
  player->wingTime = picture.wingTime;
  player->currentFrame = picture.startFrame;
  Headless::setKeyDown(VirtualKey::left, picture.left);
  Headless::setKeyDown(VirtualKey::right, picture.right);
  std::vector<int> shown;
  // The position is put back before every update, so neither the fall nor the wrap at the sides
  // plays a part in the pictures.
  for (std::size_t frame = 0; frame < picture.frames.size(); ++frame) {
    player->x = 224;
    player->y = 160;
    player->update();
    shown.push_back(player->currentFrame);
  }
  EXPECT_EQ(shown, picture.frames);
}

// Pictures 0 and 1 are the steps to the left, 2 and 3 those to the right, and 4 to 7 the same with
// wings. Gaining or losing wings shifts only a first step: 2 becomes 6 and 6 becomes 2, while 1
// and 7 stay until a key changes them. With both keys the right one has the last word and begins
// at its first step each time, hence 2, 2, 2. In the last case 5 steps to 4, which the end of the
// wings turns into 0 in the same update.
INSTANTIATE_TEST_SUITE_P(
    Frames, PlayerPictureTest,
    testing::Values(PictureCase{"RestsWithoutKeys", 0, 3, false, false, {3, 3}},
                    PictureCase{"WalksLeft", 0, 0, true, false, {1, 0, 1}},
                    PictureCase{"WalksRight", 0, 0, false, true, {2, 3, 2}},
                    PictureCase{"BothKeysRestOnRight", 0, 0, true, true, {2, 2, 2}},
                    PictureCase{"WingsTurnFirstStepAtOnce", 300, 2, false, false, {6, 6}},
                    PictureCase{"WingsLeaveSecondStep", 300, 1, false, false, {1, 1}},
                    PictureCase{"FliesLeft", 300, 0, true, false, {5, 4, 5}},
                    PictureCase{"FliesRightFromWalking", 300, 3, false, true, {6, 7, 6}},
                    PictureCase{"BothKeysRestOnRightWhileFlying", 300, 1, true, true, {6, 6}},
                    PictureCase{"WingsEndOnFirstStep", 1, 6, false, false, {2, 2}},
                    PictureCase{"WingsEndOnSecondStep", 1, 7, false, false, {7, 7}},
                    PictureCase{"WingsEndWalkingLeft", 1, 5, true, false, {0, 1}}),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

} // namespace
