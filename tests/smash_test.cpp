/*
 * Checks how a sprite is burst into flying pieces, how one piece moves and ages, and how the layer
 * updates, draws and drops its pieces. The layer tests share a fixture that gives the layer a
 * picture and one empty list; smash() fills that list and particles() reads it back for
 * inspection. The motion tests need no layer and call move() on a bare SmashEntry. Velocity tests
 * depend on the global random generator, so they seed it, record the expected draws, then seed it
 * again with the same number before smashing.
 */
#include "framework/random.h"
#include "framework/smashentry.h"
#include "framework/smashlayer.h"

#include "framework/sprite.h"
#include "framework/spritelist.h"
#include "tests/surfacetestsupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

using Morvane::Point;
using Morvane::SmashEntry;
using Morvane::SmashLayer;
using Morvane::Sprite;
using Morvane::SpriteListEntry;

// Returns borrowed pointers in list order, so they dangle once the layer drops a piece. The
// downcast holds because these tests put nothing but smash pieces into the lists. at() throws if
// the layer has no such list.
std::vector<SmashEntry*> particles(const SmashLayer& layer, std::size_t listIndex = 0) {
  std::vector<SmashEntry*> found;
  Morvane::forEachEntry(*layer.lists.at(listIndex), [&](SpriteListEntry& entry) {
    found.push_back(static_cast<SmashEntry*>(entry.sprite));
  });
  return found;
}

// A layer over a 256 by 32 picture, with one list as the game core leaves it.
class SmashLayerTest : public ::testing::Test {
protected:
  // clearLists() leaves the one list that smash() needs, since a layer without lists makes no
  // pieces. The fill value 7 is what the drawing test later looks for on its target.
  void SetUp() override {
    auto picture = SurfaceTestSupport::makeSurface(256, 32, 7);
    layer.setSource(picture.get());
    layer.clearLists();
  }

  // The two frames start at different picture positions, so a test can tell which of them a piece
  // was cut from.
  static std::unique_ptr<Sprite> spriteAt(int x, int y, int width, int height) {
    auto sprite = std::make_unique<Sprite>();
    Sprite& shaped = *sprite;
    shaped.frames = {Point{64, 0}, Point{128, 0}};
    shaped.x = x;
    shaped.y = y;
    shaped.width = width;
    shaped.height = height;
    return sprite;
  }

  // Both ranges span 8 (-4 to 4 and -6 to 2), which is where the remainder by 8 in the velocity
  // test comes from.
  void useGameSettings() {
    layer.gravity = 1.0;
    layer.maxVelocityX = 4.0;
    layer.minVelocityX = -4.0;
    layer.maxVelocityY = 2.0;
    layer.minVelocityY = -6.0;
  }

  SmashLayer layer;
};

// The expected count is whole columns times whole rows: 33x17 in 8x8 gives 4 times 2, so 8 pieces
// covering 32x16. The strip left at the right and bottom gets no piece.
struct PieceCase {
  int spriteWidth, spriteHeight, pieceWidth, pieceHeight;
  std::size_t expectedPieces;
  int coveredWidth, coveredHeight;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of PieceCase.
void PrintTo(const PieceCase& c, std::ostream* out) {
  *out << c.spriteWidth << "x" << c.spriteHeight << " in " << c.pieceWidth << "x" << c.pieceHeight;
}

class PieceGridTest : public SmashLayerTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceGridTest, PiecesTileTheSpriteFromItsTopLeftCorner) {
  const PieceCase& c = GetParam();
  const std::unique_ptr<Sprite> sprite = spriteAt(100, 50, c.spriteWidth, c.spriteHeight);
  sprite->currentFrame = 1; // the pieces still show frame 0

  layer.smash(sprite.get(), c.pieceWidth, c.pieceHeight);

