// The play screen: a new game, the order of a frame, quitting and
// continuing, the spawn chances of the passes and the texts it draws.
#include "game/gamephase.h"

#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "framework/input.h"
#include "framework/random.h"
#include "framework/virtualkey.h"
#include "game/cloud.h"
#include "game/enemy.h"
#include "game/item.h"
#include "game/star.h"

#include "playfixture.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace VirtualKey = Morvane::VirtualKey;

using GamePhaseTest = PlayFixture;

// No frame is run before the checks, so every value here is what starting a game leaves behind,
// before a pass has had a chance to add or move an actor.
TEST_F(GamePhaseTest, NewGameHasThePlayerTwentyCloudsAndNothingElse) {
  EXPECT_EQ(player->x, 224);
  EXPECT_EQ(player->y, 160);
  EXPECT_EQ(player->lives, 5);
  EXPECT_TRUE(phase->active);
  EXPECT_EQ(phase->state, 0);
  EXPECT_FALSE(phase->gameOver);
  EXPECT_TRUE(phase->message.empty());
  EXPECT_EQ(phase->messageTime, 0);
  EXPECT_EQ(phase->recentCount, 0);
  EXPECT_EQ(GamePhase::actorCount(phase->enemies), 0);
  EXPECT_EQ(GamePhase::actorCount(phase->stars), 0);
  EXPECT_EQ(GamePhase::actorCount(phase->items), 0);
  EXPECT_EQ(GamePhase::actorCount(phase->recentItems), 0);
  ASSERT_EQ(GamePhase::actorCount(phase->clouds), 20);
  Morvane::forEachEntry(*phase->clouds, [](Morvane::SpriteListEntry& entry) {
    const auto* cloud = static_cast<const Cloud*>(entry.sprite);
    EXPECT_GE(cloud->x, -64);
    EXPECT_LT(cloud->x, 480);
    EXPECT_GE(cloud->y, 300);
    EXPECT_LT(cloud->y, 672);
    // The speeds are compared exactly, which works because small whole numbers are exact as
    // doubles. Standing clouds and speeds of 1 either way are refused.
    EXPECT_TRUE(cloud->vx == -4.0 || cloud->vx == -3.0 || cloud->vx == -2.0 || cloud->vx == 2.0 ||
                cloud->vx == 3.0 || cloud->vx == 4.0)
        << cloud->vx;
  });
  // The player, added first, stands last in the layer's list and so on top.
  ASSERT_EQ(core.spriteLayer->lists.size(), 2u);
  // List 0 is where the stars go, so it is empty in a new game. List 1 holds the 20 clouds and the
  // player, 21 in all.
  EXPECT_EQ(core.spriteLayer->lists[0]->count(), 0u);
  EXPECT_EQ(core.spriteLayer->lists[1]->count(), 21u);
  // head and tail are end markers without a sprite of their own, so the last real entry is
  // tail->prev and the first is head->next.
  EXPECT_EQ(core.spriteLayer->lists[1]->tail->prev->sprite, player);
}

TEST_F(GamePhaseTest, NextGameKeepsTheScoreAndFreesTheOldActors) {
  // The frames let the random passes add actors, so that the old game has something to free.
  for (int frame = 0; frame < 200; ++frame) {
    phase->update();
  }
  player->lives = 2;
  phase->addRecentItem(Item::cake);
  core.addScore(345);
  // The score is read back instead of being expected as 345, so the test holds even if the 200
  // frames earned points themselves.
  const std::uint32_t score = core.score;
  core.switchPhase(); // to the title
  core.switchPhase(); // and a new game
  EXPECT_EQ(core.score, score);
  EXPECT_EQ(core.hiScore, score);
  // The fixture's pointer still refers to the player of the old game and must be fetched again
  // before it is used.
  player = phase->player.get();
  EXPECT_EQ(player->lives, 5);
  EXPECT_EQ(phase->recentCount, 0);
  EXPECT_EQ(GamePhase::actorCount(phase->recentItems), 0);
  EXPECT_EQ(GamePhase::actorCount(phase->clouds), 20);
  EXPECT_EQ(core.spriteLayer->lists[0]->count(), 0u);
  // An old cloud, enemy or player left in the layer would push this count above the 21 of a fresh
  // game.
  EXPECT_EQ(core.spriteLayer->lists[1]->count(), 21u);
}

