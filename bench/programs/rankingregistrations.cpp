// rukato-ranking-registrations: registrations a second through the real
// store as the ranking grows, from concurrent clients (threads, each
// registering new names one after the other, each registration durable
// before it returns), spread over one or more instances (stores of their
// own, each with its own connections and its own group commit, as separate
// server processes have), beside the disk's own fdatasync rate. Prints one
// Markdown row a size and number of instances.
//
//   rukato-ranking-registrations --database postgresql://...|sqlite:PATH
//       [--sizes 10000,1000000,10000000] [--instances 1,2,4] [--clients 16,64]
//       [--seconds 3] [--disk-syncs SYNCS_A_SECOND]
//
// The database must be one of its own: the program fills it.
#include "bench/programs/rankingfill.h"
#include "ranking/stores/store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::int64_t> numbers(const std::string& list) {
  std::vector<std::int64_t> values;
  std::stringstream stream(list);
  for (std::string value; std::getline(stream, value, ',');) {
    values.push_back(std::stoll(value));
  }
  return values;
}

struct Counted {
  long stored = 0;
  long failed = 0;
};

// CLIENTS threads registering on the first INSTANCES of STORES in turn for
// SECONDS.
Counted registerFor(const std::vector<std::unique_ptr<Ranking::Store>>& stores,
                    std::size_t instances, int clients, double seconds, std::int64_t round) {
  std::atomic<long> stored = 0;
  std::atomic<long> failed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int client = 0; client < clients; ++client) {
    threads.emplace_back([&, client] {
      Ranking::Store& store = *stores[static_cast<std::size_t>(client) % instances];
      std::mt19937 random(static_cast<unsigned>(client));
      std::uniform_real_distribution<double> unit(0, 1);
      const std::string prefix =
          "bench " + std::to_string(round) + " client " + std::to_string(client) + " #";
      for (long n = 0; std::chrono::steady_clock::now() < end; ++n) {
        try {
          // Spread as the fill spreads them: many low scores and ties.
          const double u = unit(random);
          store.registerScore(prefix + std::to_string(n),
                              static_cast<std::uint32_t>(100000 * u * u * u), 1766400000);
          ++stored;
        } catch (const std::exception&) {
          ++failed;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return {stored.load(), failed.load()};
}

} // namespace

int main(int argc, char** argv) {
  std::string database;
  std::vector<std::int64_t> sizes{10000, 1000000, 10000000};
  std::vector<std::int64_t> instances{1};
  std::vector<std::int64_t> clientCounts{16};
  double seconds = 3;
  double diskSyncs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--database") {
      database = value;
    } else if (option == "--sizes") {
      sizes = numbers(value);
    } else if (option == "--instances") {
      instances = numbers(value);
    } else if (option == "--clients") {
      clientCounts = numbers(value);
    } else if (option == "--seconds") {
      seconds = std::stod(value);
    } else if (option == "--disk-syncs") {
      diskSyncs = std::stod(value);
    }
  }
  if (database.empty() || argc % 2 == 0 ||
      std::any_of(clientCounts.begin(), clientCounts.end(), [](auto n) { return n < 1; })) {
    std::cerr << "usage: rukato-ranking-registrations --database postgresql://...|sqlite:PATH "
                 "[--sizes N,...] [--instances N,...] [--clients N,...] [--seconds S] "
                 "[--disk-syncs N]\n";
    return 2;
  }

  // Opened before the fill: the first opening creates the schema.
  std::vector<std::unique_ptr<Ranking::Store>> stores;
  stores.push_back(Ranking::openStore(database));
  std::cout << "| Entries | instances | clients | registrations/s | failed | "
               "over the disk's fdatasync/s |\n"
               "|---:|---:|---:|---:|---:|---:|\n";
  std::int64_t round = 0;
  for (const auto size : sizes) {
    RankingFill::fill(database, size);
    for (const auto count : instances) {
      while (stores.size() < static_cast<std::size_t>(count)) {
        stores.push_back(Ranking::openStore(database));
      }
      for (const auto clients : clientCounts) {
        const Counted counted = registerFor(stores, static_cast<std::size_t>(count),
                                            static_cast<int>(clients), seconds, ++round);
        const double rate = static_cast<double>(counted.stored) / seconds;
        char ratio[32] = "";
        if (diskSyncs > 0) {
          std::snprintf(ratio, sizeof ratio, "%.2f", rate / diskSyncs);
        }
        char row[200];
        std::snprintf(row, sizeof row, "| %lld | %lld | %lld | %.0f | %ld | %s |\n",
                      static_cast<long long>(size), static_cast<long long>(count),
                      static_cast<long long>(clients), rate, counted.failed, ratio);
        std::cout << row << std::flush;
      }
    }
  }
  return 0;
}
