// Ranking::Store on each engine: registering, the same name and score twice,
// the order with its ties, pages, ranks, many threads at once, and the
// schema kept across openings.
#include "ranking/stores/store.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using RankingTests::StoreEngine;

// Opens a new store in its own scratch directory for each test and engine, so no test sees
// another's registrations. The address is kept so that a test can close the store and open the
// same one again.
class StoreTest : public testing::TestWithParam<StoreEngine> {
protected:
  void SetUp() override {
    address = GetParam().scratchAddress(scratch.path);
    store = Ranking::openStore(address);
  }

  // Declared before the store, and so destroyed after it: the store closes before the directory
  // object goes.
  ScratchDirectory scratch;
  std::string address;
  std::unique_ptr<Ranking::Store> store;
};

TEST_P(StoreTest, StartsEmptyAndHealthy) {
  EXPECT_EQ(store->count(), 0);
  EXPECT_TRUE(store->page(0, 100).empty());
  // rankFor() tells the place a new score would take, so it answers even when nothing is
  // registered.
  EXPECT_EQ(store->rankFor(1000), 1);
  EXPECT_TRUE(store->healthy());
}

TEST_P(StoreTest, RegistrationIsStoredWithItsRank) {
  const Ranking::Registration first = store->registerScore("Mouse", 1000, 1766400000);
  EXPECT_TRUE(first.added);
  EXPECT_EQ(first.entry.rank, 1);
  EXPECT_EQ(first.entry.name, "Mouse");
  EXPECT_EQ(first.entry.score, 1000u);
  EXPECT_EQ(first.entry.registeredAt, 1766400000);
  const std::vector<Ranking::Entry> entries = store->page(0, 10);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, first.entry.id);
  EXPECT_EQ(entries[0].name, "Mouse");
  EXPECT_EQ(entries[0].registeredAt, 1766400000);
}

TEST_P(StoreTest, TheSameNameAndScoreAgainAddsNothing) {
  const Ranking::Registration first = store->registerScore("Mouse", 1000, 100);
  const Ranking::Registration again = store->registerScore("Mouse", 1000, 200);
  EXPECT_FALSE(again.added);
  EXPECT_EQ(again.entry.id, first.entry.id);
  // The repeated call returns the stored entry with its first time, 100; the 200 is dropped.
  EXPECT_EQ(again.entry.registeredAt, 100);
  EXPECT_EQ(store->count(), 1);
  // Another score of the same name, or the same score of another name, is new.
  EXPECT_TRUE(store->registerScore("Mouse", 1001, 300).added);
  // Names differing only in case are different names, so an engine must not compare them
  // case-insensitively.
  EXPECT_TRUE(store->registerScore("mouse", 1000, 300).added);
  EXPECT_EQ(store->count(), 3);
}

TEST_P(StoreTest, HigherScoresFirstAndTiesGoToTheEarlierRegistration) {
  store->registerScore("second of 500", 500, 10);
  store->registerScore("best", 900, 20);
  store->registerScore("third of 500", 500, 5); // an earlier clock, a later registration
  store->registerScore("first of 500", 500, 30);
  store->registerScore("zero", 0, 40);
  // The largest unsigned 32-bit score; an engine that kept scores in signed 32 bits would lose it
  // or sort it wrongly.
  store->registerScore("largest", 4294967295u, 50);
  std::vector<std::string> names;
  std::vector<std::int64_t> ranks;
  for (const Ranking::Entry& entry : store->page(0, 100)) {
    names.push_back(entry.name);
    ranks.push_back(entry.rank);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"largest", "best", "second of 500", "third of 500",
                                             "first of 500", "zero"}));
  // Ties do not share a rank: the three 500s take 3, 4 and 5.
  EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // A new 500 would come after the three there are.
  EXPECT_EQ(store->rankFor(500), 6);
  EXPECT_EQ(store->rankFor(4294967295u), 2);
  EXPECT_EQ(store->registerScore("fourth of 500", 500, 60).entry.rank, 6);
  // Already registered, so it reports the rank it holds, not a place after the newest 500.
  EXPECT_EQ(store->registerScore("third of 500", 500, 70).entry.rank, 4);
}

