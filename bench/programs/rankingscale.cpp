// rukato-ranking-scale: what the ranking's operations cost on each engine as
// the ranking grows, through the real store (openStore) and its prepared
// statements. The registrations are added behind the store's back (one
// INSERT ... SELECT a size, with their places among their ties, and the
// counts per score range rebuilt after it) to each size in turn; then each
// operation is timed and the median of its runs printed as a Markdown table.
//
//   rukato-ranking-scale --database postgresql://...|sqlite:PATH
//                        [--sizes 10000,1000000,10000000 | --fill SIZE]
//
// The database must be one of its own: the program fills it. With --fill it
// only fills it to SIZE entries and exits, for a server to be measured on.
#include "ranking/stores/store.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int runsPerOperation = 41;

double medianMilliseconds(const std::function<void()>& operation) {
  std::vector<double> times;
  for (int run = 0; run < runsPerOperation; ++run) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + runsPerOperation / 2, times.end());
  return times[runsPerOperation / 2];
}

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

int main(int argc, char** argv) {
  std::string database;
  std::vector<std::int64_t> sizes{10000, 1000000, 10000000};
  bool fillOnly = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--database") {
      database = argv[i + 1];
    } else if (option == "--sizes") {
      sizes.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string size; std::getline(list, size, ',');) {
        sizes.push_back(std::stoll(size));
      }
    } else if (option == "--fill") {
      sizes = {std::stoll(argv[i + 1])};
      fillOnly = true;
    }
  }
  if (database.empty() || argc % 2 == 0) {
    std::cerr << "usage: rukato-ranking-scale --database postgresql://...|sqlite:PATH "
                 "[--sizes N,N,... | --fill N]\n";
    return 2;
  }

  const auto store = Ranking::openStore(database);
  const bool sqlite = database.starts_with("sqlite:");
  const auto fill = [&](std::int64_t size) {
    if (sqlite) {
      fillSqlite(database, size);
    } else {
      fillPostgres(database, size);
    }
  };
  if (fillOnly) {
    fill(sizes[0]);
    return 0;
  }
  std::mt19937 random(42);
  std::int64_t registered = 0;
  std::cout << "| Entries | top 20 (the game's address) | top 100 (the first page) | "
               "100 from the middle | the last 100 | rank of a middle score | "
               "rank of the lowest score | the count (/api/ranking) | "
               "a registration (random score) |\n"
               "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const auto size : sizes) {
    fill(size);
    const auto entries = store->count();
    const auto middle = entries / 2;
    const std::uint32_t middleScore = store->page(middle, 1).at(0).score;
    char row[320];
    std::snprintf(row, sizeof row,
                  "| %lld | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.3f ms | %.3f ms | "
                  "%.3f ms |\n",
                  static_cast<long long>(size), medianMilliseconds([&] { store->page(0, 20); }),
                  medianMilliseconds([&] { store->page(0, 100); }),
                  medianMilliseconds([&] { store->page(middle, 100); }),
                  medianMilliseconds([&] { store->page(entries - 100, 100); }),
                  medianMilliseconds([&] { store->rankFor(middleScore); }),
                  medianMilliseconds([&] { store->rankFor(0); }),
                  medianMilliseconds([&] { store->count(); }), medianMilliseconds([&] {
                    store->registerScore("timed " + std::to_string(++registered),
                                         static_cast<std::uint32_t>(random() % 100000), 1766400000);
                  }));
    std::cout << row << std::flush;
  }
  return 0;
}
