// The ranking server's address chosen when the program starts, without
// rebuilding: the command line's --ranking-address wins over the
// environment's RUKATO_RANKING_ADDRESS, which wins over the address the game
// was built with (the game's own, used when none is chosen). Only an http
// or https address with a host is taken; the seam's chosenRankingAddress
// gives the game what was chosen.
#pragma once

#include <string>
#include <string_view>

namespace PlatformCommandLine {

inline constexpr const char* rankingAddressVariable = "RUKATO_RANKING_ADDRESS";

// Whether the text is an address the game can open the ranking under:
// http:// or https://, a host (a name or a bracketed IPv6 address), an
// optional port and path; no user, query or fragment, nothing a browser
// would read otherwise.
bool isRankingAddress(std::string_view address);

// The address without the slashes that end it, ready for the ranking's
// path to follow.
std::string withoutTrailingSlashes(std::string_view address);

// Chooses the address from the command line's (empty when it gave none) or
// else from the environment's, and keeps it for chosenRankingAddress. A
// variable that is not an address is ignored with a line on standard error.
void chooseRankingAddress(const std::string& fromCommandLine);

} // namespace PlatformCommandLine