TEST_F(GamePhaseTest, StartingAgainWithoutFreshLayerListsLeavesOnlyTheNewGameInThem) {
  for (int frame = 0; frame < 100; ++frame) {
    phase->update();
  }
  // start() is called directly, without a phase change, so the layer keeps the lists it had. The
  // old actors have to leave those lists, or they would be counted beside the new ones.
  phase->start();
  EXPECT_EQ(core.spriteLayer->lists[0]->count(), 0u);
  EXPECT_EQ(core.spriteLayer->lists[1]->count(), 21u);
}

TEST_F(GamePhaseTest, SpaceDuringPlayDoesNothing) {
  Headless::setKeyDown(VirtualKey::space, true);
  phase->update();
  EXPECT_TRUE(phase->active);
  EXPECT_EQ(phase->state, 0);
}

TEST_F(GamePhaseTest, EscapeQuitsAtAnyTimeAndTheFrameGoesOn) {
  Headless::setKeyDown(VirtualKey::escape, true);
  phase->update();
  EXPECT_FALSE(phase->active);
  EXPECT_EQ(phase->state, Morvane::Phase::stateQuit);
  // The speed of 0.7 shows that the player was still updated in the frame that set the quit state:
  // update() does not return early on escape.
  EXPECT_DOUBLE_EQ(player->vy, 0.7);
}

TEST_F(GamePhaseTest, SpaceAfterGameOverReturnsToTheTitle) {
  phase->gameOver = true;
  // One frame without a key comes first, to show that the end of the game alone does not leave the
  // phase.
  phase->update();
  EXPECT_TRUE(phase->active);
  Headless::setKeyDown(VirtualKey::space, true);
  phase->update();
  EXPECT_FALSE(phase->active);
  EXPECT_EQ(phase->state, Morvane::Phase::stateNextPhase);
}

TEST_F(GamePhaseTest, JoystickButtonOneAlsoContinues) {
  Headless::attachJoystick({0, 300, 0, 300});
  Headless::setJoystickPosition({150, 150, 0});
  // The phase is started again after the joystick is attached, so that this game begins with the
  // stick present.
  phase->start();
  phase->gameOver = true;
  phase->update();
  EXPECT_TRUE(phase->active);
  // The stick stays in the middle of its 0 to 300 range and only the button mask goes from 0 to 1,
  // so nothing but the button can cause the change.
  Headless::setJoystickPosition({150, 150, 1});
  phase->update();
  EXPECT_EQ(phase->state, Morvane::Phase::stateNextPhase);
}

TEST_F(GamePhaseTest, EscapeAndSpaceTogetherAfterGameOverLeaveTheSwitch) {
  phase->gameOver = true;
  Headless::setKeyDown(VirtualKey::escape, true);
  Headless::setKeyDown(VirtualKey::space, true);
  phase->update();
  EXPECT_FALSE(phase->active);
  // Both keys ask for a different state in the same update and the next phase wins. Changing the
  // order in which update() handles them could turn this into a quit.
  EXPECT_EQ(phase->state, Morvane::Phase::stateNextPhase);
}

// What counts is the change from up to down, not the key being down. Otherwise a player holding
// space as the game ends would skip the final screen.
TEST_F(GamePhaseTest, SpaceHeldFromBeforeTheEndMustBePressedAgain) {
  Headless::setKeyDown(VirtualKey::space, true);
  phase->update();
  phase->gameOver = true;
  phase->update();
  EXPECT_TRUE(phase->active);
  Headless::setKeyDown(VirtualKey::space, false);
  // The released key needs a frame of its own. Without this update the phase would never see space
  // up, and the next press would look like the old one still held.
  phase->update();
  EXPECT_TRUE(phase->active);
  Headless::setKeyDown(VirtualKey::space, true);
  phase->update();
  EXPECT_EQ(phase->state, Morvane::Phase::stateNextPhase);
}

TEST_F(GamePhaseTest, AfterGameOverNothingMovesAndTheMessageRunsOut) {
  for (int frame = 0; frame < 50; ++frame) {
    phase->update();
  }
  phase->gameOver = true;
  phase->message = "Life up";
  phase->messageTime = 100;
  const int playerY = player->y;
  const int clouds = GamePhase::actorCount(phase->clouds);
  const int stars = GamePhase::actorCount(phase->stars);
  // The place of the first cloud is kept as well as the counts, since clouds could drift without
  // any being added or removed.
  const int firstCloudX = phase->clouds->head->next->sprite->x;
  // With messageTime at 100 the text must outlast exactly 100 updates. The update after the loop,
  // the 101st, clears it.
  for (int frame = 0; frame < 100; ++frame) {
    phase->update();
  }
  EXPECT_EQ(phase->message, "Life up");
  phase->update();
  EXPECT_TRUE(phase->message.empty());
  EXPECT_EQ(player->y, playerY);
  EXPECT_EQ(GamePhase::actorCount(phase->clouds), clouds);
  EXPECT_EQ(GamePhase::actorCount(phase->stars), stars);
  EXPECT_EQ(phase->clouds->head->next->sprite->x, firstCloudX);
}