TEST_P(StoreTest, PagesSplitTheOrderWithoutGapsOrOverlaps) {
  for (int i = 0; i < 25; ++i) {
    // Scores 0 to 3 occur four times and 4 to 6 three times. The four 3s take ranks 10 to 13 and
    // the four 1s ranks 18 to 21, so both page boundaries cut through a tie, where an unstable
    // order would repeat or drop entries.
    store->registerScore("player " + std::to_string(i), static_cast<std::uint32_t>(i % 7), i);
  }
  std::vector<std::int64_t> ids;
  for (std::int64_t offset = 0; offset < 30; offset += 10) {
    const std::vector<Ranking::Entry> page = store->page(offset, 10);
    // Offsets 0 and 10 give full pages, and offset 20 gives the last 5 of 25.
    EXPECT_EQ(page.size(), offset < 20 ? 10u : 5u);
    for (std::size_t i = 0; i < page.size(); ++i) {
      EXPECT_EQ(page[i].rank, offset + static_cast<std::int64_t>(i) + 1);
      ids.push_back(page[i].id);
    }
  }
  std::vector<std::int64_t> whole;
  for (const Ranking::Entry& entry : store->page(0, 100)) {
    whole.push_back(entry.id);
  }
  EXPECT_EQ(ids, whole);
  // Offset 25 is the first one past the end; this and a far larger one give an empty page, not an
  // error.
  EXPECT_TRUE(store->page(25, 10).empty());
  EXPECT_TRUE(store->page(1000000, 10).empty());
}

TEST_P(StoreTest, NamesComeBackByteForByte) {
  // The names hold markup, quotes, SQL and bytes outside ASCII. One literal is split before "abc"
  // because those letters are hex digits and would be read as part of the escape.
  const std::vector<std::string> names{"<script>x</script>", "\"'&;--", "\xF0\x9F\xA7\x80",
                                       "\xE2\x80\xAE"
                                       "abc",
                                       "Robert'); DROP TABLE registrations;--"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Falling scores, 100 down to 96, make the page return the names in the order of the list.
    store->registerScore(names[i], static_cast<std::uint32_t>(100 - i), 0);
  }
  const std::vector<Ranking::Entry> entries = store->page(0, 100);
  ASSERT_EQ(entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(entries[i].name, names[i]);
  }
}

TEST_P(StoreTest, ManyThreadsRegisterEachOnceWithDistinctRanks) {
  constexpr int threads = 8;
  constexpr int each = 25;
  std::vector<std::thread> workers;
  std::atomic<int> added{0};
  for (int t = 0; t < threads; ++t) {
    // The thread number is copied because the loop changes it while workers run; the rest is
    // shared by reference and outlives them, as they are joined below.
    workers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        // Every other name is also registered by the next thread.
        const int owner = i % 2 == 0 ? t : (t + 1) % threads;
        if (store
                ->registerScore("p" + std::to_string(owner) + "-" + std::to_string(i),
                                static_cast<std::uint32_t>(i), 0)
                .added) {
          ++added;
        }
        // The page is discarded; the call mixes reads with the writes of other threads.
        store->page(0, 20);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  // Compared only after the joins, when no worker can still register. Each call reporting an
  // addition must match one stored entry.
  EXPECT_EQ(added.load(), store->count());
  // The workers make 8 * 25 = 200 calls, so a page of 1000 holds every entry.
  const std::vector<Ranking::Entry> entries = store->page(0, 1000);
  std::set<std::int64_t> ranks;
  for (const Ranking::Entry& entry : entries) {
    ranks.insert(entry.rank);
  }
  // A set drops repeats, so equal sizes mean that no two entries share a rank.
  EXPECT_EQ(ranks.size(), entries.size());
  EXPECT_EQ(static_cast<std::int64_t>(entries.size()), store->count());
}

TEST_P(StoreTest, OpeningAgainKeepsEverythingAndMigratesNothingTwice) {
  store->registerScore("Mouse", 1000, 1);
  // Closes the store first; assigning alone would open the second while the first was still open.
  store.reset();
  store = Ranking::openStore(address);
  EXPECT_EQ(store->count(), 1);
  EXPECT_EQ(store->page(0, 1).at(0).name, "Mouse");
  // The rule against repeats must hold for entries from the earlier opening too.
  EXPECT_FALSE(store->registerScore("Mouse", 1000, 2).added);
}

// Runs each StoreTest once per engine from storeEngines(), with engineName naming the instances.
INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

TEST(OpenStoreTest, RefusesUnknownAddresses) {
  // A scheme without a path, an unknown scheme, a bare file name and a scheme in capitals are all
  // refused. The address is printed on failure to tell which one it was.
  for (const char* address : {"", "sqlite:", "mysql://x", "ranking.sqlite", "SQLITE:x"}) {
    EXPECT_THROW(Ranking::openStore(address), std::invalid_argument) << address;
  }
}

TEST(OpenStoreTest, AnUnopenableFileIsUnavailable) {
  ScratchDirectory scratch;
  // The address is well formed, but its directory "missing" is never created, so the failure is
  // reported as StoreUnavailable.
  EXPECT_THROW(Ranking::openStore("sqlite:" + (scratch.path / "missing" / "r.sqlite").string()),
               Ranking::StoreUnavailable);
}

} // namespace
