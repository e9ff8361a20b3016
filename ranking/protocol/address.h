// The ranking address: the path of the ranking script, which the game's
// address opens and the registration form posts to, the keys and values of
// its query and form, and the addresses written from them. The game writes
// them, the server reads them, its pages link to them and the load
// measurement asks for them (through rukato-ranking-address), all from here,
// so that none can drift from the others. ScoreCheck gives the score's two
// numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RankingProtocol {

inline constexpr std::string_view scriptPath = "/cgi-bin/ranking/ranking.cgi";

// The keys of the script's query and form.
inline constexpr std::string_view titleKey = "title";
inline constexpr std::string_view commandKey = "command";
inline constexpr std::string_view cryptScoreKey = "cryptscore";
inline constexpr std::string_view checksumKey = "checksum";
inline constexpr std::string_view pageKey = "page";
inline constexpr std::string_view nameKey = "name";
// The token the server answered for the game's replay (see replaysPath);
// an address without it registers the score unverified.
inline constexpr std::string_view replayKey = "replay";

// Where the game posts the replay of its best score before it opens the
// registration page (application/octet-stream; answered with the token), and
// where the player's browser follows its verification.
inline constexpr std::string_view replaysPath = "/api/replays";
inline constexpr std::string_view verificationPath = "/verification";
// Where anyone fetches the replay that proved a verified entry, by the
// entry's id.
inline constexpr std::string_view entryReplayPath = "/api/entry-replay";
inline constexpr std::string_view entryKey = "entry";

// The one title the server keeps, and the script's commands.
inline constexpr std::string_view title = "rukato";
inline constexpr std::string_view showRegistryCommand = "showregistry";
inline constexpr std::string_view showRankingCommand = "showranking";
inline constexpr std::string_view registerCommand = "register";

using Field = std::pair<std::string_view, std::string>;

// The registration form's fields but the name, in the order the form sends
// them: the title, the command, the score's two numbers as they came and the
// replay's token when there is one.
std::vector<Field> registrationFields(std::int32_t cryptScoreNumber, std::int32_t checksumNumber,
                                      std::string_view replayToken = {});

// Path and query of the registration page of a score, the address the game
// opens: its two numbers as signed 32-bit decimals, and the token of its
// replay when the server took one (tokens are letters, digits, '-' and '_').
std::string registryAddress(std::uint32_t score, std::string_view replayToken = {});
// Path and query of the page that tells how the verification of a replay
// stands.
std::string verificationAddress(std::string_view replayToken);
// Path and query of the replay of the verified entry ENTRYID.
std::string entryReplayAddress(std::int64_t entryId);
// Path and query of a page of the ranking, counted from 1 (page 1 names no
// page).
std::string rankingPageAddress(std::int64_t page);

} // namespace RankingProtocol
