// The schema of each storage engine, as versioned migration files in
// ranking/migrations/ENGINE/NNNN_what.sql: a store applies, in order and each
// in one transaction, those past the highest version its schema_version
// table holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Ranking {

struct Migration {
  int version = 0;
  std::string name; // the file name
  std::string_view statements;
};

// The migrations of an engine ("sqlite", "postgresql"), by version;
// std::logic_error when two share a version or a name is not NNNN_*.sql.
std::vector<Migration> migrationsFor(std::string_view engine);

} // namespace Ranking
