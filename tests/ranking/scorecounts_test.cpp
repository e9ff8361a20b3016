// The counts per score range behind ranks, pages and the count, on each
// engine: registrations at the edges of the ranges and in ties, and an older
// database whose registrations the migration counts; every page at every
// offset, every rank and the count checked against the ranking's order
// worked out here (higher scores first, among equal scores the earlier
// registration).
#include "ranking/stores/migrations.h"
#include "ranking/stores/store.h"
#include "tests/ranking/scratchpostgres.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using RankingTests::StoreEngine;

struct Registered {
  std::string name;
  std::uint32_t score = 0;
};

// The ranking as it should be: REGISTERED in the order of registration.
std::vector<Registered> rankingOrder(std::vector<Registered> registered) {
  std::stable_sort(registered.begin(), registered.end(),
                   [](const Registered& a, const Registered& b) { return a.score > b.score; });
  return registered;
}

std::int64_t expectedRankFor(const std::vector<Registered>& registered, std::uint32_t score) {
  return 1 + std::count_if(registered.begin(), registered.end(),
                           [score](const Registered& entry) { return entry.score >= score; });
}

// Every page at every offset, with limits that end inside and across ties.
void expectPagesAndCount(Ranking::Store& store, const std::vector<Registered>& registered) {
  const std::vector<Registered> order = rankingOrder(registered);
  const auto size = static_cast<std::int64_t>(order.size());
  ASSERT_EQ(store.count(), size);
  for (const std::int64_t limit : {std::int64_t{1}, std::int64_t{3}, size + 2}) {
    for (std::int64_t offset = 0; offset <= size; ++offset) {
      std::vector<std::string> expected;
      for (std::int64_t i = offset; i < std::min(size, offset + limit); ++i) {
        expected.push_back(order[static_cast<std::size_t>(i)].name);
      }
      std::vector<std::string> names;
      std::vector<std::int64_t> ranks;
      for (const Ranking::Entry& entry : store.page(offset, limit)) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.rank, offset + static_cast<std::int64_t>(ranks.size()) + 1);
        ranks.push_back(entry.rank);
      }
      EXPECT_EQ(names, expected) << "offset " << offset << ", limit " << limit;
    }
  }
}

// Just below, at and just above the edges of the ranges of every level.
const std::vector<std::uint32_t> edgeScores{
    0u,     1u,        255u,      256u,        257u,        511u,        512u,       65535u,
    65536u, 16777215u, 16777216u, 4278190080u, 4294967040u, 4294967294u, 4294967295u};

void expectRanksFor(Ranking::Store& store, const std::vector<Registered>& registered) {
  for (const std::uint32_t edge : edgeScores) {
    for (const std::int64_t nearby :
         {std::int64_t{edge} - 1, std::int64_t{edge}, std::int64_t{edge} + 1}) {
      if (nearby < 0 || nearby > 4294967295) {
        continue;
      }
      const auto score = static_cast<std::uint32_t>(nearby);
      EXPECT_EQ(store.rankFor(score), expectedRankFor(registered, score)) << "score " << score;
    }
  }
}

std::int64_t expectedRankOf(const std::vector<Registered>& registered, const std::string& name) {
  const std::vector<Registered> order = rankingOrder(registered);
  const auto found = std::find_if(order.begin(), order.end(),
                                  [&name](const Registered& entry) { return entry.name == name; });
  return found - order.begin() + 1;
}

class ScoreCountsTest : public testing::TestWithParam<StoreEngine> {
protected:
  ScratchDirectory scratch;
  std::string address = GetParam().scratchAddress(scratch.path);
};

TEST_P(ScoreCountsTest, RanksAndPagesHoldAtTheEdgesOfTheRangesAndInTies) {
  const auto store = Ranking::openStore(address);
  std::vector<Registered> registered;
  // Three rounds over the edges, in an order that is not the ranking's, so
  // that each score gathers ties registered between others.
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < edgeScores.size(); ++i) {
      const std::uint32_t score =
          edgeScores[(i * 7 + static_cast<std::size_t>(round)) % edgeScores.size()];
      const std::string name = "round " + std::to_string(round) + " at " + std::to_string(score);
      const Ranking::Registration registration = store->registerScore(name, score, 1766400000);
      registered.push_back({name, score});
      EXPECT_TRUE(registration.added);
      EXPECT_EQ(registration.entry.rank, expectedRankOf(registered, name)) << name;
    }
    // The earliest registration again: its place among its ties, nothing added.
    const Ranking::Registration again =
        store->registerScore(registered.front().name, registered.front().score, 1766400001);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.entry.rank, expectedRankOf(registered, registered.front().name));
  }
  expectRanksFor(*store, registered);
  expectPagesAndCount(*store, registered);
}

