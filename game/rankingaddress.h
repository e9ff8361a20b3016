// The address of the online ranking page for a best score: the server's base
// address, then the ranking script's path with the score in two derived
// forms by which the server recognises an untouched score (written by
// RankingProtocol, which the server reads with), and the token of the
// score's replay when the server took one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RankingAddress {

// The scheme and host of the ranking server, chosen when the game is built.
inline constexpr const char* rankingBaseAddress = RUKATO_RANKING_BASE_ADDRESS;

// How long the title waits for the server to take a replay before it opens
// the address without a token: a slow network costs the token, not the game.
inline constexpr unsigned replayPostMilliseconds = 3000;

// The whole address, under the one the player chose when starting the
// program, or else under the built one; an empty token adds none.
std::string forScore(std::uint32_t hiScore, std::string_view replayToken = {});

// Where the replay is posted, under the same address.
std::string replaysAddress();

// The token in the server's answer to the post (the token and a line
// break); none when the answer is anything else, so that nothing but
// letters, digits, '-' and '_' ever goes into the address.
std::optional<std::string> replayTokenOf(std::string_view answer);

} // namespace RankingAddress
