/*
 * Checks, chooses and keeps the ranking server's address. isRankingAddress cuts the text into
 * scheme, host, port and path and hands each part to a small checker that accepts a fixed set of
 * characters. chooseRankingAddress stores the winner, without its final slashes, in the one string
 * that Platform::chosenRankingAddress reads, so it has to run before the game asks.
 */
#include "platform/commandline/rankingaddress.h"
#include "platform/platform.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace PlatformCommandLine {

namespace {

// Empty until an address is chosen, which tells the game to use its own.
std::string chosen;

// Only the text is lowered, so the prefix must be given in lower case. The cast keeps bytes above
// 127 from reaching tolower as negative values, for which it is undefined.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

bool isAlphanumeric(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool isHostName(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.front() == '-') {
    return false;
  }
  for (const char c : host) {
    if (!isAlphanumeric(c) && c != '.' && c != '-') {
      return false;
    }
  }
  return true;
}

bool isBracketedIpv6(std::string_view host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') {
    return false;
  }
  for (const char c : host.substr(1, host.size() - 2)) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') {
      return false;
    }
  }
  return true;
}

// The limit of five digits comes before stoi, which would throw on a number too large for an int;
// the largest value it can meet is 99999.
bool isPort(std::string_view port) {
  if (port.empty() || port.size() > 5) {
    return false;
  }
  for (const char c : port) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return std::stoi(std::string(port)) <= 65535;
}

// An empty path passes. '?', '#', '%' and '@' are not in the set, which keeps out queries,
// fragments and escapes.
bool isPath(std::string_view path) {
  for (const char c : path) {
    if (!isAlphanumeric(c) && std::string_view("/-._~").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

} // namespace

bool isRankingAddress(std::string_view address) {
  std::string_view rest;
  if (startsWithIgnoringCase(address, "https://")) {
    rest = address.substr(8);
  } else if (startsWithIgnoringCase(address, "http://")) {
    rest = address.substr(7);
  } else {
    return false;
  }
  const std::size_t pathStart = rest.find('/');
  const std::string_view authority = rest.substr(0, pathStart);
  const std::string_view path =
      pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
  // The port's colon is the last one after a bracketed host's closing ']'.
  const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : 0;
  // For "[::1]:8080/top" the authority is "[::1]:8080", hostEnd is 5 and the colon is found at 5,
  // past those inside the brackets. Without a ']' npos + 1 wraps to 0 and the search starts at the
  // front.
  const std::size_t colon = authority.find(':', hostEnd);
  const std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos && !isPort(authority.substr(colon + 1))) {
    return false;
  }
  return (isHostName(host) || isBracketedIpv6(host)) && isPath(path);
}

std::string withoutTrailingSlashes(std::string_view address) {
  while (address.ends_with('/')) {
    address.remove_suffix(1);
  }
  return std::string(address);
}

// The command line's address is stored unchecked, as parseCommandLine has already put it through
// isRankingAddress; another caller must do the same.
void chooseRankingAddress(const std::string& fromCommandLine) {
  if (!fromCommandLine.empty()) {
    chosen = withoutTrailingSlashes(fromCommandLine);
    return;
  }
  const char* fromEnvironment = std::getenv(rankingAddressVariable);
  if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
    return;
  }
  if (isRankingAddress(fromEnvironment)) {
    chosen = withoutTrailingSlashes(fromEnvironment);
    return;
  }
  std::fprintf(stderr,
               "rukato: %s is not an http:// or https:// address with a host ('%s'); the "
               "ranking opens at the game's own address\n",
               rankingAddressVariable, fromEnvironment);
}

} // namespace PlatformCommandLine

// The pointer lasts only until the next chooseRankingAddress that stores an address.
const char* Platform::chosenRankingAddress() {
  return PlatformCommandLine::chosen.c_str();
}