  const std::vector<SmashEntry*> pieces = particles(layer);
  ASSERT_EQ(pieces.size(), c.expectedPieces);
  // Pixels relative to the sprite's corner. insert() reports false for a pixel already present,
  // which is how an overlap shows.
  std::set<std::pair<int, int>> covered;
  for (const SmashEntry* piece : pieces) {
    EXPECT_EQ(piece->width, c.pieceWidth);
    EXPECT_EQ(piece->height, c.pieceHeight);
    const int offsetX = piece->x - 100;
    const int offsetY = piece->y - 50;
    // A piece has a single frame: the origin of frame 0 plus its own offset. The piece at (104,
    // 58) has offset (4, 8) and shows the picture from (68, 8).
    ASSERT_EQ(piece->frames, std::vector<Point>{(Point{64 + offsetX, offsetY})});
    EXPECT_EQ(piece->currentFrame, 0);
    EXPECT_EQ(piece->life, 100);
    EXPECT_TRUE(piece->alive && piece->visible);
    EXPECT_FALSE(piece->collidable);
    EXPECT_EQ(piece->image, layer.image.get());
    EXPECT_EQ(piece->mask, layer.mask.get());
    for (int y = 0; y < c.pieceHeight; ++y) {
      for (int x = 0; x < c.pieceWidth; ++x) {
        EXPECT_TRUE(covered.insert({offsetX + x, offsetY + y}).second) << "pieces overlap";
      }
    }
  }
  // Comparing whole sets catches gaps as well as pieces that reach beyond the covered area.
  std::set<std::pair<int, int>> expected;
  for (int y = 0; y < c.coveredHeight; ++y) {
    for (int x = 0; x < c.coveredWidth; ++x) {
      expected.insert({x, y});
    }
  }
  EXPECT_EQ(covered, expected);
}

// Besides uneven divisions, these cover a sprite narrower or lower than one piece, and a zero or
// negative piece size; all of those must give no pieces.
INSTANTIATE_TEST_SUITE_P(
    Grids, PieceGridTest,
    ::testing::Values(PieceCase{32, 32, 4, 4, 64, 32, 32}, PieceCase{32, 32, 3, 3, 100, 30, 30},
                      PieceCase{33, 17, 8, 8, 8, 32, 16}, PieceCase{3, 32, 4, 4, 0, 0, 0},
                      PieceCase{32, 3, 4, 4, 0, 0, 0}, PieceCase{32, 32, 0, 4, 0, 0, 0},
                      PieceCase{32, 32, 4, -4, 0, 0, 0}));

TEST_F(SmashLayerTest, StartingVelocitiesAreDrawnVxThenVyPieceByPiece) {
  useGameSettings();
  const std::unique_ptr<Sprite> sprite = spriteAt(0, 0, 8, 8);
  Morvane::seedRandom(1234);
  std::vector<std::pair<double, double>> expected; // in the order made
  for (int piece = 0; piece < 4; ++piece) {
    // The remainder is at most 7, so vx stays below the maximum of 4. The two draws are separate
    // statements because their order matters, and the evaluation order of function arguments is
    // not fixed.
    const double vx = -4 + Morvane::nextRandom() % 8;
    const double vy = -6 + Morvane::nextRandom() % 8;
    expected.emplace_back(vx, vy);
  }
  // The ninth number: smash() must have used exactly two draws for each of the four pieces for the
  // generator to give it next.
  const int followingDraw = Morvane::nextRandom();

  Morvane::seedRandom(1234);
  layer.smash(sprite.get(), 4, 4);

  EXPECT_EQ(Morvane::nextRandom(), followingDraw);
  const std::vector<SmashEntry*> pieces = particles(layer);
  ASSERT_EQ(pieces.size(), 4U);
  // Made column by column; the newest is at the front of the list.
  const std::vector<Point> madeAt{{0, 0}, {0, 4}, {4, 0}, {4, 4}};
  for (std::size_t made = 0; made < 4; ++made) {
    const SmashEntry* piece = pieces[3 - made];
    EXPECT_EQ((Point{piece->x, piece->y}), madeAt[made]);
    EXPECT_EQ(piece->vx, expected[made].first) << "piece " << made;
    EXPECT_EQ(piece->vy, expected[made].second) << "piece " << made;
  }
}