TEST_F(GamePhaseTest, PassesSkipHiddenAndFinishedActors) {
  auto* hidden = new Enemy(phase);
  hidden->visible = false;
  auto* finished = new Enemy(phase);
  finished->alive = false;
  for (Enemy* enemy : {hidden, finished}) {
    enemy->y = 50;
    phase->enemies->add(enemy);
  }
  // With the player out of the way, the two flags alone decide what happens to the enemies.
  putPlayerAway();
  phase->updateEnemies();
  EXPECT_EQ(hidden->y, 50);
  EXPECT_EQ(hidden->counter, 0);
  EXPECT_EQ(finished->y, 50);
  // At least 2 and not exactly 2, because the same pass may also spawn an enemy by chance. The
  // finished enemy is still in the list after the pass.
  EXPECT_GE(GamePhase::actorCount(phase->enemies), 2);
}

// The first value the generator gives after seeding, modulo 1,000.
int firstDraw(unsigned seed) {
  Morvane::seedRandom(seed);
  return Morvane::nextRandom() % 1000;
}

// Tries the seeds from 1 upwards until one gives the wanted first draw. The value must lie in 0 to
// 999, or the search never succeeds. The generator is left one draw further on, so the caller has
// to seed it again with the result.
unsigned seedDrawing(int value) {
  unsigned seed = 1;
  while (firstDraw(seed) != value) {
    ++seed;
  }
  return seed;
}

// One pass of the phase with the list it fills. Pass and list are pointers to members, so one test
// body can serve all four kinds of actor.
struct SpawnCase {
  const char* name;
  void (GamePhase::*pass)();
  ActorList GamePhase::*list;
  int threshold; // per 1,000 frames
  // Index into the sprite layer's lists: 0 for the stars, 1 for the others.
  int layerList;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const SpawnCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class SpawnTest : public PlayFixture, public testing::WithParamInterface<SpawnCase> {};

TEST_P(SpawnTest, OneDrawBelowTheThresholdMakesOneActor) {
  const SpawnCase& spawn = GetParam();
  ActorList& list = phase->*spawn.list;
  // The cloud list starts with 20 entries, so it is emptied to let the same counts of 0 and 1 hold
  // for every case.
  list->deleteAllSprites();
  // Counted after the emptying, so that only the spawn can change the number.
  const std::size_t layerCount = core.spriteLayer->lists[spawn.layerList]->count();

  // The comparison is strict. With a threshold of 30 a draw of 30 makes nothing and the 29 tried
  // next makes one enemy, so 30 of the 1,000 values spawn, which is 3 in 100 frames.
  Morvane::seedRandom(seedDrawing(spawn.threshold));
  (phase->*spawn.pass)();
  EXPECT_EQ(GamePhase::actorCount(list), 0);

  Morvane::seedRandom(seedDrawing(spawn.threshold - 1));
  (phase->*spawn.pass)();
  ASSERT_EQ(GamePhase::actorCount(list), 1);
  EXPECT_EQ(core.spriteLayer->lists[spawn.layerList]->count(), layerCount + 1);
  const Morvane::Sprite* actor = list->head->next->sprite;
  // A new actor enters at the front of the layer's list, beneath the player, who stays at the end
  // and on top.
  EXPECT_EQ(core.spriteLayer->lists[spawn.layerList]->head->next->sprite, actor);
  EXPECT_EQ(actor->image, core.spriteLayer->image.get());
}

INSTANTIATE_TEST_SUITE_P(
    Passes, SpawnTest,
    testing::Values(SpawnCase{"Enemies", &GamePhase::updateEnemies, &GamePhase::enemies, 30, 1},
                    SpawnCase{"Stars", &GamePhase::updateStars, &GamePhase::stars, 120, 0},
                    SpawnCase{"Clouds", &GamePhase::updateClouds, &GamePhase::clouds, 100, 1},
                    SpawnCase{"Items", &GamePhase::updateItems, &GamePhase::items, 30, 1}),
    [](const testing::TestParamInfo<SpawnCase>& info) { return info.param.name; });

// A pass moves the actors it already has before it adds a new one. In the other order the new
// enemy would already have left y 0 and counter 0.
TEST_F(GamePhaseTest, SpawnedActorsAreFirstMovedInTheNextFrame) {
  phase->clouds->deleteAllSprites();
  // A draw of 0 lies below every threshold, so the pass is sure to spawn.
  Morvane::seedRandom(seedDrawing(0));
  phase->updateEnemies();
  const auto* enemy = static_cast<const Enemy*>(phase->enemies->head->next->sprite);
  EXPECT_EQ(enemy->y, 0);
  EXPECT_EQ(enemy->counter, 0);
  Morvane::seedRandom(seedDrawing(0));
  phase->updateClouds();
  const auto* cloud = static_cast<const Cloud*>(phase->clouds->head->next->sprite);
  // A new cloud stands just outside the 480 wide screen, at 480 on the right or at -64 on the
  // left. One that had already been moved would be off by its speed.
  EXPECT_TRUE(cloud->x == 480 || cloud->x == -64) << cloud->x;
}

struct ScreenCase {
  const char* name;
  std::uint32_t score;
  std::uint32_t hiScore;
  int lives;
  const char* message;
  bool gameOver;
  // What must appear where.
  std::vector<std::tuple<int, int, std::string>> texts;
};

void PrintTo(const ScreenCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

// Makes the ground both pictures start from. The fill takes no source surface, hence the null
// pointer, and leaves every pixel at 0, the value the comparison below takes as empty.
void blankScreen(Morvane::DIBitmap& surface) {
  surface.create(480, 640, 8);
  surface.blit(nullptr, 0, 0, 480, 640, 0, 0, Morvane::RasterOperation::blackness);
}

class DrawTest : public PlayFixture, public testing::WithParamInterface<ScreenCase> {};

// The expected picture is built with the same font layer, so the test checks texts and places and
// not the shape of the letters. Every pixel is compared, so an extra text fails as surely as a
// missing one.
TEST_P(DrawTest, DrawsTheScoreLineTheLivesAndTheMessages) {
  const ScreenCase& screen = GetParam();
  core.score = screen.score;
  core.hiScore = screen.hiScore;
  player->lives = screen.lives;
  phase->message = screen.message;
  phase->gameOver = screen.gameOver;

  Morvane::DIBitmap drawn;
  blankScreen(drawn);
  phase->draw(&drawn);

  Morvane::DIBitmap expected;
  blankScreen(expected);
  for (const auto& [x, y, text] : screen.texts) {
    core.fontLayer->drawText(&expected, x, y, text.c_str());
  }
  int inked = 0;
  int differing = 0;
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      // Pixels that are not 0 are counted in the expected picture, because two empty pictures
      // would also agree.
      inked += expected.getPixel(x, y) != 0;
      differing += expected.getPixel(x, y) != drawn.getPixel(x, y);
    }
  }
  EXPECT_GT(inked, 0) << "the font draws nothing";
  EXPECT_EQ(differing, 0);
}

