// What names a posted replay: the token the game puts in the registration
// address (random and unguessable, so that only the player who posted the
// replay can register it or follow its verification) and the digest that
// tells the same game's bytes posted again.
#pragma once

#include <string>
#include <string_view>

namespace Ranking {

// 22 characters of base64url: 128 random bits from the kernel.
std::string newReplayToken();
// Whether TEXT can be a token: 1 to 64 letters, digits, '-' or '_' (so that
// it goes into an address as it is).
bool isReplayToken(std::string_view text);
// SHA-256 of the game the bytes hold, 64 lowercase hexadecimal digits: of
// its flavour, seed and readings, written as the replay file writes them,
// leaving out the two scores of its header (nothing in play depends on
// them), so that a game's replay with those changed or its runs split is
// still the same game. Bytes that are no replay: SHA-256 of the bytes.
std::string replayDigest(std::string_view bytes);

} // namespace Ranking