TEST_F(SmashLayerTest, EmptyRangesGiveTheirLowerBoundWithoutDrawing) {
  // Equal bounds leave a span of 0, and a remainder by 0 would be undefined.
  layer.minVelocityX = layer.maxVelocityX = 2.5;
  layer.minVelocityY = -1.5;
  layer.maxVelocityY = -0.8; // a span below one pixel is no range either
  const std::unique_ptr<Sprite> sprite = spriteAt(0, 0, 32, 32);
  Morvane::seedRandom(99);
  const int firstDraw = Morvane::nextRandom();

  Morvane::seedRandom(99);
  layer.smash(sprite.get(), 4, 4);

  // The first number after seeding is still to come, so smash() drew nothing.
  EXPECT_EQ(Morvane::nextRandom(), firstDraw);
  for (const SmashEntry* piece : particles(layer)) {
    EXPECT_EQ(piece->vx, 2.5);
    EXPECT_EQ(piece->vy, -1.5);
  }
}

// Three cases: a sprite without frames, a null sprite, and a layer without lists, which smash()
// must not give one.
TEST_F(SmashLayerTest, NothingToSmashMakesNothing) {
  const std::unique_ptr<Sprite> frameless = spriteAt(0, 0, 32, 32);
  frameless->frames.clear();
  layer.smash(frameless.get(), 4, 4);
  layer.smash(nullptr, 4, 4);
  EXPECT_TRUE(particles(layer).empty());

  SmashLayer withoutLists;
  const std::unique_ptr<Sprite> sprite = spriteAt(0, 0, 32, 32);
  withoutLists.smash(sprite.get(), 4, 4);
  EXPECT_TRUE(withoutLists.lists.empty());
}

struct MotionCase {
  const char* name;
  int x, y;
  double vx, vy, accelerationX, accelerationY;
  std::vector<Point> positions; // after each move
};

void PrintTo(const MotionCase& c, std::ostream* out) {
  *out << c.name;
}

class MotionTest : public ::testing::TestWithParam<MotionCase> {};

