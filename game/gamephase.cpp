/*
 * Sets up one game and steps it frame by frame. start() has to run before update(), because the
 * passes use the player, the input and the five lists without testing for null. An actor is owned
 * by one list of this phase and drawn through one list of the sprite layer. The row of recent
 * items links the parts: addRecentItem() fills it, updateRecentItems() ages and places it, and
 * checkRecipes() trades from it last, with recentCount changed at each insertion and deletion.
 * Setting state and clearing active ends the phase.
 */
#include "game/gamephase.h"

#include "framework/fontlayer.h"
#include "framework/input.h"
#include "framework/random.h"
#include "framework/spritelayer.h"
#include "framework/virtualkey.h"
#include "game/cloud.h"
#include "game/enemy.h"
#include "game/gamecore.h"
#include "game/item.h"
#include "game/player.h"
#include "game/recentitem.h"
#include "game/screen.h"
#include "game/star.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int glyphWidth = 16;

// The clouds of a new game are spread over the lower part of the screen.
constexpr int startCloudsTop = 300;
constexpr int startCloudsHeightRange = 340;

constexpr int rowLeft = 5;
constexpr int rowSpacing = 37;
constexpr int rowTop = 603;

enum class Bonus { jumpUp, lifeUp, wings, score, bigScore };

struct Recipe {
  std::array<int, 4> sequence; // newest first, as the row reads
  // Needed because the unused places of a short sequence are zero, which is also Item::cheese:
  // without the length they would read as more cheese to match.
  int length;
  const char* message;
  Bonus bonus;
};

// No sequence here is the beginning of another, so the table's order does not matter. If a short
// recipe began a longer one, the one listed first would win.
constexpr Recipe recipes[] = {
    {{Item::cheese, Item::cheese, Item::cheese}, 3, "Jump up", Bonus::jumpUp},
    {{Item::cake, Item::redWine, Item::cake, Item::redWine}, 4, "Life up", Bonus::lifeUp},
    {{Item::redWine, Item::redWine, Item::redWine}, 3, "Got Wings", Bonus::wings},
    {{Item::cake, Item::whiteWine}, 2, "Score +", Bonus::score},
    {{Item::cheese, Item::cake}, 2, "Score ++", Bonus::bigScore},
};

constexpr int jumpUpStep = 5;
constexpr std::uint32_t scoreBonus = 100;
constexpr std::uint32_t bigScoreBonus = 500;

// Gives the player the bonus of a recipe; false when there was nothing to
// give, which only happens to "Jump up" at the strongest bounce: its cheese
// is still used up, without a message.
bool applyBonus(GamePhase& phase, Bonus bonus) {
  Player& player = *phase.player;
  switch (bonus) {
  case Bonus::jumpUp:
    // Upwards is negative, so a stronger bounce is a smaller number: from -15 the steps give -20,
    // -25 and -30, and a fourth is refused.
    if (player.jumpPower <= Player::strongestJumpPower) {
      return false;
    }
    player.jumpPower -= jumpUpStep;
    return true;
  case Bonus::lifeUp:
    ++player.lives;
    return true;
  case Bonus::wings:
    // Sets the time instead of adding to it, so new wings during a flight restart the 300 frames.
    player.wingTime = Player::flightTime;
    return true;
  case Bonus::score:
    phase.gameCore()->addScore(scoreBonus);
    return true;
  case Bonus::bigScore:
    phase.gameCore()->addScore(bigScoreBonus);
    return true;
  }
  return false;
}

// A label followed by a signed decimal number, as "%d" prints it.
void drawLabelled(GameCore* core, Morvane::DIBitmap* target, int x, int y, const char* label,
                  std::int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", label, static_cast<int>(value));
  core->fontLayer->drawText(target, x, y, text);
}

} // namespace

void OwnedActorsDeleter::operator()(Morvane::SpriteList* list) const {
  list->deleteAllSprites();
  delete list;
}

GamePhase::GamePhase(GameCore* owner) : Morvane::Phase(owner) {}

GamePhase::~GamePhase() = default;

