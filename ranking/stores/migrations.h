// The schema of each storage engine, as versioned migration files in
// ranking/migrations/ENGINE/NNNN_what.sql, and the one rule by which every
// store brings its schema up to date: refuse a schema newer than this build
// knows, apply those past the highest version its schema_version table holds
// in order, all of them in one transaction.
#pragma once

#include <functional>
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

// Brings a schema up to date with an engine's `migrations` (by version, as
// migrationsFor gives them): `currentVersion` reads its version (0 before
// the first migration); std::runtime_error when that is newer than the
// newest migration; then `apply` runs each missing migration in order (its
// statements, then its row in schema_version), and a migration that throws
// ends it there. The store calls this inside one transaction of its own and
// commits after it: all the missing migrations apply or none does, so that
// a failed one leaves the database as it was, and instances that start
// together see the schema either before or after.
void migrateSchema(const std::vector<Migration>& migrations,
                   const std::function<int()>& currentVersion,
                   const std::function<void(const Migration&)>& apply);

} // namespace Ranking
