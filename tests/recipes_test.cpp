// Items, the row of recent items and the recipes traded for bonuses.
#include "game/item.h"
#include "game/recentitem.h"

#include "playfixture.h"

#include <string>
#include <vector>

namespace {

constexpr int cheese = Item::cheese;
constexpr int cake = Item::cake;
constexpr int redWine = Item::redWine;
constexpr int whiteWine = Item::whiteWine;

// Plays single frames by hand: catchItem stands for the items pass, finishFrame for the recent row
// and its recipes. Cases call the steps separately when they need to look at the row between them.
class RecipesTest : public PlayFixture {
protected:
  void SetUp() override {
    PlayFixture::SetUp();
    clearClouds();
    player->x = 300;
    player->y = 300;
    // From zero, the expected scores are just the items' points plus bonuses.
    core.score = 0;
  }

  // An item of that kind falls onto the player in the items pass.
  void catchItem(int kind) {
    // The catch alone already adds the points and, while the row has room, the entry in it;
    // finishFrame is not needed for that.
    auto item = actorOfKind<Item>(kind);
    item->x = player->x;
    item->y = player->y - 35; // touches the player once it has fallen by 3
    item->update();
    ASSERT_FALSE(item->alive);
  }

  // The rest of a frame of play after the items pass.
  void finishFrame() {
    // The update comes first: it ages and places the entries and drops expired ones, so
    // checkRecipes sees only those still in the row.
    phase->updateRecentItems();
    phase->checkRecipes();
  }

  void collect(int kind) {
    catchItem(kind);
    finishFrame();
  }

  // Lists the row from newest to oldest, so front() is the latest catch and back() the next to
  // expire. The pointers are the row's own entries; do not read one after its entry has gone.
  std::vector<RecentItem*> row() const {
    std::vector<RecentItem*> recent;
    Morvane::forEachEntry(*phase->recentItems, [&](Morvane::SpriteListEntry& entry) {
      recent.push_back(static_cast<RecentItem*>(entry.sprite));
    });
    return recent;
  }

