// The top of the ranking kept for at most a second in front of a store, so a
// busy ranking page costs the database one query a second per server
// instance. It is only a cache: an instance's own registration drops it at
// once, one made through another instance shows within the second.
#pragma once

#include "ranking/store.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace Ranking {

class RankingCache : public Store {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Pages that end within the first TOP entries are cached for LIFETIME.
  explicit RankingCache(std::unique_ptr<Store> store, std::int64_t top = 100,
                        std::chrono::milliseconds lifetime = std::chrono::seconds(1),
                        Clock clock = std::chrono::steady_clock::now);

  Registration registerScore(const std::string& name, std::uint32_t score,
                             std::int64_t registeredAt) override;
  std::int64_t rankFor(std::uint32_t score) override;
  std::vector<Entry> page(std::int64_t offset, std::int64_t limit) override;
  std::int64_t count() override;
  bool healthy() override;

private:
  template <typename Value>
  struct Cached {
    Value value;
    std::chrono::steady_clock::time_point fetched;
  };

  // The value of FETCH, from SLOT while it is fresh, else fetched outside the
  // lock (a slow database holds up no cached read) and kept.
  template <typename Value, typename Fetch>
  Value cached(std::optional<Cached<Value>>& slot, Fetch fetch);

  bool fresh(std::chrono::steady_clock::time_point fetched) const;

  const std::unique_ptr<Store> store;
  const std::int64_t top;
  const std::chrono::milliseconds lifetime;
  const Clock clock;
  std::mutex mutex;
  std::map<std::pair<std::int64_t, std::int64_t>, std::optional<Cached<std::vector<Entry>>>> pages;
  std::optional<Cached<std::int64_t>> cachedCount;
  // Counts the registrations that dropped the cache, so that a page fetched
  // across one is not kept.
  std::uint64_t generation = 0;
};

} // namespace Ranking