// The position is an int, so each move loses its fraction. Thrown from 100 with vx 3, the piece
// moves by 2.98 to 102, then by 2.96 to 104. Truncation is towards zero: -10.48 becomes -10, not
// -11.
TEST_P(MotionTest, FrictionThenAccelerationThenTruncation) {
  const MotionCase& c = GetParam();
  SmashEntry piece;
  piece.x = c.x;
  piece.y = c.y;
  piece.vx = c.vx;
  piece.vy = c.vy;
  piece.life = 100;
  for (std::size_t move = 0; move < c.positions.size(); ++move) {
    piece.move(c.accelerationX, c.accelerationY);
    EXPECT_EQ((Point{piece.x, piece.y}), c.positions[move]) << c.name << ", move " << move + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trajectories, MotionTest,
    ::testing::Values(
        MotionCase{"thrown up and right", 100, 100, 3, -6, 0, 1, {{102, 95}, {104, 91}, {106, 88}}},
        MotionCase{"falling straight", 10, 0, 0, 0, 0, 1, {{10, 1}, {10, 2}, {10, 4}, {10, 7}}},
        MotionCase{"slow drift is truncated", 10, 10, 0.5, 0, 0, 0, {{10, 10}, {10, 10}, {10, 10}}},
        MotionCase{"slow drift left too", -10, 10, -0.5, 0, 0, 0, {{-10, 10}, {-10, 10}}},
        MotionCase{"sideways wind", 0, 0, 0, 0, 0.5, 0, {{0, 0}, {0, 0}, {1, 0}, {2, 0}}}));

// Friction takes 0.02 off the speed towards zero before the acceleration is added: -6 becomes
// -5.98, then -4.98.
TEST(SmashEntryTest, VelocitiesLoseFrictionAndGainAcceleration) {
  SmashEntry piece;
  EXPECT_TRUE(piece.alive && piece.visible);
  EXPECT_FALSE(piece.collidable);
  piece.x = 100;
  piece.y = 100;
  piece.vx = 3;
  piece.vy = -6;
  piece.life = 100;
  piece.move(0.0, 1.0);
  EXPECT_DOUBLE_EQ(piece.vx, 2.98);
  EXPECT_DOUBLE_EQ(piece.vy, -4.98);
  EXPECT_EQ(piece.life, 99);
}

TEST(SmashEntryTest, TheLastFrameOfLifeEndsThePieceAndADeadPieceStays) {
  SmashEntry piece;
  piece.life = 2;
  piece.vy = 5;
  piece.move(0, 0);
  EXPECT_TRUE(piece.alive);
  piece.move(0, 0);
  EXPECT_FALSE(piece.alive);
  EXPECT_EQ(piece.life, 0);
  // The piece still has its downward speed, so an unchanged y shows that move() leaves a dead
  // piece alone.
  const int y = piece.y;
  piece.move(0, 0);
  EXPECT_EQ(piece.y, y);

  SmashEntry endless; // life 0: counted down never, so never ends by itself
  endless.move(0, 0);
  EXPECT_TRUE(endless.alive);
}

// Converting a double outside the int range is undefined in C++, so the position has to be limited
// before it is stored.
TEST(SmashEntryTest, AFarFlungPieceStaysInsideTheIntRange) {
  SmashEntry piece;
  piece.life = 100;
  piece.vx = 1e300;
  piece.vy = -1e300;
  piece.move(0, 0);
  EXPECT_EQ(piece.x, std::numeric_limits<int>::max());
  EXPECT_EQ(piece.y, std::numeric_limits<int>::min());
}

TEST_F(SmashLayerTest, APieceIsDrawnIn99FramesAndRemovedByThe100thUpdate) {
  const std::unique_ptr<Sprite> sprite = spriteAt(10, 10, 8, 8);
  layer.smash(sprite.get(), 8, 8); // one piece, resting: all accelerations are 0
  ASSERT_EQ(particles(layer).size(), 1U);
  auto target = SurfaceTestSupport::makeSurface(32, 32, 0);
  int framesDrawn = 0;
  for (int frame = 1; frame <= 100; ++frame) {
    layer.update();
    // Wiped before each draw, or the piece from an earlier frame would still be there and be
    // counted again.
    SurfaceTestSupport::fillRectangle(*target, 0, 0, 32, 32, 0);
    layer.draw(target.get());
    if (target->getPixel(12, 12) == 7) {
      ++framesDrawn;
    }
    // Life starts at 100 and drops by one per update, so the 100th update both ends the piece and
    // takes it off the list before the draw.
    EXPECT_EQ(particles(layer).size(), frame < 100 ? 1U : 0U) << "frame " << frame;
  }
  EXPECT_EQ(framesDrawn, 99);
}

TEST_F(SmashLayerTest, UpdatePassesOverHiddenAndFinishedPiecesAndMovesTheRest) {
  useGameSettings();
  // Empty velocity ranges make the pieces start at rest, leaving gravity as the only thing that
  // moves them.
  layer.minVelocityX = layer.maxVelocityX = 0;
  layer.minVelocityY = layer.maxVelocityY = 0;
  const std::unique_ptr<Sprite> sprite = spriteAt(0, 0, 12, 4);
  layer.smash(sprite.get(), 4, 4);
  std::vector<SmashEntry*> pieces = particles(layer); // x 8, 4, 0
  ASSERT_EQ(pieces.size(), 3U);
  pieces[0]->visible = false;
  pieces[1]->alive = false;

  layer.update();

  // Passed over also means not removed: the piece marked dead beforehand is still on the list
  // after the update.
  EXPECT_EQ(particles(layer), pieces);
  EXPECT_EQ(pieces[0]->y, 0);
  EXPECT_EQ(pieces[0]->life, 100);
  EXPECT_EQ(pieces[1]->life, 100);
  EXPECT_EQ(pieces[2]->y, 1);
  EXPECT_EQ(pieces[2]->life, 99);
}

TEST_F(SmashLayerTest, ClearListsDestroysThePiecesAndLeavesOneEmptyList) {
  const std::unique_ptr<Sprite> sprite = spriteAt(0, 0, 32, 32);
  layer.smash(sprite.get(), 4, 4);
  layer.appendList();
  ASSERT_EQ(layer.lists.size(), 2U);

  layer.clearLists();

  ASSERT_EQ(layer.lists.size(), 1U);
  EXPECT_EQ(layer.lists[0]->count(), 0U);
  // Pieces left flying when the layer goes are destroyed with it; the leak
  // check of the sanitizer build holds both to that.
  layer.smash(sprite.get(), 4, 4);
  // 8 columns by 8 rows, which also shows that the list left by clearLists() takes new pieces.
  EXPECT_EQ(layer.lists[0]->count(), 64U);
}

} // namespace