  std::vector<int> rowKinds() const {
    std::vector<int> kinds;
    for (const RecentItem* recent : row()) {
      kinds.push_back(recent->kind);
    }
    return kinds;
  }
};

// The fields from score on are the state after the last item. Lives 5, wing time 0 and jump power
// -15 mean that no bonus touched them.
struct RecipeCase {
  const char* name;
  std::vector<int> collected; // oldest first
  std::uint32_t score;
  std::string message;
  std::vector<int> rowLeft; // newest first
  int lives;
  int wingTime;
  int jumpPower;
};

void PrintTo(const RecipeCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class RecipeTableTest : public RecipesTest, public testing::WithParamInterface<RecipeCase> {};

TEST_P(RecipeTableTest, TheRowTradesARecipeForItsBonus) {
  const RecipeCase& recipe = GetParam();
  // Each item gets a whole frame, so a recipe is traded as soon as its last item lands.
  for (int kind : recipe.collected) {
    collect(kind);
  }
  EXPECT_EQ(core.score, recipe.score);
  EXPECT_EQ(phase->message, recipe.message);
  // Nothing in finishFrame counts the message time down, so a trade in the last frame still shows
  // the full 100.
  EXPECT_EQ(phase->messageTime, recipe.message.empty() ? 0 : 100);
  EXPECT_EQ(rowKinds(), recipe.rowLeft);
  EXPECT_EQ(phase->recentCount, static_cast<int>(recipe.rowLeft.size()));
  EXPECT_EQ(player->lives, recipe.lives);
  EXPECT_EQ(player->wingTime, recipe.wingTime);
  EXPECT_EQ(player->jumpPower, recipe.jumpPower);
}

// Scores add item points and bonus: cake and cheese give 30 + 20 + 500 = 550, white wine and cake
// 40 + 30 + 100 = 170. The other recipes pay no points, so three red wines stay at 3 * 2 = 6.
// Swapped pairs show that order matters.
INSTANTIATE_TEST_SUITE_P(
    Recipes, RecipeTableTest,
    testing::Values(
        RecipeCase{"CakeThenCheese", {cake, cheese}, 550, "Score ++", {}, 5, 0, -15},
        RecipeCase{"CheeseThenCake", {cheese, cake}, 50, "", {cake, cheese}, 5, 0, -15},
        RecipeCase{"WhiteWineThenCake", {whiteWine, cake}, 170, "Score +", {}, 5, 0, -15},
        RecipeCase{"CakeThenWhiteWine", {cake, whiteWine}, 70, "", {whiteWine, cake}, 5, 0, -15},
        RecipeCase{
            "RedWineCakeRedWineCake", {redWine, cake, redWine, cake}, 64, "Life up", {}, 6, 0, -15},
        RecipeCase{"CakeRedWineCakeRedWine",
                   {cake, redWine, cake, redWine},
                   64,
                   "",
                   {redWine, cake, redWine, cake},
                   5,
                   0,
                   -15},
        RecipeCase{"ThreeRedWines", {redWine, redWine, redWine}, 6, "Got Wings", {}, 5, 300, -15},
        RecipeCase{"ThreeCheeses", {cheese, cheese, cheese}, 60, "Jump up", {}, 5, 0, -20},
        RecipeCase{"WhiteWineAndThreeCheeses",
                   {whiteWine, cheese, cheese, cheese},
                   100,
                   "Jump up",
                   {whiteWine},
                   5,
                   0,
                   -20},
        RecipeCase{"TwoCheeses", {cheese, cheese}, 40, "", {cheese, cheese}, 5, 0, -15}),
    [](const testing::TestParamInfo<RecipeCase>& info) { return info.param.name; });

// Each three cheeses lower the jump power by 5 from -15, so the third round reaches the limit of
// -30 and the fourth finds it there.
TEST_F(RecipesTest, JumpUpStopsAtMinusThirtyButStillUsesTheCheese) {
  const std::vector<int> expected{-20, -25, -30, -30};
  for (int jumpPower : expected) {
    // Cleared every round, so the checks after the loop speak of the fourth alone: at the limit no
    // message appears.
    phase->message.clear();
    phase->messageTime = 0;
    for (int piece = 0; piece < 3; ++piece) {
      collect(cheese);
    }
    EXPECT_EQ(player->jumpPower, jumpPower);
    EXPECT_EQ(phase->recentCount, 0);
    EXPECT_TRUE(row().empty());
  }
  EXPECT_TRUE(phase->message.empty());
  EXPECT_EQ(phase->messageTime, 0);
}

TEST_F(RecipesTest, NewestStandsLeftAndTheRowClosesUpAfterARecipe) {
  collect(whiteWine);
  catchItem(cheese);
  finishFrame();
  catchItem(cheese);
  finishFrame();
  catchItem(cheese);
  // Only the update runs here, so the places can be read before checkRecipes takes the three
  // cheeses away.
  phase->updateRecentItems();
  std::vector<int> xs;
  for (const RecentItem* recent : row()) {
    xs.push_back(recent->x);
    EXPECT_EQ(recent->y, 603);
  }
  // Places start at 5 and each follows the previous width plus a gap of 5: 5 + 32 + 5 = 42, then
  // 79 and 116 for the white wine.
  EXPECT_EQ(xs, (std::vector<int>{5, 42, 79, 116}));
  phase->checkRecipes();
  ASSERT_EQ(row().size(), 1u);
  EXPECT_EQ(row()[0]->kind, whiteWine);
  // Trading does not move what is left; the wine slides from 116 to 5 only at the next update.
  EXPECT_EQ(row()[0]->x, 116);
  finishFrame();
  EXPECT_EQ(row()[0]->x, 5);
}

// White wines alone make no recipe, so five of them fill the row. They came one frame apart and
// therefore expire one frame apart.
TEST_F(RecipesTest, FullRowStillScoresAndTakesItemsAgainOnceOneExpires) {
  for (int place = 0; place < 5; ++place) {
    collect(whiteWine);
  }
  ASSERT_EQ(phase->recentCount, 5);
  core.score = 0;
  collect(cheese);
  EXPECT_EQ(core.score, 20u);
  EXPECT_EQ(phase->recentCount, 5);
  // The cheese scored its 20 points but found no place, so the row is unchanged.
  EXPECT_EQ(rowKinds(), (std::vector<int>(5, whiteWine)));

  while (phase->recentCount == 5) {
    finishFrame();
  }
  EXPECT_EQ(phase->recentCount, 4);
  catchItem(cheese);
  EXPECT_EQ(phase->recentCount, 5);
  EXPECT_EQ(rowKinds(), (std::vector<int>{cheese, whiteWine, whiteWine, whiteWine, whiteWine}));
  finishFrame(); // the next oldest white wine goes at once
  EXPECT_EQ(rowKinds(), (std::vector<int>{cheese, whiteWine, whiteWine, whiteWine}));
}

TEST_F(RecipesTest, RecentItemBlinksInItsLastThirtyFramesAndGoesAfterTwoHundred) {
  phase->addRecentItem(cake);
  RecentItem* recent = row().front();
  std::vector<int> hiddenAges;
  int lastAge = 0;
  while (phase->recentCount > 0) {
    // Taken before the update, since the entry may be gone after it; for the same reason the count
    // is tested before the entry is read below.
    lastAge = recent->age + 1;
    phase->updateRecentItems();
    if (phase->recentCount > 0 && !recent->visible) {
      hiddenAges.push_back(recent->age);
    }
  }
  EXPECT_EQ(lastAge, 201);
  // The odd ages from 171 to 199 make (199 - 171) / 2 + 1 = 15 hidden frames; at 200 the item is
  // visible once more, and the update to 201 removes it.
  ASSERT_EQ(hiddenAges.size(), 15u);
  EXPECT_EQ(hiddenAges.front(), 171);
  EXPECT_EQ(hiddenAges.back(), 199);
  for (int age : hiddenAges) {
    EXPECT_EQ(age % 2, 1) << age;
  }
}

TEST_F(RecipesTest, HiddenBlinkingItemStillCounts) {
  collect(cheese);
  collect(cheese);
  RecentItem* oldest = row().back();
  // Stops at the even age 172, when the item shows; the next update makes it 173, odd and so
  // hidden, while the third cheese completes the recipe.
  while (oldest->age < 172) {
    finishFrame();
  }
  catchItem(cheese);
  phase->updateRecentItems();
  ASSERT_FALSE(oldest->visible);
  ASSERT_TRUE(oldest->alive);
  phase->checkRecipes();
  EXPECT_EQ(phase->message, "Jump up");
  EXPECT_EQ(player->jumpPower, -20);
  EXPECT_EQ(phase->recentCount, 0);
}

TEST_F(RecipesTest, RecipeIsFoundBehindTheNewestItem) {
  // Oldest first: cake, cheese, white wine; the row reads white wine,
  // cheese, cake, with "Score ++" at the second place.
  for (int kind : {cake, cheese, whiteWine}) {
    // Added directly, the items bring no points and no recipe check runs between them. Collected
    // frame by frame, the cheese would have traded with the cake before the wine came.
    phase->addRecentItem(kind);
  }
  finishFrame();
  EXPECT_EQ(core.score, 500u);
  EXPECT_EQ(phase->message, "Score ++");
  EXPECT_EQ(rowKinds(), (std::vector<int>{whiteWine}));
  EXPECT_EQ(phase->recentCount, 1);
}

// The row reads cake, white wine, cake, white wine: two complete "Score +" pairs. Each finishFrame
// trades one for 100 points, and the second pair has to wait for the next frame.
TEST_F(RecipesTest, OneRecipePerFrame) {
  for (int kind : {whiteWine, cake, whiteWine, cake}) {
    phase->addRecentItem(kind);
  }
  finishFrame();
  EXPECT_EQ(core.score, 100u);
  EXPECT_EQ(rowKinds(), (std::vector<int>{cake, whiteWine}));
  finishFrame();
  EXPECT_EQ(core.score, 200u);
  EXPECT_TRUE(row().empty());
}

TEST_F(RecipesTest, ItemsFallByThreeAndEndBelowTheScreen) {
  auto item = actorOfKind<Item>(redWine);
  EXPECT_EQ(item->width, 16);
  EXPECT_EQ(item->frames[0], (Morvane::Point{576, 0}));
  EXPECT_EQ(item->y, 0);
  // Moves the player out of reach, so the item can only fall; 638 + 3 = 641 then ends it without
  // points or a place in the row.
  player->x = 2000;
  item->update();
  EXPECT_EQ(item->y, 3);
  item->y = 638;
  item->update();
  EXPECT_FALSE(item->alive);
  EXPECT_EQ(core.score, 0u);
  EXPECT_EQ(phase->recentCount, 0);
}

struct ItemLookCase {
  int kind;
  int width;
  Morvane::Point frame;
  std::uint32_t points;
};

class ItemKindTest : public RecipesTest, public testing::WithParamInterface<ItemLookCase> {};

TEST_P(ItemKindTest, EachKindHasItsPictureAndPoints) {
  const ItemLookCase& look = GetParam();
  // This item is only looked at, as created; catchItem below makes another of the same kind to
  // check the points and the row's entry.
  auto item = actorOfKind<Item>(look.kind);
  EXPECT_EQ(item->width, look.width);
  EXPECT_EQ(item->height, 32);
  EXPECT_EQ(item->frames, (std::vector<Morvane::Point>{look.frame}));
  // The starting x varies, so only its range is checked: from just off the left edge up to, but
  // not including, 480.
  EXPECT_GE(item->x, -look.width);
  EXPECT_LT(item->x, 480);
  catchItem(look.kind);
  EXPECT_EQ(core.score, look.points);
  const RecentItem* recent = row().front();
  EXPECT_EQ(recent->kind, look.kind);
  EXPECT_EQ(recent->width, look.width);
  EXPECT_EQ(recent->frames, (std::vector<Morvane::Point>{look.frame}));
  EXPECT_EQ(recent->y, 603);
}

// The pictures lie side by side, each starting where the one before ends: 512 + 32 = 544, 544 + 32
// = 576, 576 + 16 = 592. A changed width shifts those after it.
INSTANTIATE_TEST_SUITE_P(Kinds, ItemKindTest,
                         testing::Values(ItemLookCase{cheese, 32, {512, 0}, 20},
                                         ItemLookCase{cake, 32, {544, 0}, 30},
                                         ItemLookCase{redWine, 16, {576, 0}, 2},
                                         ItemLookCase{whiteWine, 16, {592, 0}, 40}));

} // namespace
