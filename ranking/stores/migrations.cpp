/*
 * Builds an engine's ordered list of migrations from the files embedded in the program, and runs
 * those a database lacks. The list is checked as it is built, so a misnamed file or a repeated
 * version stops it before any statement runs. migrateSchema relies on the ascending order, and
 * leaves reading the version and applying a migration to its caller's functions.
 */
#include "ranking/stores/migrations.h"

#include "ranking/embeddedfiles.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace Ranking {

std::vector<Migration> migrationsFor(std::string_view engine) {
  const std::string folder = "migrations/" + std::string(engine) + "/";
  std::vector<Migration> migrations;
  for (const EmbeddedFile& file : embeddedFiles()) {
    if (!file.name.starts_with(folder)) {
      continue;
    }
    Migration migration;
    migration.name = std::string(file.name.substr(folder.size()));
    migration.statements = file.bytes;
    const std::string_view name = migration.name;
    const auto [end, error] =
        std::from_chars(name.data(), name.data() + name.size(), migration.version);
    // The number has to end exactly at the fifth character: "0012_names.sql" gives 12, while
    // "012_names.sql" and "00012_names.sql" are refused. The length is tested before name[4] is
    // read; 9 is four digits, the underscore and ".sql".
    if (error != std::errc() || end != name.data() + 4 || name.size() < 9 || name[4] != '_' ||
        !name.ends_with(".sql") || migration.version <= 0) {
      throw std::logic_error("migration file not named NNNN_what.sql: " + migration.name);
    }
    migrations.push_back(std::move(migration));
  }
  std::sort(migrations.begin(), migrations.end(),
            [](const Migration& a, const Migration& b) { return a.version < b.version; });
  // Sorting has put equal versions side by side, so comparing neighbours finds every repeat.
  for (std::size_t i = 1; i < migrations.size(); ++i) {
    if (migrations[i].version == migrations[i - 1].version) {
      throw std::logic_error("two migrations of version " + std::to_string(migrations[i].version));
    }
  }
  return migrations;
}

void migrateSchema(const std::vector<Migration>& migrations,
                   const std::function<int()>& currentVersion,
                   const std::function<void(const Migration&)>& apply) {
  const int current = currentVersion();
  if (!migrations.empty() && current > migrations.back().version) {
    throw std::runtime_error("the database has schema version " + std::to_string(current) +
                             ", newer than this server knows");
  }
  for (const Migration& migration : migrations) {
    // At version 3, a list of 1 to 5 applies 4 and 5. A migration added later under a number
    // already passed would be skipped.
    if (migration.version > current) {
      apply(migration);
    }
  }
}

} // namespace Ranking