TEST_P(ScoreCountsTest, ConcurrentRegistrationsOfOneScoreTakeTheirPlacesInTheOrderOfTheirIds) {
  const auto store = Ranking::openStore(address);
  constexpr int threads = 8;
  constexpr int each = 30;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&store, t] {
      for (int i = 0; i < each; ++i) {
        // Two scores under one parent range, so that the threads meet on
        // the same counts at every level.
        store->registerScore("thread " + std::to_string(t) + " entry " + std::to_string(i),
                             256u + static_cast<std::uint32_t>(i % 2), 1766400000);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  ASSERT_EQ(store->count(), threads * each);
  const std::vector<Ranking::Entry> whole = store->page(0, threads * each);
  ASSERT_EQ(whole.size(), static_cast<std::size_t>(threads * each));
  for (std::size_t i = 1; i < whole.size(); ++i) {
    const bool ordered = whole[i - 1].score > whole[i].score ||
                         (whole[i - 1].score == whole[i].score && whole[i - 1].id < whole[i].id);
    EXPECT_TRUE(ordered) << "entries " << i << " and " << i + 1;
  }
  // Every deeper page starts where the whole ranking has that entry.
  for (std::size_t offset = 1; offset < whole.size(); offset += 7) {
    const std::vector<Ranking::Entry> page = store->page(static_cast<std::int64_t>(offset), 5);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front().id, whole[offset].id) << "offset " << offset;
  }
  EXPECT_EQ(store->rankFor(257), 1 + threads * each / 2);
}

// What the first version of the schema stored, the way it stored it.
void runSql(const StoreEngine& engine, const std::string& address, const std::string& sql) {
  if (engine.name == "postgresql") {
    RankingTests::executeSql(address, sql);
    return;
  }
  const std::string path = address.substr(std::string("sqlite:").size());
  sqlite3* database = nullptr;
  const int opened = sqlite3_open(path.c_str(), &database);
  char* error = nullptr;
  const int ran =
      opened == SQLITE_OK ? sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error) : opened;
  const std::string message = error != nullptr ? error : sqlite3_errstr(ran);
  sqlite3_free(error);
  sqlite3_close(database);
  if (ran != SQLITE_OK) {
    throw std::runtime_error("running SQL: " + message);
  }
}

TEST_P(ScoreCountsTest, AnOlderDatabaseIsCountedByTheMigration) {
  const std::vector<Ranking::Migration> migrations = Ranking::migrationsFor(GetParam().name);
  ASSERT_GE(migrations.size(), 2u);
  runSql(GetParam(), address,
         std::string(migrations.front().statements) +
             ";\nINSERT INTO schema_version (version, applied_at) VALUES (1, 0);");
  std::vector<Registered> registered;
  std::string rows;
  for (int i = 0; i < 40; ++i) {
    // Ties on a few scores across the ranges' edges, registered interleaved.
    const std::uint32_t score = edgeScores[static_cast<std::size_t>(i * 3) % 5 + 2];
    registered.push_back({"old " + std::to_string(i), score});
    rows += std::string(rows.empty() ? "" : ", ") + "('old " + std::to_string(i) + "', " +
            std::to_string(score) + ", 1766400000)";
  }
  runSql(GetParam(), address,
         "INSERT INTO registrations (name, score, registered_at) VALUES " + rows);

  const auto store = Ranking::openStore(address);
  expectRanksFor(*store, registered);
  expectPagesAndCount(*store, registered);
  // New registrations take their places after the old ties.
  for (const std::uint32_t score : {256u, 257u, 511u, 4294967295u}) {
    const std::string name = "new at " + std::to_string(score);
    const Ranking::Registration registration = store->registerScore(name, score, 1766400002);
    registered.push_back({name, score});
    EXPECT_EQ(registration.entry.rank, expectedRankOf(registered, name)) << name;
  }
  const Ranking::Registration old = store->registerScore("old 3", registered[3].score, 1);
  EXPECT_FALSE(old.added);
  EXPECT_EQ(old.entry.rank, expectedRankOf(registered, "old 3"));
  expectRanksFor(*store, registered);
  expectPagesAndCount(*store, registered);
}

// During an upgrade an instance of the older version goes on inserting with
// the first schema's statement, beside the new instances.
TEST(ScoreCountsOnPostgresTest, RegistrationsOfAnOlderInstanceAreCounted) {
  const std::string address = RankingTests::freshPostgresDatabase();
  const auto store = Ranking::openStore(address);
  std::vector<Registered> registered;
  for (int i = 0; i < 24; ++i) {
    const std::uint32_t score = edgeScores[static_cast<std::size_t>(i * 5) % 7 + 3];
    const std::string name = "entry " + std::to_string(i);
    if (i % 2 == 0) {
      store->registerScore(name, score, 1766400000);
    } else {
      RankingTests::executeSql(address,
                               "INSERT INTO registrations (name, score, registered_at) VALUES ('" +
                                   name + "', " + std::to_string(score) +
                                   ", 1766400000) ON CONFLICT ON CONSTRAINT registrations_once "
                                   "DO NOTHING RETURNING id, registered_at");
    }
    registered.push_back({name, score});
  }
  expectRanksFor(*store, registered);
  expectPagesAndCount(*store, registered);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScoreCountsTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

} // namespace
