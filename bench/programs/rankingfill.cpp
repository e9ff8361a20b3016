#include "bench/programs/rankingfill.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <stdexcept>
#include <vector>

namespace RankingFill {

namespace {

// The new registrations, numbered N, with scores spread like a real
// ranking's (many low ones, few high ones) and their places after the ties
// already stored; and the counts per score range rebuilt from the table.
// FILLERS names a query of the columns n and score.
std::vector<std::string> fillStatements(const std::string& fillers) {
  std::vector<std::string> statements{
      "INSERT INTO registrations (name, score, registered_at, tie_ordinal) "
      "SELECT 'filler ' || n, score, 1766400000 + n, "
      "coalesce((SELECT entries FROM score_counts WHERE level = 0 AND bucket = score), 0) + "
      "row_number() OVER (PARTITION BY score ORDER BY n) "
      "FROM (" +
          fillers + ") AS fillers ORDER BY n",
      "DELETE FROM score_counts"};
  for (int level = 0; level < 4; ++level) {
    const std::string bucket = "score >> " + std::to_string(8 * level);
    statements.push_back("INSERT INTO score_counts (level, bucket, entries) SELECT " +
                         std::to_string(level) + ", " + bucket +
                         ", count(*) FROM registrations GROUP BY " + bucket);
  }
  return statements;
}

void fillPostgres(const std::string& address, std::int64_t size) {
  pqxx::connection connection(address.substr(0, address.find('?')));
  pqxx::work transaction(connection);
  const auto have = transaction.exec1("SELECT count(*) FROM registrations")[0].as<std::int64_t>();
  // The fill gives the places and rebuilds the counts itself, faster than
  // the triggers do it row by row.
  transaction.exec("ALTER TABLE registrations DISABLE TRIGGER USER");
  for (const std::string& statement :
       fillStatements("SELECT g AS n, floor(100000 * power(random(), 3))::bigint AS score "
                      "FROM generate_series(" +
                      std::to_string(have + 1) + ", " + std::to_string(size) + ") AS g")) {
    transaction.exec(statement);
  }
  transaction.exec("ALTER TABLE registrations ENABLE TRIGGER USER");
  transaction.commit();
  pqxx::nontransaction maintenance(connection);
  maintenance.exec("VACUUM ANALYZE registrations");
  maintenance.exec("VACUUM ANALYZE score_counts");
}

void runSqlite(sqlite3* database, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "unknown";
    sqlite3_free(error);
    throw std::runtime_error("filling the SQLite database: " + message);
  }
}

void fillSqlite(const std::string& address, std::int64_t size) {
  sqlite3* database = nullptr;
  const std::string path = address.substr(std::string("sqlite:").size());
  if (sqlite3_open(path.c_str(), &database) != SQLITE_OK) {
    throw std::runtime_error("opening " + path);
  }
  runSqlite(database, "BEGIN IMMEDIATE");
  // u^3 for u uniform in [0, 1), as PostgreSQL's power(random(), 3), drawn
  // once into a table of their own so that each filler keeps its score.
  runSqlite(database, "CREATE TEMP TABLE fillers AS WITH RECURSIVE g(n) AS ("
                      "SELECT (SELECT count(*) FROM registrations) + 1 UNION ALL "
                      "SELECT n + 1 FROM g WHERE n < " +
                          std::to_string(size) +
                          ") SELECT n, CAST(100000 * u * u * u AS INTEGER) AS score "
                          "FROM (SELECT n, (random() & 4294967295) / 4294967296.0 AS u FROM g)");
  for (const std::string& statement : fillStatements("SELECT n, score FROM temp.fillers")) {
    runSqlite(database, statement);
  }
  runSqlite(database, "DROP TABLE temp.fillers");
  runSqlite(database, "COMMIT");
  runSqlite(database, "ANALYZE");
  sqlite3_close(database);
}

} // namespace

void fill(const std::string& address, std::int64_t size) {
  if (address.starts_with("sqlite:")) {
    fillSqlite(address, size);
  } else {
    fillPostgres(address, size);
  }
}

} // namespace RankingFill