// The messages are centred with 16 pixels to a character: "Jump up" has 7, so x is (480 - 112) / 2
// = 184, while the 9 of "Got Wings" give 168. Their y is (640 - 16) / 2 = 312, and "Game Over"
// stands 64 higher, so both can be shown at once.
INSTANTIATE_TEST_SUITE_P(
    Screens, DrawTest,
    testing::Values(
        ScreenCase{"Playing",
                   120,
                   4000,
                   5,
                   "",
                   false,
                   {{5, 5, "SCORE:120"}, {180, 5, "HISCORE:4000"}, {200, 619, "LIFE:5"}}},
        ScreenCase{"JumpUp",
                   0,
                   0,
                   3,
                   "Jump up",
                   false,
                   {{5, 5, "SCORE:0"},
                    {180, 5, "HISCORE:0"},
                    {200, 619, "LIFE:3"},
                    {184, 312, "Jump up"}}},
        ScreenCase{"ScorePlusPlus",
                   10,
                   10,
                   6,
                   "Score ++",
                   false,
                   {{5, 5, "SCORE:10"},
                    {180, 5, "HISCORE:10"},
                    {200, 619, "LIFE:6"},
                    {176, 312, "Score ++"}}},
        ScreenCase{"WingsAndGameOver",
                   70,
                   90,
                   0,
                   "Got Wings",
                   true,
                   {{5, 5, "SCORE:70"},
                    {180, 5, "HISCORE:90"},
                    {200, 619, "LIFE:0"},
                    {168, 312, "Got Wings"},
                    {168, 248, "Game Over"}}},
        // Unsigned scores are shown as signed numbers.
        ScreenCase{"ScoresPastTheSignedRange",
                   2147483648u,
                   4294967295u,
                   1,
                   "",
                   false,
                   {{5, 5, "SCORE:-2147483648"}, {180, 5, "HISCORE:-1"}, {200, 619, "LIFE:1"}}}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

} // namespace
