/*
 * Answers reads of the first entries and of the count from memory for a short time, and passes
 * everything else to the wrapped store. Both cached reads go through one helper that holds the
 * mutex while it looks at a slot, not while it fetches. A registration that adds an entry empties
 * the slots and raises generation, so a fetch already under way is returned but not kept.
 */
#include "ranking/rankingcache.h"

namespace Ranking {

RankingCache::RankingCache(std::unique_ptr<Store> store, std::int64_t top,
                           std::chrono::milliseconds lifetime, Clock clock)
    : store(std::move(store)), top(top), lifetime(lifetime), clock(std::move(clock)) {}

bool RankingCache::fresh(std::chrono::steady_clock::time_point fetched) const {
  return clock() - fetched < lifetime;
}

Registration RankingCache::registerScore(const std::string& name, std::uint32_t score,
                                         std::int64_t registeredAt) {
  auto registration = store->registerScore(name, score, registeredAt);
  if (registration.added) {
    std::lock_guard lock(mutex);
    ++generation;
    // Empties the slots but leaves the map's nodes in place, because page may still hold a pointer
    // to one of them.
    for (auto& [key, slot] : pages) {
      slot.reset();
    }
    cachedCount.reset();
  }
  return registration;
}

std::int64_t RankingCache::rankFor(std::uint32_t score) {
  return store->rankFor(score);
}

template <typename Value, typename Fetch>
Value RankingCache::cached(std::optional<Cached<Value>>& slot, Fetch fetch) {
  std::uint64_t fetchedIn = 0;
  {
    std::lock_guard lock(mutex);
    if (slot && fresh(slot->fetched)) {
      return slot->value;
    }
    fetchedIn = generation;
  }
  // Read before the fetch, so the time a slow fetch takes counts towards the lifetime.
  const auto fetched = clock();
  auto value = fetch();
  std::lock_guard lock(mutex);
  if (generation == fetchedIn) {
    slot = Cached<Value>{value, fetched};
  }
  return value;
}

std::vector<Entry> RankingCache::page(std::int64_t offset, std::int64_t limit) {
  // With top 100, offset 80 and limit 20 are cached, while offset 90 and limit 20 go to the store.
  if (offset < 0 || limit < 0 || offset + limit > top) {
    return store->page(offset, limit);
  }
  std::optional<Cached<std::vector<Entry>>>* slot = nullptr;
  {
    std::lock_guard lock(mutex);
    slot = &pages[{offset, limit}];
  }
  return cached(*slot, [&] { return store->page(offset, limit); });
}

std::int64_t RankingCache::count() {
  return cached(cachedCount, [&] { return store->count(); });
}

bool RankingCache::healthy() {
  return store->healthy();
}

} // namespace Ranking
