// The rules for a name on the ranking. A name is stored and shown as typed,
// less the spaces around it and in normalisation form C (so that the same
// name typed composed or decomposed is one name); it must be valid UTF-8,
// hold no control characters and something visible (ICU's character
// properties tell), and be at most 20 characters long. Names are compared
// by their key: two names that look the same have one key.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Ranking {

inline constexpr std::size_t maximumNameCharacters = 20;

struct NameCheck {
  // The name to store: the typed one without leading and trailing spaces.
  std::string name;
  // Why the name cannot be stored, for the form; empty when it can.
  std::string problem;
};

NameCheck checkPlayerName(std::string_view typed);

// What a name is compared by: the name without what shows nothing (joiners,
// direction marks, soft hyphens, tag characters, Hangul fillers ...), each
// run of spaces of any kind one space (none at the ends), in normalisation
// form C. Empty for a name with nothing visible.
std::string nameComparisonKey(std::string_view name);

} // namespace Ranking
