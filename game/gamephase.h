// The play screen: owns the player and the actors, runs them once per frame
// in a fixed order, spawns new ones at random, keeps the row of recent items
// with its recipes, draws the score line, the lives and the messages, and
// ends the game.
#pragma once

#include "framework/phase.h"
#include "framework/spritelist.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Morvane {
class Input;
}

class GameCore;
class Player;

// The phase owns its actors: a list dropped by the phase deletes the actors
// in it, which also takes them out of the sprite layer's lists (those only
// point at them).
struct OwnedActorsDeleter {
  void operator()(Morvane::SpriteList* list) const;
};
using ActorList = std::unique_ptr<Morvane::SpriteList, OwnedActorsDeleter>;

class GamePhase : public Morvane::Phase {
public:
  static constexpr int cloudsAtStart = 20;
  static constexpr int maxRecentItems = 5;
  static constexpr int messageDuration = 100;

  // Each frame of play may spawn one actor of each kind: an enemy with a
  // chance of enemySpawnChance in spawnRange, and so on.
  static constexpr int spawnRange = 1000;
  static constexpr int enemySpawnChance = 30;
  static constexpr int starSpawnChance = 120;
  static constexpr int cloudSpawnChance = 100;
  static constexpr int itemSpawnChance = 30;

  // The sprite layer's lists the actors are drawn from: the stars behind
  // everything else.
  static constexpr int backgroundList = 0;
  static constexpr int actorList = 1;

  explicit GamePhase(GameCore* core);

  void draw(Morvane::DIBitmap* target) override;
  void update() override;
  // A new game: a new player and input, fresh lists with 20 clouds. The
  // score of the games before stands.
  void start() override;
  ~GamePhase() override;

  virtual void updateEnemies();
  virtual void updateStars();
  virtual void updateClouds();
  virtual void updateItems();
  virtual void updateRecentItems();
  // The player collected an item of this kind: it joins the row, newest
  // first, unless the row is full.
  virtual void addRecentItem(int kind);
  // Trades the first recipe found in the row for its bonus.
  virtual void checkRecipes();

  GameCore* gameCore() const;
  // The number of actors in one of the phase's lists; 0 for a missing list.
  static int actorCount(const ActorList& list);

  std::unique_ptr<Player> player;
  ActorList enemies;
  ActorList stars;
  ActorList items;
  ActorList clouds;
  ActorList recentItems;
  int recentCount = 0;
  bool gameOver = false;
  std::string message;
  int messageTime = 0;
  std::unique_ptr<Morvane::Input> input;
  int quitButton = 0;
  int continueButton = 0;

private:
  // The pattern of the four actor passes: update every live, visible actor
  // and delete those it ends, then perhaps spawn one new actor.
  template <typename Actor>
  void runPass(Morvane::SpriteList& list, int spawnChance, int layerList);
  // Puts a new actor into one of the phase's lists and into the sprite layer.
  void addActor(Morvane::SpriteList& list, Morvane::Sprite* actor, int layerList);
  bool pressedThisFrame(int button) const;
  void removeRecentItems(int first, int count);
};
