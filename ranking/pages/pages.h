// The HTML pages of the ranking, rendered from the templates in
// ranking/pages/templates/ (parsed once, when the object is made).
#pragma once

#include "ranking/pages/pagetemplate.h"
#include "ranking/stores/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ranking {

inline constexpr std::int64_t entriesPerPage = 100;
inline constexpr std::int64_t entriesBesideTheForm = 20;

struct RegistrationView {
  std::uint32_t score = 0;
  std::int32_t cryptScoreNumber = 0;
  std::int32_t checksumNumber = 0;
  // The token of the game's replay, sent on with the form; empty when the
  // score came without one.
  std::string replayToken;
  std::int64_t rank = 0;
  std::vector<Entry> top;
  // What was typed, shown again with the problem when it was refused.
  std::string name;
  std::string problem;
};

// The line above the ranking after a registration, about one name: the page
// sets the name apart in a direction of its own, so that a name written
// right to left, or holding direction overrides, leaves the words around it
// as they are.
struct RankingMessage {
  std::string before;
  std::string name;
  std::string after;
};

struct RankingView {
  std::vector<Entry> entries;
  std::int64_t total = 0;
  std::int64_t page = 1; // 1-based, entriesPerPage each
  std::int64_t markedId = 0;
  std::optional<RankingMessage> message;
};

// A time in seconds since the epoch, in UTC, written with strftime's
// `format`: "%Y-%m-%d" on the pages, ISO 8601 in the JSON answers.
std::string utcTime(std::int64_t secondsSinceEpoch, const char* format);

class Pages {
public:
  // `linkWebGame`: the pages link to the game at /play/.
  explicit Pages(bool linkWebGame = false);

  std::string registration(const RegistrationView& view) const;
  std::string ranking(const RankingView& view) const;
  std::string error(const std::string& heading, const std::string& message) const;
  // "Your score is being verified": the registration of NAME with SCORE
  // waits for its replay's verdict, and the page asks again after
  // REFRESHSECONDS.
  std::string verifying(std::uint32_t score, const std::string& name,
                        std::int64_t refreshSeconds) const;

private:
  PageTemplate registrationTemplate;
  PageTemplate rankingTemplate;
  PageTemplate errorTemplate;
  PageTemplate verifyingTemplate;
  bool linkWebGame;
};

} // namespace Ranking