GameCore* GamePhase::gameCore() const {
  return static_cast<GameCore*>(core);
}

int GamePhase::actorCount(const ActorList& list) {
  return list ? static_cast<int>(list->count()) : 0;
}

void GamePhase::addActor(Morvane::SpriteList& list, Morvane::Sprite* actor, int layerList) {
  list.add(actor);
  gameCore()->spriteLayer->addSprite(layerList, actor);
}

void GamePhase::start() {
  Morvane::Phase::start();

  // What the previous game left goes before the new game is set up.
  player.reset();
  player = std::make_unique<Player>(this);
  // The player is in none of the phase's lists: the unique_ptr owns it and the sprite layer only
  // draws it.
  gameCore()->spriteLayer->addSprite(actorList, player.get());

  input.reset();
  input = std::make_unique<Morvane::Input>();
  quitButton = input->bind(-1, Morvane::Input::deviceKeyboard, Morvane::VirtualKey::escape, 0);
  continueButton = input->bind(-1, Morvane::Input::deviceKeyboard, Morvane::VirtualKey::space, 0);
  input->bind(continueButton, Morvane::Input::deviceJoystick, Morvane::Input::joyButton1, 0);

  // Dropping the old lists deletes the actors of the previous game.
  for (ActorList* list : {&enemies, &stars, &items, &clouds, &recentItems}) {
    list->reset();
    list->reset(new Morvane::SpriteList);
  }

  for (int i = 0; i < cloudsAtStart; ++i) {
    auto* cloud = new Cloud(this);
    // Must come before the two lines below, which replace the position place() chose but keep its
    // speed. A cloud 60 wide then starts at x -60 to 479, so it may be partly or wholly off the
    // left side.
    cloud->place();
    cloud->x = Morvane::random(cloud->width + Screen::width) - cloud->width;
    cloud->y = Morvane::random(cloud->height + startCloudsHeightRange) + startCloudsTop;
    addActor(*clouds, cloud, actorList);
  }

  gameOver = false;
  recentCount = 0;
  message.clear();
  messageTime = 0;
}

bool GamePhase::pressedThisFrame(int button) const {
  return Morvane::pressedThisFrame(input->records[button]);
}

void GamePhase::update() {
  // A message set with 100 in one frame counts down to 0 over the next 100 updates and is cleared
  // in the one after. This stands before the game over test, so the text still expires then.
  if (messageTime == 0) {
    message.clear();
  } else {
    --messageTime;
  }

  // A pad plugged in since the start serves from now on.
  input->bindPluggedJoystick();
  input->poll(1);

  if (pressedThisFrame(quitButton)) {
    state = stateQuit;
    active = false;
  }

  if (gameOver) {
    if (pressedThisFrame(continueButton)) {
      state = stateNextPhase;
      active = false;
    }
    return;
  }

  // The player moves first, so the passes see its position of this frame. A game over raised from
  // here on still lets the frame finish; the test above stops the next one.
  player->update();
  updateEnemies();
  updateStars();
  updateClouds();
  updateItems();
  updateRecentItems();
  checkRecipes();
}

template <typename Actor>
void GamePhase::runPass(Morvane::SpriteList& list, int spawnChance, int layerList) {
  Morvane::forEachEntry(list, [](Morvane::SpriteListEntry& entry) {
    auto* actor = static_cast<Actor*>(entry.sprite);
    if (!actor->alive || !actor->visible) {
      return;
    }
    actor->update();
    if (!actor->alive) {
      entry.deleteSprite();
    }
  });

  // Runs after the walk, so a new actor gets its first update in the next frame. For enemies 0 to
  // 29 out of 1000 succeed, about one a second at 30 ms a frame.
  if (Morvane::random(spawnRange) < spawnChance) {
    auto* actor = new Actor(this);
    // A cloud chooses its side, height and speed once it exists.
    if constexpr (requires { actor->place(); }) {
      actor->place();
    }
    addActor(list, actor, layerList);
  }
}

void GamePhase::updateEnemies() {
  runPass<Enemy>(*enemies, enemySpawnChance, actorList);
}

