// The registrations of the ranking, behind one interface so that the server
// runs on an embedded SQLite file or on a PostgreSQL database shared by
// several server instances.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ranking {

struct Entry {
  // 1-based; among equal scores the earlier registration ranks first.
  std::int64_t rank = 0;
  std::int64_t id = 0;
  // Valid UTF-8, checked by the server before it reaches a store.
  std::string name;
  std::uint32_t score = 0;
  // Seconds since the Unix epoch, UTC.
  std::int64_t registeredAt = 0;
};

struct Registration {
  Entry entry;
  // False when the same name, or one that looks the same (nameComparisonKey),
  // had already registered the same score: the earlier entry is returned,
  // with the name it was registered with, and nothing is stored.
  bool added = false;
};

// The database cannot do the work now (gone, locked, full, timed out, no free
// connection): the server answers 503 and nothing is half stored.
class StoreUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Every operation may be called from several threads at once.
class Store {
public:
  virtual ~Store() = default;
  // Durable on disk when it returns; idempotent on (the name's key, score).
  virtual Registration registerScore(const std::string& name, std::uint32_t score,
                                     std::int64_t registeredAt) = 0;
  // The rank a new registration of this score would get now.
  virtual std::int64_t rankFor(std::uint32_t score) = 0;
  // The entries ranked offset + 1 to offset + limit, best first.
  virtual std::vector<Entry> page(std::int64_t offset, std::int64_t limit) = 0;
  virtual std::int64_t count() = 0;
  // Whether the database answers a trivial query now.
  virtual bool healthy() = 0;
};

// "sqlite:PATH" or "postgresql://..."; std::invalid_argument for any other.
std::unique_ptr<Store> openStore(const std::string& address);

} // namespace Ranking
