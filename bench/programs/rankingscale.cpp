// rukato-ranking-scale: what the ranking's queries cost on PostgreSQL as the
// ranking grows, through the real PostgresStore and its prepared statements.
// The registrations table is filled behind the store's back (one INSERT ...
// SELECT a size) to each size in turn; then each operation is timed and the
// median of its runs printed as a Markdown table.
//
//   rukato-ranking-scale --database postgresql://... [--sizes 10000,100000]
//
// The database must be one of its own: the program fills it.
#include "ranking/stores/postgresstore.h"

#include <pqxx/pqxx>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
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

void fillTo(const std::string& address, std::int64_t size) {
  pqxx::connection connection(address.substr(0, address.find('?')));
  pqxx::work transaction(connection);
  const auto have = transaction.exec1("SELECT count(*) FROM registrations")[0].as<std::int64_t>();
  // Scores spread like a real ranking's: many low ones, few high ones.
  transaction.exec_params(
      "INSERT INTO registrations (name, score, registered_at) "
      "SELECT 'filler ' || g, floor(100000 * power(random(), 3))::bigint, 1766400000 + g "
      "FROM generate_series($1::bigint + 1, $2::bigint) AS g",
      have, size);
  transaction.commit();
  pqxx::nontransaction maintenance(connection);
  maintenance.exec("VACUUM ANALYZE registrations");
}

} // namespace

int main(int argc, char** argv) {
  std::string database;
  std::vector<std::int64_t> sizes{10000, 100000, 1000000};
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
    }
  }
  if (database.empty() || argc % 2 == 0) {
    std::cerr << "usage: rukato-ranking-scale --database postgresql://... [--sizes N,N,...]\n";
    return 2;
  }

  Ranking::PostgresStore store(database);
  std::mt19937 random(42);
  std::int64_t registered = 0;
  std::cout << "| Entries | top 20 (registration page) | top 100 (ranking page) | "
               "100 from the middle | rank of the lowest score | rank of a top score | "
               "a registration (random score) |\n"
               "|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const auto size : sizes) {
    fillTo(database, size);
    const auto middle = size / 2;
    char row[256];
    std::snprintf(row, sizeof row,
                  "| %lld | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f ms |\n",
                  static_cast<long long>(size), medianMilliseconds([&] { store.page(0, 20); }),
                  medianMilliseconds([&] { store.page(0, 100); }),
                  medianMilliseconds([&] { store.page(middle, 100); }),
                  medianMilliseconds([&] { store.rankFor(0); }),
                  medianMilliseconds([&] { store.rankFor(99000); }), medianMilliseconds([&] {
                    store.registerScore("timed " + std::to_string(++registered),
                                        static_cast<std::uint32_t>(random() % 100000), 1766400000);
                  }));
    std::cout << row << std::flush;
  }
  return 0;
}