void GamePhase::updateStars() {
  runPass<Star>(*stars, starSpawnChance, backgroundList);
}

void GamePhase::updateClouds() {
  runPass<Cloud>(*clouds, cloudSpawnChance, actorList);
}

void GamePhase::updateItems() {
  runPass<Item>(*items, itemSpawnChance, actorList);
}

void GamePhase::updateRecentItems() {
  // The counter also counts an item that expires here, so its gap closes
  // one frame later.
  int place = 0;
  Morvane::forEachEntry(*recentItems, [&](Morvane::SpriteListEntry& entry) {
    auto* recent = static_cast<RecentItem*>(entry.sprite);
    if (!recent->alive) {
      return;
    }
    recent->update();
    // Places 0, 1 and 2 stand at x 5, 42 and 79. Numbering the live items afresh each frame moves
    // the row right for a new item and left after a removal.
    recent->x = rowLeft + rowSpacing * place;
    ++place;
    if (!recent->alive) {
      entry.deleteSprite();
      --recentCount;
    }
  });
}

void GamePhase::addRecentItem(int kind) {
  if (recentCount >= maxRecentItems) {
    return;
  }
  auto* recent = new RecentItem(this);
  recent->setKind(kind);
  // Only y is fixed here; x depends on the place in the row and comes from updateRecentItems().
  recent->y = rowTop;
  addActor(*recentItems, recent, actorList);
  ++recentCount;
}

void GamePhase::checkRecipes() {
  std::array<int, maxRecentItems> row{};
  int rowLength = 0;
  Morvane::forEachEntry(*recentItems, [&](Morvane::SpriteListEntry& entry) {
    auto* recent = static_cast<RecentItem*>(entry.sprite);
    if (recent->alive && rowLength < maxRecentItems) {
      row[rowLength++] = recent->kind;
    }
  });

  // The start moves from newest to oldest, so the newest match wins: cheese, cake, white wine
  // gives "Score ++" from the first two, not "Score +" from the last two. One recipe is traded per
  // frame, since the copied row is out of date after a removal.
  for (int start = 0; start < recentCount; ++start) {
    for (const Recipe& recipe : recipes) {
      const int end = start + recipe.length;
      // Keeps the match inside the filled part of the row. With just two cheeses the third cell is
      // still 0, which equals cheese, and "Jump up" would match without this test.
      if (rowLength < recipe.length || end > recentCount || end > rowLength ||
          !std::equal(row.begin() + start, row.begin() + end, recipe.sequence.begin())) {
        continue;
      }
      if (applyBonus(*this, recipe.bonus)) {
        message = recipe.message;
        messageTime = messageDuration;
      }
      removeRecentItems(start, recipe.length);
      return;
    }
  }
}

// Counts live items only, as checkRecipes() does, so both mean the same places. Deleted items
// still advance the count: first 1 and count 2 remove places 1 and 2, not a later one.
void GamePhase::removeRecentItems(int first, int count) {
  int place = 0;
  Morvane::forEachEntry(*recentItems, [&](Morvane::SpriteListEntry& entry) {
    if (!entry.sprite->alive) {
      return;
    }
    if (place >= first && place < first + count) {
      entry.deleteSprite();
      --recentCount;
    }
    ++place;
  });
}

void GamePhase::draw(Morvane::DIBitmap* target) {
  GameCore* game = gameCore();
  drawLabelled(game, target, 5, 5, "SCORE:", static_cast<std::int32_t>(game->score));
  drawLabelled(game, target, 180, 5, "HISCORE:", static_cast<std::int32_t>(game->hiScore));
  if (player) {
    drawLabelled(game, target, 200, 619, "LIFE:", player->lives);
  }
  if (!message.empty()) {
    // Nine letters take 144 pixels, so "Got Wings" starts at (480 - 144) / 2 = 168.
    const int x = (Screen::width - glyphWidth * static_cast<int>(message.size())) / 2;
    game->fontLayer->drawText(target, x, 312, message.c_str());
  }
  if (gameOver) {
    game->fontLayer->drawText(target, 168, 248, "Game Over");
  }
}
