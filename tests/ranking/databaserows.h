// SQL run on a store's database behind the store's back, on either engine
// (an address as openStore takes it): what a test writes the way an older
// version wrote it, and what it reads to see what the database holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace RankingTests {

// A value of a row as text; empty for NULL.
using DatabaseRow = std::vector<std::optional<std::string>>;

// Runs SQL (any number of statements; a missing SQLite file is created) and
// gives the rows it returns (on PostgreSQL its last statement's);
// std::runtime_error when it fails.
std::vector<DatabaseRow> databaseRows(const std::string& address, const std::string& sql);

} // namespace RankingTests
