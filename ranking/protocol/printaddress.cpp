// rukato-ranking-address: the ranking addresses and forms as the game and
// the server write them, for the scripts that ask the server for its pages
// (the load measurement) without spelling the protocol a second time. Each
// on a line of its own:
//
//   rukato-ranking-address ranking         the first page of the ranking
//   rukato-ranking-address registry SCORE  the page the game opens for SCORE
//   rukato-ranking-address registration SCORE...
//       the registration form's body for each SCORE, ending in the name's
//       key and "=", for the name to follow
// The addresses are paths and queries, with no scheme or host; a form goes
// to the ranking page's path.
#include "ranking/protocol/address.h"
#include "ranking/protocol/scorecheck.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>

namespace {

std::optional<std::uint32_t> scoreOf(std::string_view text) {
  std::uint32_t score = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), score);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return score;
}

int usage() {
  std::cerr << "usage: rukato-ranking-address ranking | registry SCORE | registration SCORE...\n";
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  using namespace RankingProtocol;
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "ranking" && argc == 2) {
    std::cout << rankingPageAddress(1) << '\n';
    return 0;
  }
  if ((command == "registry" && argc == 3) || (command == "registration" && argc >= 3)) {
    for (int i = 2; i < argc; ++i) {
      const std::optional<std::uint32_t> score = scoreOf(argv[i]);
      if (!score) {
        return usage();
      }
      if (command == "registry") {
        std::cout << registryAddress(*score) << '\n';
        continue;
      }
      const auto cryptScoreNumber = static_cast<std::int32_t>(ScoreCheck::cryptScore(*score));
      const auto checksumNumber = static_cast<std::int32_t>(ScoreCheck::checksum(*score));
      for (const auto& [key, value] : registrationFields(cryptScoreNumber, checksumNumber)) {
        std::cout << key << '=' << value << '&';
      }
      std::cout << nameKey << "=\n";
    }
    return 0;
  }
  return usage();
}
