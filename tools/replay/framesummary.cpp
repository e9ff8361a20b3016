/*
 * Turns the state of the game core and the shown pixels into one line of text. The line grows by
 * successive snprintf calls, each writing where the previous one ended. The play columns are
 * either all filled or all dashes, so a reader can split any line into the same columns.
 */
#include "tools/replay/framesummary.h"

#include "framework/smashlayer.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/player.h"
#include "tools/common/crc32.h"

#include <cstdio>

namespace Replay {

namespace {

const GamePhase* runningGamePhase(const GameCore& core) {
  // The index is compared with phaseCount before it reaches the array. A phase without a player
  // also gives null, since summaryLine dereferences the player.
  if (core.phases == nullptr || core.currentPhase != GameCore::gamePhaseIndex ||
      core.currentPhase >= core.phaseCount) {
    return nullptr;
  }
  const auto* phase = dynamic_cast<const GamePhase*>(core.phases[core.currentPhase].get());
  return phase != nullptr && phase->player != nullptr ? phase : nullptr;
}

std::size_t particleCount(const GameCore& core) {
  std::size_t count = 0;
  if (core.smashLayer != nullptr) {
    for (const auto& list : core.smashLayer->lists) {
      count += list->count();
    }
  }
  return count;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint32_t> pixels) {
  ToolSupport::Crc32 crc;
  for (const std::uint32_t pixel : pixels) {
    // Shifting takes the lowest byte first whatever the host's byte order: 0x00112233 feeds 33,
    // 22, 11, 00.
    for (int byte = 0; byte < 4; ++byte) {
      crc.add(static_cast<std::uint8_t>(pixel >> (8 * byte)));
    }
  }
  return crc.value();
}

std::string summaryLine(long frame, const GameCore& core, std::span<const std::uint32_t> pixels) {
  char line[512];
  int length =
      std::snprintf(line, sizeof line, "%ld %d %u %u", frame, core.currentPhase,
                    static_cast<unsigned>(core.score), static_cast<unsigned>(core.hiScore));
  const GamePhase* play = runningGamePhase(core);
  if (play != nullptr) {
    const Player& player = *play->player;
    length += std::snprintf(
        line + length, sizeof line - length, " %d %d %d %.4f %.4f %d %d %d %d %d", player.lives,
        player.x, player.y, player.vx, player.vy, GamePhase::actorCount(play->enemies),
        GamePhase::actorCount(play->stars), GamePhase::actorCount(play->items),
        GamePhase::actorCount(play->clouds), GamePhase::actorCount(play->recentItems));
  } else {
    // Ten dashes stand for the ten play columns, lives to recent.
    length += std::snprintf(line + length, sizeof line - length, " - - - - - - - - - -");
  }
  std::snprintf(line + length, sizeof line - length, " %zu %08x", particleCount(core),
                static_cast<unsigned>(crc32(pixels)));
  return line;
}

} // namespace Replay
