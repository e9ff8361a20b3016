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
#include "bench/programs/rankingfill.h"
#include "ranking/stores/store.h"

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
  if (fillOnly) {
    RankingFill::fill(database, sizes[0]);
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
    RankingFill::fill(database, size);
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
