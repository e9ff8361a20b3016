#include "bench/suite/gamescene.h"

#include "framework/dibitmap.h"
#include "framework/smashlayer.h"
#include "framework/spritelayer.h"
#include "framework/spritelist.h"
#include "game/cloud.h"
#include "game/enemy.h"
#include "game/gamephase.h"
#include "game/item.h"
#include "game/player.h"
#include "game/screen.h"
#include "game/star.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"

#include <cstdlib>
#include <memory>

namespace Bench {

namespace {

// Enemies, stars, clouds and items come in the proportions of their chances
// to spawn.
constexpr int enemyShare = GamePhase::enemySpawnChance;
constexpr int starShare = GamePhase::starSpawnChance;
constexpr int cloudShare = GamePhase::cloudSpawnChance;
constexpr int itemShare = GamePhase::itemSpawnChance;
constexpr int shareTotal = enemyShare + starShare + cloudShare + itemShare;

// Where the actors go: below the score line, above the row of recent items.
constexpr int sceneTop = 32;
constexpr int sceneBottom = 560;
// Around the hovering mouse nothing is placed: the fastest actors move less
// than this in framesPerBuild frames.
constexpr int clearance = 96;
constexpr int startingLives = 5;

int randomIn(int first, int last) {
  return first + std::rand() % (last - first + 1);
}

GamePhase& playPhase(const GameCore& core) {
  return *static_cast<GamePhase*>(core.phases[GameCore::gamePhaseIndex].get());
}

// A new game, whatever is running now.
void startGame(GameCore& core) {
  if (core.currentPhase == GameCore::gamePhaseIndex) {
    core.switchPhase();
  }
  core.switchPhase();
}

bool nearMouse(const Morvane::Sprite& actor, const Player& mouse) {
  return actor.x < mouse.x + mouse.width + clearance &&
         mouse.x - clearance < actor.x + actor.width &&
         actor.y < mouse.y + mouse.height + clearance &&
         mouse.y - clearance < actor.y + actor.height;
}

void placeAwayFromMouse(Morvane::Sprite& actor, const Player& mouse) {
  do {
    actor.x = randomIn(0, Screen::width - actor.width);
    actor.y = randomIn(sceneTop, sceneBottom - actor.height);
  } while (nearMouse(actor, mouse));
}

// The i-th actor of the mix. Stepping through the slots by a number prime
// to their count spreads the kinds evenly, so that even a small scene has
// them in about the right proportions.
Morvane::Sprite* makeActor(GamePhase& phase, int i, Morvane::SpriteList*& list, int& layerList) {
  constexpr int slotStep = 11;
  const int slot = i * slotStep % shareTotal;
  layerList = GamePhase::actorList;
  if (slot < enemyShare) {
    list = phase.enemies.get();
    return new Enemy(&phase);
  }
  if (slot < enemyShare + starShare) {
    list = phase.stars.get();
    layerList = GamePhase::backgroundList;
    return new Star(&phase);
  }
  if (slot < enemyShare + starShare + cloudShare) {
    list = phase.clouds.get();
    auto* cloud = new Cloud(&phase);
    cloud->place();
    return cloud;
  }
  list = phase.items.get();
  return new Item(&phase);
}

} // namespace

GameCore& sharedGame() {
  static GameCore& shared = []() -> GameCore& {
    // The backend's state first, so that it outlives the core, whose
    // destruction at exit writes the best score into the current directory
    // as the game's does (./benchmark runs in a scratch directory).
    Headless::reset();
    for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
      Headless::registerResource(resource.name, resource.type, resource.bytes);
    }
    Headless::setClockSeconds(sceneSeed);
    std::srand(sceneSeed);
    static GameCore core;
    core.loadGraphics();
    core.initialize();
    return core;
  }();
  return shared;
}

void showTitle(GameCore& core) {
  std::srand(sceneSeed);
  if (core.currentPhase != GameCore::titlePhaseIndex) {
    core.switchPhase();
  }
  core.compose();
}

void playFor(GameCore& core, int frames) {
  std::srand(sceneSeed);
  startGame(core);
  for (int i = 0; i < frames; ++i) {
    core.compose();
  }
}

HeavyScene::HeavyScene(GameCore& core, int actors, int bursts)
    : core(core), actors(actors), bursts(bursts) {
  rebuild();
}

void HeavyScene::rebuild() {
  // The backend notes every picture shown; the notes of earlier frames go.
  Headless::clearDrawCalls();
  std::srand(sceneSeed);
  startGame(core);
  GamePhase& phase = playPhase(core);
  Player& mouse = *phase.player;
  mouse.wingTime = Player::flightTime;
  phase.clouds->deleteAllSprites();

  for (int i = 0; i < actors; ++i) {
    Morvane::SpriteList* list = nullptr;
    int layerList = 0;
    Morvane::Sprite* actor = makeActor(phase, i, list, layerList);
    placeAwayFromMouse(*actor, mouse);
    // As the game phase adds what it spawns.
    list->add(actor);
    core.spriteLayer->addSprite(layerList, actor);
  }

  // Enemies as big as a mouse burst into 10 x 10 pieces, as one that hits
  // the mouse does.
  for (int burst = 0; burst < bursts; ++burst) {
    std::unique_ptr<Enemy> enemy;
    do {
      enemy = std::make_unique<Enemy>(&phase);
    } while (enemy->width != mouse.width);
    placeAwayFromMouse(*enemy, mouse);
    core.smashLayer->smash(enemy.get(), 3, 3);
  }
  scoreAtBuild = core.score;
}

bool HeavyScene::undisturbed() const {
  const GamePhase& phase = playPhase(core);
  return !phase.gameOver && phase.player->lives == startingLives && core.score == scoreAtBuild;
}

int HeavyScene::actorCount() const {
  const GamePhase& phase = playPhase(core);
  return GamePhase::actorCount(phase.enemies) + GamePhase::actorCount(phase.stars) +
         GamePhase::actorCount(phase.clouds) + GamePhase::actorCount(phase.items) +
         GamePhase::actorCount(phase.recentItems);
}

int HeavyScene::particleCount() const {
  return static_cast<int>(core.smashLayer->lists[0]->count());
}

void copyBackBuffer(const GameCore& core, Morvane::DIBitmap& picture) {
  picture.copyFrom(core.backBuffer.get());
}

} // namespace Bench
