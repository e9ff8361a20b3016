#include "ranking/stores/postgresstore.h"
#include "ranking/stores/sqlitestore.h"
#include "ranking/stores/store.h"

#include <stdexcept>

namespace Ranking {

std::unique_ptr<Store> openStore(const std::string& address) {
  constexpr std::string_view sqliteScheme = "sqlite:";
  if (address.starts_with(sqliteScheme) && address.size() > sqliteScheme.size()) {
    return std::make_unique<SqliteStore>(address.substr(sqliteScheme.size()));
  }
  if (address.starts_with("postgresql://")) {
    return std::make_unique<PostgresStore>(address);
  }
  throw std::invalid_argument("unknown database address \"" + address +
                              "\"; expected sqlite:PATH or postgresql://...");
}

} // namespace Ranking
