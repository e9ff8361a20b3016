/*
 * Pairs each engine's name with a function that makes its address when called: SQLite's is a file
 * path, PostgreSQL's creates the database at once.
 */
#include "tests/ranking/storeengines.h"

#include "tests/ranking/scratchpostgres.h"

namespace RankingTests {

std::vector<StoreEngine> storeEngines() {
  return {
      StoreEngine{"sqlite",
                  [](const std::filesystem::path& scratch) {
                    return "sqlite:" + (scratch / "ranking.sqlite").string();
                  }},
      StoreEngine{"postgresql",
                  [](const std::filesystem::path&) { return freshPostgresDatabase(); }},
  };
}

} // namespace RankingTests
