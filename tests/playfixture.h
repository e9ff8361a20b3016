// A real game core, built as the program builds it but without its window,
// switched to the play screen: the tests drive the game phase, its player
// and single actors against it.
#pragma once

#include "framework/smashlayer.h"
#include "framework/spritelayer.h"
#include "framework/spritelist.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/player.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class PlayFixture : public testing::Test {
protected:
  static constexpr unsigned seed = 1234;

  void SetUp() override {
    Headless::reset();
    for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
      Headless::registerResource(resource.name, resource.type, resource.bytes);
    }
    std::srand(seed);
    core.loadGraphics();
    core.initialize();
    core.switchPhase();
    phase = static_cast<GamePhase*>(core.phases[GameCore::gamePhaseIndex].get());
    player = phase->player.get();
  }

  // Takes away the clouds a game starts with, so that only what a test puts
  // on the screen touches the player.
  void clearClouds() { phase->clouds->deleteAllSprites(); }

  // An actor of the wanted kind, made through its own random set-up.
  template <typename Actor>
  std::unique_ptr<Actor> actorOfKind(int kind) {
    auto actor = std::make_unique<Actor>(phase);
    while (actor->kind != kind) {
      actor = std::make_unique<Actor>(phase);
    }
    return actor;
  }

  // Puts the player where nothing at the top of the screen lines up with it
  // or touches it.
  void putPlayerAway() {
    player->x = 2000;
    player->y = 2000;
  }

  int particleCount() const { return static_cast<int>(core.smashLayer->lists[0]->count()); }

  // The core's best score file, read back on the title and written at the
  // end, is each case's own.
  ScratchDirectory scratch;
  GameCore core;
  GamePhase* phase = nullptr;
  Player* player = nullptr;
};
