/*
 * Chooses the store's implementation by how its address begins, and maps the stored name of a
 * replay's state to its enum value; either throws on text it does not know.
 */
#include "ranking/stores/postgresstore.h"
#include "ranking/stores/sqlitestore.h"
#include "ranking/stores/store.h"

#include <stdexcept>
#include <utility>

namespace Ranking {

std::unique_ptr<Store> openStore(const std::string& address) {
  constexpr std::string_view sqliteScheme = "sqlite:";
  // The size check sends a bare "sqlite:" on to the error below. SqliteStore gets what follows the
  // scheme, PostgresStore the whole address with its query.
  if (address.starts_with(sqliteScheme) && address.size() > sqliteScheme.size()) {
    return std::make_unique<SqliteStore>(address.substr(sqliteScheme.size()));
  }
  if (address.starts_with("postgresql://")) {
    return std::make_unique<PostgresStore>(address);
  }
  throw std::invalid_argument("unknown database address \"" + address +
                              "\"; expected sqlite:PATH or postgresql://...");
}

ReplayState replayStateNamed(std::string_view name) {
  constexpr std::pair<std::string_view, ReplayState> states[] = {
      {"waiting", ReplayState::waiting},
      {"queued", ReplayState::queued},
      {"verified", ReplayState::verified},
      {"refused", ReplayState::refused}};
  for (const auto& [stateName, state] : states) {
    // The match is exact, case included.
    if (stateName == name) {
      return state;
    }
  }
  throw std::runtime_error("a replay in an unknown state: " + std::string(name));
}

} // namespace Ranking
