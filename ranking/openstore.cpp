/*
 * Makes the store that a database address names: what follows "sqlite:" is the path, and an empty
 * path or another scheme throws std::invalid_argument.
 */
#include "ranking/sqlitestore.h"
#include "ranking/store.h"

#include <stdexcept>

namespace Ranking {

std::unique_ptr<Store> openStore(const std::string& address) {
  constexpr std::string_view sqliteScheme = "sqlite:";
  if (address.starts_with(sqliteScheme) && address.size() > sqliteScheme.size()) {
    return std::make_unique<SqliteStore>(address.substr(sqliteScheme.size()));
  }
  throw std::invalid_argument("unknown database address \"" + address + "\"; expected sqlite:PATH");
}

} // namespace Ranking
