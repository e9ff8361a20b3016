// The top-of-ranking cache: how long it keeps a page, what drops it, and what
// it never keeps.
#include "ranking/rankingcache.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;
using Ranking::Entry;
using Ranking::RankingCache;
using Ranking::Registration;

// A store in memory that counts what reaches it; DURINGPAGE runs inside
// page(), as another request would while the database works.
class CountingStore : public Ranking::Store {
public:
  // As in the real stores, name and score together identify a registration: a second "ann" with 5
  // gives back the first entry and adds nothing.
  Registration registerScore(const std::string& name, std::uint32_t score,
                             std::int64_t registeredAt) override {
    for (const auto& entry : entries) {
      if (entry.name == name && entry.score == score) {
        return {entry, false};
      }
    }
    Entry entry{0, static_cast<std::int64_t>(entries.size()) + 1, name, score, registeredAt};
    entries.push_back(entry);
    return {entry, true};
  }
  // Not a rank but the number of calls so far, which is all the cases look at.
  std::int64_t rankFor(std::uint32_t) override { return ++rankQueries; }
  // Entries come in the order they were added, not by score; the cases check only how many there
  // are.
  std::vector<Entry> page(std::int64_t offset, std::int64_t limit) override {
    ++pageQueries;
    std::vector<Entry> result;
    for (std::int64_t i = offset; i < offset + limit && i < std::ssize(entries); ++i) {
      result.push_back(entries[static_cast<std::size_t>(i)]);
    }
    if (duringPage) {
      // The result was copied before this runs, so an entry registered here is missing from the
      // page being returned. The hook is cleared before it is called and so runs once.
      std::exchange(duringPage, nullptr)();
    }
    return result;
  }
  std::int64_t count() override {
    ++countQueries;
    return std::ssize(entries);
  }
  bool healthy() override { return true; }

  std::vector<Entry> entries;
  int pageQueries = 0;
  int countQueries = 0;
  int rankQueries = 0;
  std::function<void()> duringPage;
};

class RankingCacheTest : public testing::Test {
protected:
  RankingCacheTest() {
    auto owned = std::make_unique<CountingStore>();
    // The plain pointer is taken before the cache becomes the owner. It stays good as long as the
    // cache lives and lets a case reach the store behind the cache's back.
    store = owned.get();
    // The top is the first 100 entries, kept for 1000 ms by a clock that reads now, so the cases
    // move time by hand instead of sleeping.
    cache = std::make_unique<RankingCache>(std::move(owned), 100, 1000ms, [this] { return now; });
  }

  std::chrono::steady_clock::time_point now;
  CountingStore* store = nullptr;
  std::unique_ptr<RankingCache> cache;
};

TEST_F(RankingCacheTest, KeepsTheTopForLessThanItsLifetime) {
  cache->registerScore("ann", 5, 1);
  EXPECT_EQ(cache->page(0, 20).size(), 1u);
  EXPECT_EQ(cache->count(), 1);
  store->registerScore("bob", 7, 2); // through another instance
  now += 999ms;
  EXPECT_EQ(cache->page(0, 20).size(), 1u);
  EXPECT_EQ(cache->count(), 1);
  EXPECT_EQ(store->pageQueries, 1);
  EXPECT_EQ(store->countQueries, 1);
  // Together exactly 1000 ms: a page is kept while it is younger than its lifetime, not when it
  // has just reached it.
  now += 1ms;
  EXPECT_EQ(cache->page(0, 20).size(), 2u) << "a second old is too old";
  EXPECT_EQ(cache->count(), 2);
  EXPECT_EQ(store->pageQueries, 2);
}

TEST_F(RankingCacheTest, AnAddedRegistrationDropsItAtOnce) {
  cache->page(0, 20);
  cache->count();
  cache->registerScore("ann", 5, 1);
  EXPECT_EQ(cache->page(0, 20).size(), 1u);
  EXPECT_EQ(cache->count(), 1);
  cache->registerScore("ann", 5, 2);
  cache->page(0, 20);
  // The first page was query 1 and the one after the added registration query 2. The repeat drops
  // nothing, so the last page comes from the cache.
  EXPECT_EQ(store->pageQueries, 2) << "a repeated registration adds nothing to drop";
}

TEST_F(RankingCacheTest, APageFetchedAcrossARegistrationIsNotKept) {
  // The registration lands after the store has read its empty page but before the cache gets it.
  // Keeping that page would hide the new entry for a whole lifetime.
  store->duringPage = [this] { cache->registerScore("ann", 5, 1); };
  EXPECT_TRUE(cache->page(0, 20).empty());
  EXPECT_EQ(cache->page(0, 20).size(), 1u) << "the page from before the registration was kept";
}

TEST_F(RankingCacheTest, LeavesAloneWhatIsBeyondTheTop) {
  for (int i = 0; i < 2; ++i) {
    // Entries 90 to 109 reach past the hundredth, so the page goes to the store both times; ranks
    // do so too.
    cache->page(90, 20);
    cache->rankFor(5);
  }
  EXPECT_EQ(store->pageQueries, 2);
  EXPECT_EQ(store->rankQueries, 2);
  // 80 + 20 is exactly 100, so this page is kept: the first call is query 3 and the second adds
  // none.
  cache->page(80, 20);
  cache->page(80, 20);
  EXPECT_EQ(store->pageQueries, 3) << "a page ending at the hundredth entry is the top";
}

} // namespace
