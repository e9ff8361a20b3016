/*
 * Collects a description of each rule the game state breaks after a frame. The sprite rules
 * compare two views of the same objects: those the game phase owns and those the sprite layer
 * reaches. The score rules compare the core with the values kept from the previous call, so one
 * checker must follow one run, frame after frame.
 */
#include "tools/replay/invariants.h"

#include "framework/spritelayer.h"
#include "framework/spritelist.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/player.h"

#include <set>

namespace Replay {

namespace {

// More than any one frame can score (clouds, food and a bonus together):
// a larger step is a fall of the score, not a wrap.
constexpr std::uint32_t largestGainPerFrame = 100000;

std::vector<const Morvane::Sprite*> spritesOf(const Morvane::SpriteList& list) {
  std::vector<const Morvane::Sprite*> sprites;
  Morvane::forEachEntry(
      list, [&](const Morvane::SpriteListEntry& entry) { sprites.push_back(entry.sprite); });
  return sprites;
}

// Keeps duplicates on purpose: checkGameSprites finds a sprite listed twice by comparing this
// length with that of a set.
std::vector<const Morvane::Sprite*> layerSprites(const GameCore& core) {
  std::vector<const Morvane::Sprite*> sprites;
  if (core.spriteLayer != nullptr) {
    for (const auto& list : core.spriteLayer->lists) {
      for (const Morvane::Sprite* sprite : spritesOf(*list)) {
        sprites.push_back(sprite);
      }
    }
  }
  return sprites;
}

const GamePhase* runningGamePhase(const GameCore& core) {
  if (core.phases == nullptr || core.currentPhase != GameCore::gamePhaseIndex) {
    return nullptr;
  }
  return dynamic_cast<const GamePhase*>(core.phases[core.currentPhase].get());
}

void checkRecentItems(const GamePhase& phase, std::vector<std::string>& broken) {
  if (!phase.recentItems) {
    broken.push_back("the game runs without a row of recent items");
    return;
  }
  int rowLength = 0;
  for (const Morvane::Sprite* sprite : spritesOf(*phase.recentItems)) {
    // Only living sprites count towards the row, so a finished one still in the list adds nothing.
    rowLength += sprite->alive ? 1 : 0;
  }
  if (phase.recentCount != rowLength || phase.recentCount > GamePhase::maxRecentItems) {
    broken.push_back("recent-item count " + std::to_string(phase.recentCount) +
                     " but the row holds " + std::to_string(rowLength));
  }
}

void checkGameSprites(const GameCore& core, const GamePhase& phase,
                      std::vector<std::string>& broken) {
  std::set<const Morvane::Sprite*> owned;
  if (phase.player) {
    owned.insert(phase.player.get());
  }
  for (const ActorList* list :
       {&phase.enemies, &phase.stars, &phase.items, &phase.clouds, &phase.recentItems}) {
    if (*list) {
      for (const Morvane::Sprite* sprite : spritesOf(**list)) {
        owned.insert(sprite);
      }
    }
  }
  const std::vector<const Morvane::Sprite*> drawn = layerSprites(core);
  std::set<const Morvane::Sprite*> drawnSet(drawn.begin(), drawn.end());
  if (drawnSet.size() != drawn.size()) {
    broken.push_back("a sprite stands twice in the sprite layer");
  }
  for (const Morvane::Sprite* sprite : drawn) {
    // Ownership is tested before anything is read through the pointer, and the function stops at
    // the first stranger: a sprite nobody owns may already be gone, and reading its alive flag
    // would then be undefined.
    if (owned.count(sprite) == 0) {
      broken.push_back("the sprite layer reaches a sprite the game does not own");
      return;
    }
    // After the game is over the player stays in the layer though no longer alive, so it alone is
    // excused.
    const bool deadPlayer = sprite == phase.player.get() && phase.gameOver;
    if (!sprite->alive && !deadPlayer) {
      broken.push_back("a finished sprite is still drawn");
    }
  }
  // Every drawn sprite is known to be owned by now, so equal sizes mean equal sets; a difference
  // means that some owned sprites are not drawn.
  if (owned.size() != drawnSet.size()) {
    broken.push_back(std::to_string(owned.size()) + " sprites in the game but " +
                     std::to_string(drawnSet.size()) + " in the sprite layer");
  }
  for (const Morvane::Sprite* sprite : owned) {
    for (const Morvane::SpriteListEntry* entry : sprite->memberships) {
      // Empty membership slots are null and are passed over.
      if (entry != nullptr && entry->sprite != sprite) {
        broken.push_back("a sprite remembers a list entry of another sprite");
        return;
      }
    }
  }
}

} // namespace

std::vector<std::string> InvariantChecker::check(const GameCore& core) {
  std::vector<std::string> broken;
  const GamePhase* phase = runningGamePhase(core);
  if (phase != nullptr) {
    checkRecentItems(*phase, broken);
    checkGameSprites(core, *phase, broken);
  } else if (!layerSprites(core).empty()) {
    broken.push_back("the sprite layer holds sprites outside a game");
  }

  // The unsigned difference tells a wrap from a fall. From 4294967290 to 10 it is 16, an ordinary
  // gain; from 500 to 400 it is 4294967196, far above the limit. The first call has no earlier
  // score to compare with.
  if (!first && static_cast<std::uint32_t>(core.score - score) > largestGainPerFrame) {
    broken.push_back("the score fell from " + std::to_string(score) + " to " +
                     std::to_string(core.score));
  }
  if (!first && core.hiScore < hiScore) {
    broken.push_back("the best score fell from " + std::to_string(hiScore) + " to " +
                     std::to_string(core.hiScore));
  }
  if (core.hiScore < core.score) {
    broken.push_back("the best score " + std::to_string(core.hiScore) + " is below the score " +
                     std::to_string(core.score));
  }
  // The new values are kept even after a breach, so one fall is reported once and not again on
  // every later frame.
  first = false;
  score = core.score;
  hiScore = core.hiScore;
  return broken;
}

} // namespace Replay
