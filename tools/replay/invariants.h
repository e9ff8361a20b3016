// What must hold after every frame of the game, checked from outside by the
// replay tool's --check-invariants:
//   - the count of recent items equals the length of the row, and is 5 at most;
//   - every sprite in the sprite layer's lists belongs to the running game
//     (the player or one of the game phase's actor lists) and every one of
//     those is in the layer: no actor of a finished game is reachable, on
//     the title screen the layer holds nothing;
//   - every sprite drawn is alive, but for the player after its last life,
//     which goes with the next game; each list entry a sprite remembers
//     points back at it;
//   - the score only grows, except by wrapping past 2^32; the best score
//     never falls and is never below the score.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameCore;

namespace Replay {

class InvariantChecker {
public:
  // The broken invariants after this frame, each described; none is empty.
  std::vector<std::string> check(const GameCore& core);

private:
  bool first = true;
  std::uint32_t score = 0;
  std::uint32_t hiScore = 0;
};

} // namespace Replay
